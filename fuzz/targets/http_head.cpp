// The head of a data server's HTTP reply: however the bytes are cut into reads, the head reads the same,
// and it never takes more bytes than it was given or than its limit.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "update/HttpResponseHead.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % size;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const long count = static_cast<long>(size - 1);

    HttpResponseHead whole;
    long used = 0;
    const HttpResponseHead::Result result = whole.feed(bytes, count, used);
    fuzz::require(used >= 0 && used <= count, "takes no more than it was given");
    fuzz::require(result != HttpResponseHead::kNeedMore || used == count, "needs more only after all bytes");
    fuzz::require(used <= static_cast<long>(HttpResponseHead::kMaxBytes), "stops at its limit");

    HttpResponseHead split;
    long first = 0, second = 0;
    HttpResponseHead::Result splitResult = split.feed(bytes, static_cast<long>(cut), first);
    if (splitResult == HttpResponseHead::kNeedMore) splitResult = split.feed(bytes + cut, count - cut, second);
    fuzz::require(splitResult == result, "same result in two reads");
    if (result == HttpResponseHead::kComplete) {
        fuzz::require(first + second == used, "same end of the head in two reads");
        fuzz::require(split.getStatusLine() == whole.getStatusLine() && split.isOk() == whole.isOk() &&
                          split.hasLength() == whole.hasLength() &&
                          split.getContentLength() == whole.getContentLength() &&
                          split.closesAfterBody() == whole.closesAfterBody(),
                      "same head in two reads");
    }
    return 0;
}

#pragma once
// The status line and header fields of one HTTP/1.x response, read as the bytes arrive.

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class HttpResponseHead {
public:
    enum Result { kNeedMore = 0, kComplete = 1, kTooLong = 2 };

    static constexpr std::size_t kMaxBytes = 16384;

    // Takes bytes up to and including the blank line that ends the head; used: how many were taken.
    Result feed(const char* bytes, long count, long& used);
    void reset();

    bool isComplete() const { return complete_; }
    // The first line, without its line end; empty when the server sent none.
    const std::string& getStatusLine() const { return lines_.front(); }
    bool isOk() const;
    // The first Content-Length field, when it holds only decimal digits.
    bool hasLength() const { return hasLength_; }
    std::uint64_t getContentLength() const { return contentLength_; }
    // HTTP/1.0 or "Connection: close": the server closes the connection after the body.
    bool closesAfterBody() const { return closes_; }

private:
    void interpret();

    std::vector<std::string> lines_{std::string()};
    std::size_t bytes_ = 0;
    bool complete_ = false;
    bool hasLength_ = false;
    std::uint64_t contentLength_ = 0;
    bool closes_ = false;
};

}  // namespace altivue

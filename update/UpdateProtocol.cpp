/*
 * Builds the request frames sent to the data server and cuts the received byte stream back into
 * payloads. A request is measured, padded to a multiple of 16 and filled, and gets its header
 * last, because the header holds a checksum of the payload. Received bytes collect in
 * MessageBuffer, which searches for a header, waits until its payload is complete, and hands out
 * one frame per call. After damage it looks for the next usable frame. The remaining functions
 * read package entries, split the configured account and check names.
 */
#include "update/UpdateProtocol.h"

#include <algorithm>
#include <cstring>

#include "core/ByteStream.h"
#include "core/Text.h"

namespace altivue {

namespace {

constexpr std::uint32_t kInitialCapacity = 512;
constexpr std::uint32_t kMaxString = 0xFFFF;
// Above this size the payload buffer grows straight to its maximum instead of to the exact length.
constexpr std::uint32_t kLargePayload = 0x200000u;
// Headers remembered beyond a frame that is still incomplete; more are not looked at.
constexpr std::size_t kMaxCandidates = 1024;

// Little-endian, put together byte by byte, so neither alignment nor the byte order of the machine
// matters.
std::uint32_t loadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The sum modulo 256: the length 512 is stored as 0, 2, 0, 0 and gives 2.
std::uint8_t byteSum(const std::uint8_t* p, std::uint32_t n) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint8_t>(sum);
}

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
std::uint32_t paddedLength(std::uint32_t unpadded) {
    return (unpadded + 15) / 16 * 16;
}

}  // namespace

// After the name come 13 bytes: 4 for the version, 1 for the flag, 8 for the size. On false the
// name and position may already have changed, so the caller cannot resume from there.
bool PackageEntry::read(const std::uint8_t* payload, std::uint32_t length, std::uint32_t& position) {
    if (!readString(payload, length, position, name)) return false;
    if (position > length || length - position < 13) return false;
    ByteReader reader(payload + position, 13);
    version = reader.u32();
    flag = reader.u8() != 0 ? 1 : 0;
    size = reader.u64();
    position += 13;
    return true;
}

// The caller provides room for 2 + n bytes and keeps n within 65535, since only two length bytes
// are written: 300 becomes 0x2C, 0x01.
void writeString(std::uint8_t* buffer, std::uint32_t& position, const std::string& text) {
    const std::uint32_t n = static_cast<std::uint32_t>(text.size());
    buffer[position] = static_cast<std::uint8_t>(n);
    buffer[position + 1] = static_cast<std::uint8_t>(n >> 8);
    position += 2;
    if (n) std::memcpy(buffer + position, text.data(), n);
    position += n;
}

void writePadding(std::uint8_t* buffer, std::uint32_t totalSize, std::uint32_t& position) {
    while (position < totalSize) buffer[position++] = 0;
}

// Call it after the payload and padding are written, as both enter the second checksum. totalSize
// must not be below the header size, or the subtraction wraps.
void writeFrameHeader(std::uint8_t* frame, std::uint32_t totalSize) {
    const std::uint32_t n = totalSize - kFrameHeaderSize;
    storeU32(frame, kFrameMagic);
    storeU32(frame + 4, n);
    frame[8] = byteSum(frame + 4, 4);
    frame[9] = byteSum(frame + kFrameHeaderSize, n);
}

// Comparing the remaining length, not position + n, avoids overflow. If only the text is cut
// short, position has already moved past the two length bytes.
bool readString(const std::uint8_t* payload, std::uint32_t length, std::uint32_t& position, std::string& text) {
    if (position > length || length - position < 2) return false;
    const std::uint32_t n = std::uint32_t(payload[position]) | std::uint32_t(payload[position + 1]) << 8;
    position += 2;
    if (length - position < n) return false;
    text.assign(reinterpret_cast<const char*>(payload + position), n);
    position += n;
    return true;
}

namespace {

// A request frame of the type and the strings and counts written by fill; empty when a string is too long.
std::vector<std::uint8_t> buildRequest(std::uint8_t type, const std::string& account,
                                       const std::vector<std::string>* names) {
    // Counted in 64 bits so that a long name list cannot wrap before the limit check. A 3-letter
    // account needs 6 bytes; one 5-letter name adds 4 + 7, and 17 is padded to 32.
    std::uint64_t unpadded = 1 + 2 + account.size();
    if (account.size() > kMaxString) return {};
    if (names) {
        unpadded += 4;
        for (const std::string& name : *names) {
            if (name.size() > kMaxString) return {};
            unpadded += 2 + name.size();
        }
    }
    if (unpadded > kMaxPayload) return {};
    const std::uint32_t n = paddedLength(static_cast<std::uint32_t>(unpadded));
    std::vector<std::uint8_t> frame(kFrameHeaderSize + n);
    std::uint32_t position = kFrameHeaderSize;
    frame[position++] = type;
    writeString(frame.data(), position, account);
    // A null list leaves the count out entirely, while an empty list writes a count of 0.
    if (names) {
        storeU32(frame.data() + position, static_cast<std::uint32_t>(names->size()));
        position += 4;
        for (const std::string& name : *names) writeString(frame.data(), position, name);
    }
    writePadding(frame.data(), kFrameHeaderSize + n, position);
    writeFrameHeader(frame.data(), kFrameHeaderSize + n);
    return frame;
}

}  // namespace

std::vector<std::uint8_t> buildCatalogueRequest(const std::string& account) {
    return buildRequest(kRequestSubscriptionData, account, nullptr);
}

std::vector<std::uint8_t> buildInfoFilesRequest(const std::string& account, const std::vector<std::string>& names) {
    return buildRequest(kRequestInfoFiles, account, &names);
}

MessageBuffer::MessageBuffer() : raw_(kInitialCapacity), payload_(kInitialCapacity) {}

// The caller ensures that a whole header is held at p. The length has its own checksum, so a
// chance match of the magic is mostly rejected before its length is used.
bool MessageBuffer::isHeader(std::uint32_t p) const {
    return loadU32(&raw_[p]) == kFrameMagic && raw_[p + 8] == byteSum(&raw_[p + 4], 4);
}

bool MessageBuffer::isCompleteFrame(std::uint32_t p) const {
    if (rawLength_ - p < kFrameHeaderSize || !isHeader(p)) return false;
    const std::uint32_t n = loadU32(&raw_[p + 4]);
    if (n > kMaxPayload || rawLength_ - p - kFrameHeaderSize < n) return false;
    return raw_[p + 9] == byteSum(&raw_[p + kFrameHeaderSize], n);
}

// Remembered positions move along with the bytes: dropping 100 turns candidate 130 into 30 and
// removes candidate 40.
void MessageBuffer::dropFront(std::uint32_t count) {
    if (count >= rawLength_) {
        rawLength_ = 0;
    } else {
        std::memmove(raw_.data(), raw_.data() + count, rawLength_ - count);
        rawLength_ -= count;
    }
    std::vector<std::uint32_t> kept;
    for (std::uint32_t q : candidates_)
        if (q >= count && q - count + kFrameHeaderSize <= rawLength_) kept.push_back(q - count);
    candidates_.swap(kept);
    scannedTo_ = scannedTo_ > count ? scannedTo_ - count : 0;
}

// The caller has checked the length against the maximum. Bytes behind the frame stay for the next
// call; the payload is overwritten by the next frame.
void MessageBuffer::takeFrame(std::uint32_t p) {
    const std::uint32_t n = loadU32(&raw_[p + 4]);
    if (n > payload_.size()) payload_.resize(n > kLargePayload ? kMaxPayload : n);
    if (n) std::memcpy(payload_.data(), &raw_[p + kFrameHeaderSize], n);
    payloadLength_ = n;
    dropFront(p + kFrameHeaderSize + n);
}

// Looks for an intact frame after p. scannedTo_ lets later calls continue where the header search
// stopped, so waiting for a large frame does not rescan everything. At the candidate limit the
// current position stays unscanned and is taken up later.
bool MessageBuffer::completeFrameBehind(std::uint32_t p) {
    const std::uint32_t lastStart = rawLength_ - kFrameHeaderSize;
    for (std::uint32_t q = std::max(p + 1, scannedTo_); q <= lastStart; ++q) {
        if (candidates_.size() >= kMaxCandidates) break;
        if (isHeader(q) && loadU32(&raw_[q + 4]) <= kMaxPayload) candidates_.push_back(q);
        scannedTo_ = q + 1;
    }
    for (std::size_t i = 0; i < candidates_.size();) {
        const std::uint32_t q = candidates_[i];
        const std::uint32_t n = loadU32(&raw_[q + 4]);
        // Candidates still waiting for bytes are kept for a later call.
        if (q <= p || rawLength_ - q - kFrameHeaderSize < n) {
            ++i;
            continue;
        }
        if (isCompleteFrame(q)) return true;
        candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));  // complete but damaged
    }
    return false;
}

// Returns after one frame, so after kPayloadReady call again with null and 0 to get a further
// frame already held.
int MessageBuffer::append(const std::uint8_t* data, std::uint32_t count) {
    if (data && count > 0) {
        // Doubles the needed size: 500 bytes held plus 100 new ones give 1200.
        if (std::uint64_t(rawLength_) + count >= raw_.size()) raw_.resize(2 * (std::uint64_t(rawLength_) + count));
        std::memcpy(raw_.data() + rawLength_, data, count);
        rawLength_ += count;
    }
    if (rawLength_ == 0) return kNeedMore;

    for (std::uint32_t p = 0; p < rawLength_; ++p) {
        // The tail may be the beginning of a header, so it is kept and only the bytes before it
        // go.
        if (rawLength_ - p < kFrameHeaderSize) {
            dropFront(p);
            return kNeedMore;
        }
        if (!isHeader(p)) continue;
        const std::uint32_t n = loadU32(&raw_[p + 4]);
        // An oversize length discards everything held, including bytes behind this header.
        if (n > kMaxPayload) {
            dropFront(rawLength_);
            return kOversize;
        }
        if (rawLength_ - p - kFrameHeaderSize < n) {
            // A complete frame further on shows that this header was a false start.
            if (completeFrameBehind(p)) continue;
            dropFront(p);
            return kNeedMore;
        }
        // A damaged frame is passed byte by byte, so that a frame inside its span is still found.
        if (raw_[p + 9] != byteSum(&raw_[p + kFrameHeaderSize], n)) continue;
        takeFrame(p);
        return kPayloadReady;
    }
    dropFront(rawLength_);
    return kNeedMore;
}

// "source:SERVER/ACCOUNT" gives ACCOUNT and SERVER, split at the first slash after the prefix.
// Without a slash the whole text stays the account and the rest after the prefix is the host. Text
// without the prefix keeps the built-in host.
ServerAccount splitServerAccount(const std::string& text, const std::string& builtInHost) {
    static const std::string prefix = "source:";
    if (!startsWith(text, prefix)) return {text, builtInHost};
    const std::size_t slash = text.find('/', prefix.size());
    if (slash == std::string::npos) return {text, text.substr(prefix.size())};
    return {text.substr(slash + 1), text.substr(prefix.size(), slash - prefix.size())};
}

// "." and ".." consist of permitted characters but name directories, so they are refused
// separately. Slashes, spaces and non-ASCII bytes fail the character test.
bool isSafePathComponent(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Checks length and characters only, not whether the name resolves. The colon admits a port or an
// IPv6 address; an underscore is refused here.
bool isSafeHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':';
    });
}

}  // namespace altivue

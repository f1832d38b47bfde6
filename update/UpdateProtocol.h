#pragma once
// The framed binary protocol of the data server: frames, field codecs, the package record, the two
// requests and the reassembly of frames from the TCP byte stream.
//
// Frame: u32 magic 0xAD01F666, u32 payload length n, u8 sum of the four length bytes, u8 sum of the
// payload bytes, then n payload bytes; all integers little-endian. The payload starts with the message
// type. Requests are zero-padded to a multiple of 16 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

constexpr std::uint32_t kFrameMagic = 0xAD01F666u;
constexpr std::uint32_t kFrameHeaderSize = 10;
constexpr std::uint32_t kMaxPayload = 0x400000u;
constexpr int kUpdateServerPort = 6666;

// Message types.
constexpr std::uint8_t kRequestSubscriptionData = 0;
constexpr std::uint8_t kRequestInfoFiles = 1;
constexpr std::uint8_t kReplyError = 0;
constexpr std::uint8_t kReplySubscriptionData = 3;
constexpr std::uint8_t kReplyInfoFile = 4;
constexpr std::uint8_t kReplyInfoFinished = 5;

// Smallest wire size of a package record (empty name).
constexpr std::uint32_t kMinPackageEntrySize = 15;

struct PackageEntry {
    std::string name;
    std::uint32_t version = 0;
    std::uint8_t flag = 0;
    std::uint64_t size = 0;

    // Reads one record at position, advancing it; false when the record does not fit the payload.
    bool read(const std::uint8_t* payload, std::uint32_t length, std::uint32_t& position);
};

// Codecs. Writers append at position and advance it; the buffer must be large enough.
void writeString(std::uint8_t* buffer, std::uint32_t& position, const std::string& text);
void writePadding(std::uint8_t* buffer, std::uint32_t totalSize, std::uint32_t& position);
// Fills the 10 header bytes of a frame whose payload lies at offset 10.
void writeFrameHeader(std::uint8_t* frame, std::uint32_t totalSize);
// Reads a u16-counted string; false when the count or the bytes do not fit.
bool readString(const std::uint8_t* payload, std::uint32_t length, std::uint32_t& position, std::string& text);

// Whole request frames; empty when a text is longer than a string can hold.
std::vector<std::uint8_t> buildCatalogueRequest(const std::string& account);
std::vector<std::uint8_t> buildInfoFilesRequest(const std::string& account, const std::vector<std::string>& names);

// Cuts complete frames out of the received bytes.
class MessageBuffer {
public:
    enum Result { kPayloadReady = 0, kNeedMore = 1, kOversize = 2 };

    MessageBuffer();

    // Adds the bytes (none: data may be null) and takes out the next complete frame, if any. At most one
    // frame per call, so a second frame of the same read comes out of the next call.
    int append(const std::uint8_t* data, std::uint32_t count);
    // The payload of the last complete frame; valid until the next append.
    const std::uint8_t* getPayload() const { return payload_.data(); }
    std::uint32_t getPayloadLength() const { return payloadLength_; }
    std::uint32_t getRawLength() const { return rawLength_; }

private:
    // True when a complete frame with a correct header and payload check starts at p.
    bool isCompleteFrame(std::uint32_t p) const;
    bool isHeader(std::uint32_t p) const;
    // True when a complete, undamaged frame starts after p; looks at each buffered byte once.
    bool completeFrameBehind(std::uint32_t p);
    void dropFront(std::uint32_t count);
    void takeFrame(std::uint32_t p);

    std::vector<std::uint8_t> raw_;
    std::uint32_t rawLength_ = 0;
    std::vector<std::uint8_t> payload_;
    std::uint32_t payloadLength_ = 0;
    // Frame headers seen behind an incomplete frame, and how far the bytes were searched for them.
    std::vector<std::uint32_t> candidates_;
    std::uint32_t scannedTo_ = 0;
};

// The account name and the host of an account text: "source:HOST/NAME" gives HOST and NAME,
// "source:HOST" gives HOST and the whole text, anything else the built-in host and the whole text.
struct ServerAccount {
    std::string account;
    std::string host;
};
ServerAccount splitServerAccount(const std::string& text, const std::string& builtInHost);

// True for one safe path component: letters, digits, '.', '_' and '-', not empty, not "." or "..",
// at most 255 bytes.
bool isSafePathComponent(const std::string& name);
// True for a host name or numeric address: letters, digits, '.', '-', ':' (IPv6), 1 to 253 bytes.
bool isSafeHostName(const std::string& host);

}  // namespace altivue

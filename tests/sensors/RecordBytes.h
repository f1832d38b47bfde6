#pragma once
// Little-endian byte vectors for record tests, built without the record code or the byte writer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "sensors/ISensorData.h"

namespace altivue::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes repeat(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

inline std::uint32_t readLe32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

inline Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes leF64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(bits >> (8 * i)));
    return out;
}

inline Bytes leF32(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return le32(bits);
}

// Hand-checked IEEE 754 encodings.
const Bytes kF64MinusOne = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf};
const Bytes kF64One = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f};
const Bytes kF64Zero = repeat(0, 8);

inline Bytes serialized(ISensorData& record) {
    std::int32_t length = -1;
    const std::uint8_t* p = record.serialize(length);
    return Bytes(p, p + length);
}

// Hands the record a heap copy of exactly the payload's bytes, so a read beyond them is caught by the
// address sanitizer.
inline bool deserializeExactly(ISensorData& record, const Bytes& payload) {
    auto copy = std::make_unique<std::uint8_t[]>(payload.size());
    std::copy(payload.begin(), payload.end(), copy.get());
    return record.deserialize(copy.get(), std::uint32_t(payload.size()));
}

}  // namespace altivue::test

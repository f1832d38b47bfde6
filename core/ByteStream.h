/*
 * Encodes and decodes fixed-width integers, floats and raw bytes in a byte order chosen once per
 * reader or writer. The reader walks a range owned by the caller; its number reads go through
 * readUnsigned, which checks the range and assembles the bytes. A failed read moves the position
 * to the end and clears a flag that no later call sets again. The writer appends to a buffer of
 * its own. No field lengths, tags or padding are stored, so both sides must agree on the sequence
 * and widths of the fields.
 */
#pragma once
// Bounds-checked readers and writers of packed little- and big-endian binary records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace altivue {

enum class Endian { Little, Big };

// Reads values from a byte range. A read past the end yields zero and clears ok(); the caller checks
// ok() once after a whole record instead of after every field.
class ByteReader {
public:
    // Keeps the pointer without copying, so the bytes must outlive the reader.
    ByteReader(const void* data, std::size_t size, Endian endian = Endian::Little)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size), endian_(endian) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    // The end itself is a valid target: with 10 bytes, seek(10) succeeds and seek(11) fails. A
    // good seek after a failure moves the position but leaves ok() false.
    void seek(std::size_t pos) {
        if (pos > size_) {
            ok_ = false;
            pos_ = size_;
        } else {
            pos_ = pos;
        }
    }
    bool skip(std::size_t n) {
        // Comparing with what remains, instead of adding n to the position, cannot overflow for a
        // huge n taken from damaged data.
        if (n > remaining()) {
            ok_ = false;
            pos_ = size_;
            return false;
        }
        pos_ += n;
        return true;
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(readUnsigned(1)); }
    std::int8_t s8() { return static_cast<std::int8_t>(readUnsigned(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(readUnsigned(2)); }
    // The cast keeps the bit pattern, so 0xFFFE reads as -2.
    std::int16_t s16() { return static_cast<std::int16_t>(readUnsigned(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(readUnsigned(4)); }
    std::int32_t s32() { return static_cast<std::int32_t>(readUnsigned(4)); }
    std::uint64_t u64() { return readUnsigned(8); }
    std::int64_t s64() { return static_cast<std::int64_t>(readUnsigned(8)); }
    bool boolean() { return u8() != 0; }
    float f32() {
        std::uint32_t bits = u32();
        float v;
        // Copying the bits is the defined way to reinterpret them; a pointer cast would break the
        // aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double f64() {
        std::uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Copies n raw bytes; on a short range copies nothing and clears ok().
    bool bytes(void* out, std::size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = size_;
            return false;
        }
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // The length comes from the caller; zero bytes inside the range stay in the string.
    std::string string(std::size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = size_;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

private:
    // Shifts bytes in from the most significant down. For the little-endian bytes 34 12 (hex), n =
    // 2 visits index 1, then 0, and gives 0x1234; big-endian visits them in stored order and gives
    // 0x3412.
    std::uint64_t readUnsigned(std::size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t idx = endian_ == Endian::Little ? n - 1 - i : i;
            v = (v << 8) | data_[pos_ + idx];
        }
        pos_ += n;
        return v;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Endian endian_;
    bool ok_ = true;
};

// Appends values to a growing byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(Endian endian = Endian::Little) : endian_(endian) {}

    const std::vector<std::uint8_t>& data() const { return buf_; }
    // Mutable access lets a caller patch bytes already written, such as a length known only later.
    std::vector<std::uint8_t>& data() { return buf_; }
    std::size_t size() const { return buf_.size(); }
    void clear() { buf_.clear(); }

    void u8(std::uint8_t v) { buf_.push_back(v); }
    void s8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v) { writeUnsigned(v, 2); }
    void s16(std::int16_t v) { writeUnsigned(static_cast<std::uint16_t>(v), 2); }
    void u32(std::uint32_t v) { writeUnsigned(v, 4); }
    void s32(std::int32_t v) { writeUnsigned(static_cast<std::uint32_t>(v), 4); }
    void u64(std::uint64_t v) { writeUnsigned(v, 8); }
    void s64(std::int64_t v) { writeUnsigned(static_cast<std::uint64_t>(v), 8); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    // Writes neither length nor terminator; the reading side must get the length some other way.
    void string(const std::string& s) { bytes(s.data(), s.size()); }

private:
    // Emits the low n bytes of v. For 0x1234 and n = 2, little-endian shifts by 0, then 8, giving
    // 34 12 (hex); big-endian gives 12 34.
    void writeUnsigned(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t shift = endian_ == Endian::Little ? i : n - 1 - i;
            buf_.push_back(static_cast<std::uint8_t>(v >> (8 * shift)));
        }
    }

    std::vector<std::uint8_t> buf_;
    Endian endian_;
};

}  // namespace altivue

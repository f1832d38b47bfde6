/*
 * Turns a set of traffic targets into one byte record, a version byte followed by fixed 53-byte
 * entries in ascending address order, and back again. Writing and reading a target must go through
 * the fields in the same order, since nothing in the bytes names them. The set owns its targets
 * through unique pointers, so copying it clones each one.
 */
#include "sensors/TrafficData.h"
#include "core/Logger.h"

#include <algorithm>
#include <cstdio>

namespace altivue {

void TrafficTarget::write(ByteWriter& w) const {
    w.u32(icaoAddress);
    w.f64(longitude);
    w.f64(latitude);
    w.s32(altitude);
    w.s32(velocity);
    w.s32(climbRate);
    w.s32(squawk);
    w.s32(capabilityIndex);
    w.f32(track);
    // The zero fill pads a short name; a name of nine or more bytes fills the field and leaves no
    // terminator.
    char field[kNameSize] = {};
    std::copy_n(name.data(), std::min(name.size(), kNameSize), field);
    w.bytes(field, kNameSize);
}

void TrafficTarget::read(ByteReader& r) {
    icaoAddress = r.u32();
    longitude = r.f64();
    latitude = r.f64();
    altitude = r.s32();
    velocity = r.s32();
    climbRate = r.s32();
    squawk = r.s32();
    capabilityIndex = r.s32();
    track = r.f32();
    const std::string field = r.string(kNameSize);
    // Without a zero byte find gives npos, and all nine bytes are kept.
    name = field.substr(0, field.find('\0'));
}

Traffic_Data::Traffic_Data(const Traffic_Data& other)
    : ISensorData(other), version(other.version), buffer_(other.buffer_) {
    for (const auto& entry : other.targets) targets[entry.first] = std::make_unique<TrafficTarget>(*entry.second);
}

Traffic_Data& Traffic_Data::operator=(const Traffic_Data& other) {
    // Self-assignment has to leave early, because clearing the targets would destroy the source.
    if (this == &other) return *this;
    version = other.version;
    targets.clear();
    for (const auto& entry : other.targets) targets[entry.first] = std::make_unique<TrafficTarget>(*entry.second);
    buffer_ = other.buffer_;
    return *this;
}

const std::uint8_t* Traffic_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    w.u8(version);
    for (const auto& entry : targets) {
        // Room is made before each write: 19 targets take 1 + 19 * 53 = 1008 bytes, so the 20th
        // needs 1061 and the capacity of 1024 doubles to 2048.
        const std::size_t needed = w.size() + TrafficTarget::kSize;
        if (needed > buffer_.capacity()) buffer_.grow(std::max(2 * buffer_.capacity(), needed));
        entry.second->write(w);
    }
    return buffer_.result(length);
}

bool Traffic_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    // Without a version byte there is nothing to read: the record keeps what it had.
    if (data == nullptr || length == 0) return false;
    targets.clear();
    ByteReader r(data, length);
    version = r.u8();
    bool whole = true;
    while (!r.atEnd()) {
        auto target = std::make_unique<TrafficTarget>();
        if (r.remaining() >= TrafficTarget::kSize) {
            target->read(r);
        } else {
            logMessage("Error: Wrong traffic format.\n");
            // Emptying the reader ends the loop; a 60-byte payload holds one target and leaves 6
            // bytes to skip.
            r.skip(r.remaining());
            whole = false;
        }
        const std::uint32_t address = target->icaoAddress;
        // A repeated address keeps the last target read; a fragment's placeholder goes under
        // address 0.
        targets[address] = std::move(target);
    }
    return whole;
}

void Traffic_Data::print() const {
    std::printf("Traffic, version %u, %zu targets\n", static_cast<unsigned>(version), targets.size());
    for (const auto& entry : targets) {
        const TrafficTarget& t = *entry.second;
        std::printf("  %06x %-9s lon %f lat %f alt %d m, %d kt, %d ft/min, track %f, squawk %04d\n", t.icaoAddress,
                    t.name.c_str(), t.longitude, t.latitude, t.altitude, t.velocity, t.climbRate,
                    static_cast<double>(t.track), t.squawk);
    }
}

}  // namespace altivue

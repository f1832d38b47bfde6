#include "app/FramePacer.h"

#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "sensors/ISensor.h"
#include "sensors/ISensorData.h"
#include "sensors/SensorManager.h"

namespace altivue {

namespace {

// FNV-1a over bytes, continued from the digest so far.
std::uint64_t mix(std::uint64_t digest, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        digest ^= bytes[i];
        digest *= 0x100000001b3ull;
    }
    return digest;
}

template <typename T>
std::uint64_t mixValue(std::uint64_t digest, const T& value) {
    return mix(digest, &value, sizeof value);
}

// A record's fields without its time stamp: a new sample of the same values changes nothing on the screen. The
// GPS record carries it after the time of day (bytes 16 to 19); the position, acceleration, attitude and every
// single-value record end with it; localizer, glideslope and traffic records have none.
std::uint64_t mixFields(std::uint64_t digest, std::int32_t type, const std::uint8_t* fields, std::size_t length) {
    constexpr std::size_t kStampBytes = 4;
    constexpr std::size_t kGpsStampAt = 16;
    switch (type) {
        case SensorDataType::GPS:
            if (length < kGpsStampAt + kStampBytes) return mix(digest, fields, length);
            digest = mix(digest, fields, kGpsStampAt);
            return mix(digest, fields + kGpsStampAt + kStampBytes, length - kGpsStampAt - kStampBytes);
        case SensorDataType::Traffic:
        case SensorDataType::Localizer:
        case SensorDataType::Glideslope:
            return mix(digest, fields, length);
        default:
            return mix(digest, fields, length < kStampBytes ? length : length - kStampBytes);
    }
}

}  // namespace

bool FramePacer::shouldDraw(bool changed) {
    const std::int64_t now = getMilliseconds();
    if (!started_ || changed) lastChangeMs_ = now;
    const bool draw =
        !started_ || now - lastChangeMs_ < kHoldMs || now - lastFrameMs_ >= kIdleFrameMs || now < lastFrameMs_;
    started_ = true;
    if (draw) lastFrameMs_ = now;
    return draw;
}

std::uint64_t digestShownState(SensorManager& sensors, const ScreenManager& screen) {
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        ISensor* sensor = sensors.getSensor(type);
        if (!sensor) continue;
        digest = mixValue(digest, sensor);
        const SensorWarningLevel level = sensor->getWarningLevel(type);
        digest = mixValue(digest, static_cast<std::int32_t>(level));
        // A record flagged wrong is not shown as a value (its instrument shows the flag): a sensor that keeps
        // rewriting it without data changes nothing on the screen.
        // The raw samples are not shown on the pages.
        if (type == SensorDataType::Raw) continue;
        ISensorData* record = level == WRONG ? nullptr : sensor->getData(type);
        if (!record) continue;
        std::int32_t length = 0;
        const std::uint8_t* fields = record->serialize(length);
        if (fields && length > 0) digest = mixFields(digest, type, fields, static_cast<std::size_t>(length));
    }
    digest = mixValue(digest, sensors.getWarningLevel());
    for (const auto& entry : screen.getMessages()) {
        digest = mixValue(digest, entry.first);
        digest = mix(digest, entry.second.text.data(), entry.second.text.size());
        digest = mixValue(digest, entry.second.level);
    }
    return digest;
}

}  // namespace altivue

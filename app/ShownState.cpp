#include "app/ShownState.h"

#include "app/ScreenManager.h"
#include "sensors/ISensor.h"
#include "sensors/ISensorData.h"
#include "sensors/SensorManager.h"
#include "ui/FramePacer.h"

namespace altivue {

namespace {

// A record's fields without its time stamp: a new sample of the same values changes nothing on the screen. The
// GPS record carries it after the time of day (bytes 16 to 19), and the milliseconds of that time (bytes 12 to
// 15), which change with every fix, are shown nowhere: the screen shows the time to the second. The position,
// acceleration, attitude and every single-value record end with the stamp; localizer, glideslope and traffic
// records have none.
std::uint64_t mixFields(std::uint64_t digest, std::int32_t type, const std::uint8_t* fields, std::size_t length) {
    constexpr std::size_t kStampBytes = 4;
    constexpr std::size_t kGpsMillisecondsAt = 12;
    constexpr std::size_t kGpsStampEnd = 20;
    switch (type) {
        case SensorDataType::GPS:
            if (length < kGpsStampEnd) return mixDigest(digest, fields, length);
            digest = mixDigest(digest, fields, kGpsMillisecondsAt);
            return mixDigest(digest, fields + kGpsStampEnd, length - kGpsStampEnd);
        case SensorDataType::Traffic:
        case SensorDataType::Localizer:
        case SensorDataType::Glideslope:
            return mixDigest(digest, fields, length);
        default:
            return mixDigest(digest, fields, length < kStampBytes ? length : length - kStampBytes);
    }
}

}  // namespace

std::uint64_t digestShownState(SensorManager& sensors, const ScreenManager& screen) {
    std::uint64_t digest = kDigestStart;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        ISensor* sensor = sensors.getSensor(type);
        if (!sensor) continue;
        digest = mixDigestValue(digest, sensor);
        const SensorWarningLevel level = sensor->getWarningLevel(type);
        digest = mixDigestValue(digest, static_cast<std::int32_t>(level));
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
    digest = mixDigestValue(digest, sensors.getWarningLevel());
    for (const auto& entry : screen.getMessages()) {
        digest = mixDigestValue(digest, entry.first);
        digest = mixDigest(digest, entry.second.text.data(), entry.second.text.size());
        digest = mixDigestValue(digest, entry.second.level);
    }
    return digest;
}

}  // namespace altivue

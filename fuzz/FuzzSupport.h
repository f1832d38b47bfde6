#pragma once
// Helpers shared by the fuzz targets.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sensors/GPSData.h"
#include "sensors/ISensorData.h"
#include "sensors/RawData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

namespace altivue::fuzz {

// A broken property is a finding like a crash: libFuzzer keeps the input.
inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

// A sensor manager without context with the record factories of every type, as start-up registers them.
inline SensorManager& recordManager() {
    static SensorManager* manager = [] {
        auto* made = new SensorManager(nullptr);
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            made->setSensorDataFactory(type, createSensorDataFactory(type));
        }
        return made;
    }();
    return *manager;
}

// Whatever a record holds, writing it and reading the bytes back gives a record that writes the same bytes.
inline void requireStableRoundTrip(ISensorData& record) {
    std::int32_t length = 0;
    const std::uint8_t* bytes = record.serialize(length);
    require(length >= 0, "serialized length");
    std::vector<std::uint8_t> first(bytes, bytes + length);
    std::unique_ptr<ISensorData> copy(recordManager().createSensorData(record.getType()));
    require(copy != nullptr, "factory for the record's type");
    require(copy->deserialize(first.data(), static_cast<std::uint32_t>(first.size())), "own bytes accepted");
    std::int32_t again = 0;
    const std::uint8_t* second = copy->serialize(again);
    require(again == length && std::equal(first.begin(), first.end(), second), "round trip");
}

// The display texts of a fix: "n/A" for a coordinate that is no position, else degrees and a hemisphere.
inline void requirePositionText(const std::wstring& text, double angle, double limit) {
    if (!std::isfinite(angle) || std::fabs(angle) > limit) {
        require(text == L"n/A", "no position reads n/A");
    } else {
        require(!text.empty() && text.find(L'\xb0') != std::wstring::npos, "position text");
    }
}
inline void requirePositionTexts(const GPS_Data& fix) {
    requirePositionText(fix.latitudeText(), fix.latitude, 90.0);
    requirePositionText(fix.longitudeText(), fix.longitude, 180.0);
}

// What a panel reads of any record: the position texts of the records that hold a fix.
inline void showRecord(ISensorData& record) {
    if (auto* gps = dynamic_cast<GPS_Data*>(&record)) requirePositionTexts(*gps);
    if (auto* raw = dynamic_cast<Raw_Data*>(&record)) requirePositionTexts(raw->fix);
}

}  // namespace altivue::fuzz

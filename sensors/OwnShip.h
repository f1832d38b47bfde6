#pragma once
// The aircraft's state as the routing decides it, published by SensorManager once per frame (and again when the
// routing or a simulation changes): for each data type the routed sensor's record, whether that sensor serves
// the type, its level and age, and whether the value may be shown as a reading. Panels, maps and procedures read
// values through it; only the sensor layer looks records up by type. Records are read in place, so a value is
// the sensor's latest while the decisions about it hold until the next publication.

#include <array>
#include <cstdint>

#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/TrafficData.h"

namespace altivue {

// What the publication decided about one type.
struct ReadingState {
    bool routed = false;                // a sensor is routed to the type
    const ISensorData* data = nullptr;  // that sensor's record of the type as it hands it out
    bool served = false;                // that sensor serves the type now
    SensorWarningLevel level = WRONG;   // that sensor's level for the type
    std::int64_t ageMs = 0;             // since that sensor last delivered the type (0 while simulating)
    bool usable = false;                // served, GOOD and fresh; served is enough while simulating
    const GPS_Data* gps = nullptr;      // the same sensor's fix, when it serves fixes: the fallback source
    SensorWarningLevel gpsLevel = WRONG;
};

template <class Record>
class Reading {
public:
    explicit Reading(const ReadingState& state) : state_(state) {}
    bool routed() const { return state_.routed; }
    // The routed sensor's record, served or not; null when it has none.
    const Record* record() const { return static_cast<const Record*>(state_.data); }
    // The record when the routed sensor serves the type.
    const Record* served() const { return state_.served ? record() : nullptr; }
    // The record when it may be shown as a reading; null when missing, not GOOD or stale, and then a display
    // flags the value.
    const Record* usable() const { return state_.usable ? record() : nullptr; }
    bool isServed() const { return state_.served; }
    SensorWarningLevel level() const { return state_.level; }
    std::int64_t ageMs() const { return state_.ageMs; }
    // The routed sensor's fix when it serves fixes (the source of a value its sensor does not serve itself),
    // and the level that sensor gives the fix.
    const GPS_Data* gps() const { return state_.gps; }
    SensorWarningLevel gpsLevel() const { return state_.gpsLevel; }

private:
    const ReadingState& state_;
};

class OwnShip {
public:
    Reading<GPS_Data> fix() const { return get<GPS_Data>(SensorDataType::GPS); }
    Reading<Position_Data> position() const { return get<Position_Data>(SensorDataType::Position); }
    Reading<Altitude_Data> altitude() const { return get<Altitude_Data>(SensorDataType::Altitude); }
    Reading<GroundSpeed_Data> groundSpeed() const { return get<GroundSpeed_Data>(SensorDataType::GroundSpeed); }
    Reading<AirSpeed_Data> airSpeed() const { return get<AirSpeed_Data>(SensorDataType::AirSpeed); }
    Reading<VerticalSpeed_Data> verticalSpeed() const { return get<VerticalSpeed_Data>(SensorDataType::VerticalSpeed); }
    // The heading, or the track when its record says isTrack.
    Reading<Heading_Data> heading() const { return get<Heading_Data>(SensorDataType::Heading); }
    Reading<Attitude_Data> attitude() const { return get<Attitude_Data>(SensorDataType::Attitude); }
    Reading<TurnRate_Data> turnRate() const { return get<TurnRate_Data>(SensorDataType::TurnRate); }
    Reading<Acceleration_Data> acceleration() const { return get<Acceleration_Data>(SensorDataType::Acceleration); }
    Reading<Pressure_Data> insidePressure() const { return get<Pressure_Data>(SensorDataType::InsidePressure); }
    Reading<Temperature_Data> insideTemperature() const {
        return get<Temperature_Data>(SensorDataType::InsideTemperature);
    }
    Reading<Traffic_Data> traffic() const { return get<Traffic_Data>(SensorDataType::Traffic); }
    // Localizer or glideslope deviation.
    Reading<LocGs_Data> landingAid(bool glideslope) const {
        return get<LocGs_Data>(glideslope ? SensorDataType::Glideslope : SensorDataType::Localizer);
    }
    // The decisions about any type, for those that walk every type.
    const ReadingState& state(std::int32_t type) const;
    bool simulated() const { return simulated_; }

private:
    friend class SensorManager;
    template <class Record>
    Reading<Record> get(std::int32_t type) const {
        return Reading<Record>(readings_[static_cast<std::size_t>(type)]);
    }

    std::array<ReadingState, kSensorDataTypeCount> readings_{};
    bool simulated_ = false;
};

inline const ReadingState& OwnShip::state(std::int32_t type) const {
    static const ReadingState kNone;
    return isSensorDataType(type) ? readings_[static_cast<std::size_t>(type)] : kNone;
}

}  // namespace altivue

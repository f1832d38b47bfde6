#pragma once
// The records the fusion publishes, one of each served type. The worker fills one set, the main thread copies
// it into the published set.

#include <cstdint>

#include "sensors/GPSData.h"
#include "sensors/RawData.h"
#include "sensors/SensorData.h"

namespace altivue {

struct SensorDataSet {
    Acceleration_Data acceleration;
    GPS_Data gps;
    Position_Data position;
    VerticalSpeed_Data verticalSpeed;
    GroundSpeed_Data groundSpeed;
    Altitude_Data altitude;
    Heading_Data heading;
    Attitude_Data attitude;
    TurnRate_Data turnRate;
    Raw_Data raw;
    Pressure_Data pressure;        // inside pressure
    Temperature_Data temperature;  // inside temperature

    // The record of the type, or null for a type the set does not hold.
    ISensorData* get(std::int32_t type);
};

}  // namespace altivue

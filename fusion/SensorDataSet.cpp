/*
 * Turns a sensor type number into a pointer to the matching record, so that callers can handle
 * different records through their common base. The pointer leads into the set itself: it is valid
 * only while the set lives, and its content changes when the set is assigned anew.
 */
#include "fusion/SensorDataSet.h"

namespace altivue {

ISensorData* SensorDataSet::get(std::int32_t type) {
    switch (type) {
        case SensorDataType::GPS:
            return &gps;
        case SensorDataType::Attitude:
            return &attitude;
        case SensorDataType::Heading:
            return &heading;
        case SensorDataType::Acceleration:
            return &acceleration;
        case SensorDataType::Position:
            return &position;
        case SensorDataType::Altitude:
            return &altitude;
        case SensorDataType::GroundSpeed:
            return &groundSpeed;
        case SensorDataType::VerticalSpeed:
            return &verticalSpeed;
        case SensorDataType::TurnRate:
            return &turnRate;
        case SensorDataType::InsidePressure:
            return &pressure;
        case SensorDataType::InsideTemperature:
            return &temperature;
        case SensorDataType::Raw:
            return &raw;
        default:
            return nullptr;
    }
}

}  // namespace altivue

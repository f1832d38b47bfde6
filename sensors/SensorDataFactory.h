#pragma once
// Stand-in until the sensor data records land: the record factories by type id, making records that know
// only their type.

#include <cstdint>
#include <string>

#include "sensors/ISensorData.h"

namespace altivue {

// The factory that start-up registers for a type id, or null for an id outside 0..17. The caller owns it.
ISensorDataFactory* createSensorDataFactory(std::int32_t type);

}  // namespace altivue

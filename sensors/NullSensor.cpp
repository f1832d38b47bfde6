#include "sensors/NullSensor.h"

#include <cmath>

#include "sensors/GPSData.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"

namespace altivue {

NullSensor::NullSensor(SensorManager* manager) : manager_(manager) {
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        records_[type].reset(manager->createSensorData(type));
        types_.push_back(type);
    }
}

ISensorData* NullSensor::getData(std::int32_t type) {
    const auto it = records_.find(type);
    return it == records_.end() ? nullptr : it->second.get();
}

void SimulatorSensor::setSimulationData(const Vector2d& position, std::int32_t heading, std::int32_t altitude) {
    auto* positionRecord = dynamic_cast<Position_Data*>(getData(SensorDataType::Position));
    auto* headingRecord = dynamic_cast<Heading_Data*>(getData(SensorDataType::Heading));
    auto* altitudeRecord = dynamic_cast<Altitude_Data*>(getData(SensorDataType::Altitude));
    auto* gps = dynamic_cast<GPS_Data*>(getData(SensorDataType::GPS));
    auto* attitude = dynamic_cast<Attitude_Data*>(getData(SensorDataType::Attitude));
    if (!positionRecord || !headingRecord || !altitudeRecord || !gps || !attitude) return;

    positionRecord->longitude = gps->longitude = position.X;
    positionRecord->latitude = gps->latitude = position.Y;
    altitudeRecord->altitude = gps->altitude = altitude;
    headingRecord->heading = gps->groundTrack = heading;
    // The system's degree-to-radian factor, not the exact one.
    const double h = heading / 57.29577950560105;
    const double c = std::cos(h);
    const double s = std::sin(h);
    attitude->rotation.m[0] = c;
    attitude->rotation.m[1] = 0.0;
    attitude->rotation.m[2] = s;
    attitude->rotation.m[3] = 0.0;
    attitude->rotation.m[4] = 1.0;
    attitude->rotation.m[5] = 0.0;
    attitude->rotation.m[6] = -s;
    attitude->rotation.m[7] = 0.0;
    attitude->rotation.m[8] = c;
}

}  // namespace altivue


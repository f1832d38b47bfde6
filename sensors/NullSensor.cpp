/*
 * Keeps one record per data type and hands out pointers to them, so a simulated state written in
 * place shows through pointers already handed out.
 */
#include "sensors/NullSensor.h"

#include "core/Geo.h"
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
    // A lookup with find adds no entry for an unknown type; the map keeps ownership of what is
    // returned.
    const auto it = records_.find(type);
    return it == records_.end() ? nullptr : it->second.get();
}

void SimulatorSensor::setSimulationData(const Vector2d& position, std::int32_t heading, std::int32_t altitude) {
    auto* positionRecord = dynamic_cast<Position_Data*>(getData(SensorDataType::Position));
    auto* headingRecord = dynamic_cast<Heading_Data*>(getData(SensorDataType::Heading));
    auto* altitudeRecord = dynamic_cast<Altitude_Data*>(getData(SensorDataType::Altitude));
    auto* gps = dynamic_cast<GPS_Data*>(getData(SensorDataType::GPS));
    auto* attitude = dynamic_cast<Attitude_Data*>(getData(SensorDataType::Attitude));
    // A null record stays null through the cast, so absent and wrongly typed records both end
    // here, before any write.
    if (!positionRecord || !headingRecord || !altitudeRecord || !gps || !attitude) return;

    positionRecord->longitude = gps->longitude = position.X;
    positionRecord->latitude = gps->latitude = position.Y;
    altitudeRecord->altitude = gps->altitude = altitude;
    headingRecord->heading = gps->groundTrack = heading;
    // Replaces the whole rotation, so no earlier tilt remains; heading 90 goes in as about 1.571
    // radians.
    attitude->rotation = Matrix3x3::rotationAboutY(toRadians(heading));
}

}  // namespace altivue

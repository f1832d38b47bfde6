#include "procedures/SensorInputs.h"

#include "procedures/ProcedureContext.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"

namespace altivue {

namespace {

SensorManager* sensorsOf(ProcedureContext* context) {
    return context ? context->sensorManager.get() : nullptr;
}

// The sensor serving the type; the record of the type when it supports it, else its GPS record.
template <typename Record>
const Record* ownRecord(ISensor* sensor, std::int32_t type) {
    return sensor && sensor->supportsType(type) ? dynamic_cast<const Record*>(sensor->getData(type)) : nullptr;
}
// Asked only when the sensor has no record of the type itself.
const GPS_Data* gpsRecord(ISensor* sensor, std::int32_t) {
    return sensor && sensor->supportsType(SensorDataType::GPS)
               ? dynamic_cast<const GPS_Data*>(sensor->getData(SensorDataType::GPS))
               : nullptr;
}

}  // namespace

bool readPositionRecord(ProcedureContext* context, double& longitude, double& latitude) {
    const auto* record = servedRecord<Position_Data>(sensorsOf(context), SensorDataType::Position);
    if (!record) return false;
    longitude = record->longitude;
    latitude = record->latitude;
    return true;
}

bool readHeadingRecord(ProcedureContext* context, double& heading) {
    const auto* record = servedRecord<Heading_Data>(sensorsOf(context), SensorDataType::Heading);
    if (!record) return false;
    heading = record->heading;
    return true;
}

FlightInputs readFlightInputs(ProcedureContext* context) {
    FlightInputs in;
    SensorManager* sensors = sensorsOf(context);
    if (!sensors) return in;
    ISensor* sensor = sensors->getSensor(SensorDataType::Position);
    if (const auto* p = ownRecord<Position_Data>(sensor, SensorDataType::Position)) {
        in.longitude = p->longitude;
        in.latitude = p->latitude;
    } else if (const GPS_Data* gps = gpsRecord(sensor, SensorDataType::Position)) {
        in.longitude = gps->longitude;
        in.latitude = gps->latitude;
    }
    sensor = sensors->getSensor(SensorDataType::Altitude);
    if (const auto* a = ownRecord<Altitude_Data>(sensor, SensorDataType::Altitude)) {
        in.altitude = a->altitude;
    } else if (const GPS_Data* gps = gpsRecord(sensor, SensorDataType::Altitude)) {
        in.altitude = gps->altitude;
    }
    sensor = sensors->getSensor(SensorDataType::GroundSpeed);
    if (const auto* s = ownRecord<GroundSpeed_Data>(sensor, SensorDataType::GroundSpeed)) {
        in.groundSpeed = s->groundSpeed;
    } else if (const GPS_Data* gps = gpsRecord(sensor, SensorDataType::GroundSpeed)) {
        in.groundSpeed = gps->groundSpeed;
    }
    sensor = sensors->getSensor(SensorDataType::Heading);
    if (const auto* h = ownRecord<Heading_Data>(sensor, SensorDataType::Heading)) {
        in.track = h->heading;
    } else if (const GPS_Data* gps = gpsRecord(sensor, SensorDataType::Heading)) {
        in.track = gps->groundTrack;
    }
    return in;
}

}  // namespace altivue

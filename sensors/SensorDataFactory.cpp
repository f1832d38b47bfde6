/*
 * Maps a data type id to a new factory for its record class. Most ids use the SensorDataFactory
 * template, whose records are default-constructed. Ids that share a record class in pairs, such as
 * inside and outside pressure, use a factory with a flag, because the flag and not the class tells
 * their records apart. A new type id needs a case here, or it gets no factory.
 */
#include "sensors/SensorDataFactory.h"

#include "sensors/GPSData.h"
#include "sensors/RawData.h"
#include "sensors/TrafficData.h"

namespace altivue {

ISensorDataFactory* createSensorDataFactory(std::int32_t type) {
    switch (type) {
        case SensorDataType::GPS:
            return new SensorDataFactory<GPS_Data>("GPS");
        case SensorDataType::Attitude:
            return new SensorDataFactory<Attitude_Data>("Attitude");
        case SensorDataType::Heading:
            return new SensorDataFactory<Heading_Data>("Heading");
        case SensorDataType::Acceleration:
            return new SensorDataFactory<Acceleration_Data>("Acceleration");
        case SensorDataType::Position:
            return new SensorDataFactory<Position_Data>("Position");
        case SensorDataType::Altitude:
            return new SensorDataFactory<Altitude_Data>("Altitude");
        case SensorDataType::GroundSpeed:
            return new SensorDataFactory<GroundSpeed_Data>("GroundSpeed");
        case SensorDataType::VerticalSpeed:
            return new SensorDataFactory<VerticalSpeed_Data>("VerticalSpeed");
        case SensorDataType::TurnRate:
            return new SensorDataFactory<TurnRate_Data>("TurnRate");
        case SensorDataType::AirSpeed:
            return new SensorDataFactory<AirSpeed_Data>("AirSpeed");
        case SensorDataType::InsidePressure:
            // The flag passes into every record this factory creates and decides what its getType
            // returns; the payload does not carry it, so a wrong flag here would mislabel received
            // data.
            return new PressureFactory(true);
        case SensorDataType::OutsidePressure:
            return new PressureFactory(false);
        case SensorDataType::InsideTemperature:
            return new TemperatureFactory(true);
        case SensorDataType::OutsideTemperature:
            return new TemperatureFactory(false);
        case SensorDataType::Raw:
            return new SensorDataFactory<Raw_Data>("Raw");
        case SensorDataType::Traffic:
            return new SensorDataFactory<Traffic_Data>("Traffic");
        case SensorDataType::Localizer:
            return new LocGsFactory(true);
        case SensorDataType::Glideslope:
            return new LocGsFactory(false);
        default:
            // An unknown id is no error here: the caller has to test for null.
            return nullptr;
    }
}

}  // namespace altivue

#pragma once
// The record factories: one per data type id, registered with the sensor manager at start-up, so code that
// knows only a type id can make a default record of it.

#include <string>

#include "sensors/ISensorData.h"
#include "sensors/SensorData.h"

namespace altivue {

// Makes default-constructed records of one class under a name given at construction.
template <class T>
class SensorDataFactory : public ISensorDataFactory {
public:
    explicit SensorDataFactory(std::string name) : name_(std::move(name)) {}
    ISensorData* create() const override { return new T(); }
    std::string getName() const override { return name_; }

private:
    std::string name_;
};

class PressureFactory : public ISensorDataFactory {
public:
    explicit PressureFactory(bool inside) : inside_(inside) {}
    ISensorData* create() const override { return new Pressure_Data(inside_, 0, 0.0); }
    std::string getName() const override { return inside_ ? "InsidePressure" : "OutsidePressure"; }

private:
    bool inside_;
};

class TemperatureFactory : public ISensorDataFactory {
public:
    explicit TemperatureFactory(bool inside) : inside_(inside) {}
    ISensorData* create() const override { return new Temperature_Data(inside_, 0, 0.0); }
    std::string getName() const override { return inside_ ? "InsideTemperature" : "OutsideTemperature"; }

private:
    bool inside_;
};

class LocGsFactory : public ISensorDataFactory {
public:
    explicit LocGsFactory(bool localizer) : localizer_(localizer) {}
    ISensorData* create() const override { return new LocGs_Data(localizer_); }
    std::string getName() const override { return localizer_ ? "Localizer" : "Glideslope"; }

private:
    bool localizer_;
};

// The factory that start-up registers for a type id (its name, flag and record class), or null for an id
// outside 0..17. The caller owns it.
ISensorDataFactory* createSensorDataFactory(std::int32_t type);

}  // namespace altivue

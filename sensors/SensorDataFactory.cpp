#include "sensors/SensorDataFactory.h"

namespace altivue {

namespace {

class TypedRecord : public ISensorData {
public:
    explicit TypedRecord(std::int32_t type) : type_(type) {}
    std::int32_t getType() const override { return type_; }
    const std::uint8_t* serialize(std::int32_t& length) override
    {
        length = 0;
        return nullptr;
    }
    bool deserialize(const std::uint8_t*, std::uint32_t) override { return false; }
    void print() const override {}

private:
    std::int32_t type_;
};

class TypedRecordFactory : public ISensorDataFactory {
public:
    TypedRecordFactory(std::int32_t type, const char* name) : type_(type), name_(name) {}
    ISensorData* create() const override { return new TypedRecord(type_); }
    std::string getName() const override { return name_; }

private:
    std::int32_t type_;
    const char* name_;
};

}  // namespace

ISensorDataFactory* createSensorDataFactory(std::int32_t type)
{
    static const char* const names[kSensorDataTypeCount] = {
        "GPS",           "Attitude",       "Heading",          "Acceleration",       "Position", "Altitude",
        "GroundSpeed",   "VerticalSpeed",  "TurnRate",         "AirSpeed",           "InsidePressure",
        "OutsidePressure", "InsideTemperature", "OutsideTemperature", "Raw",         "Traffic",  "Localizer",
        "Glideslope"};
    return isSensorDataType(type) ? new TypedRecordFactory(type, names[type]) : nullptr;
}

}  // namespace altivue

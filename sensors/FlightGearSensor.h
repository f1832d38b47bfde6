#pragma once
// Feeds the system from the FlightGear flight simulator: the simulator sends one fixed 168-byte big-endian
// record per UDP datagram (tools/flightgear/altivue.xml describes it for FlightGear's generic protocol), and
// the sensor turns each record into attitude, heading, position, satellite fix, speeds, altitude, vertical
// speed, turn rate, acceleration, outside pressure and temperature.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorPacket.h"
#include "sensors/Socket.h"

namespace altivue {

class SlopeFilter;

// One simulator record, decoded. Angles of the attitude are radians, the ground track degrees.
struct FlightGearRecord {
    static constexpr std::size_t kSize = 168;

    double pitch = 0.0;
    double heading = 0.0;
    double roll = 0.0;
    double unused[3] = {};
    double longitudinalAcceleration = 0.0;  // m/s^2
    double lateralAcceleration = 0.0;
    double verticalAcceleration = 0.0;
    double groundTrack = 0.0;  // degrees
    double groundSpeed = 0.0;  // knots
    double altitude = 0.0;     // metres above mean sea level
    double latitude = 0.0;     // degrees
    double longitude = 0.0;
    double verticalSpeed = 0.0;       // m/s
    double outsideTemperature = 0.0;  // degrees Celsius
    std::int32_t hour = 0;            // UTC
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;
    double outsidePressure = 0.0;  // hectopascals
    double airSpeed = 0.0;         // knots

    // False, leaving the record unchanged, unless size is exactly kSize.
    bool decode(const std::uint8_t* data, std::size_t size);
    // Every value finite, and the flight values within what an aircraft can show (angles within a turn or
    // two); pressure and temperature out of range are left out when the record is applied.
    bool isPlausible() const;
};

// The IPv4 UDP socket the simulator sends to, bound at construction.
class FlightGearSocket {
public:
    static constexpr int kBufferSize = 1680;  // room for ten records

    // Port 0 lets the system choose a free port.
    explicit FlightGearSocket(int port);

    // Reads one waiting datagram without waiting: true when it was one whole record, now in out. A datagram of
    // another size is logged and dropped.
    // ageSeconds: how long ago the datagram arrived (0 when the system does not say).
    bool read(FlightGearRecord& out, double& ageSeconds);
    bool isOk() const { return ok_; }
    // The errno of a failed bind; 0 when bound or when no socket was made.
    int getBindError() const { return bindError_; }
    // The port the socket is bound to; 0 when it is not.
    int getLocalPort() const;

private:
    SocketPtr socket_;
    bool ok_ = false;
    int bindError_ = 0;
    std::vector<std::uint8_t> buffer_;
};

class FlightGearSensor : public ISensor {
public:
    static constexpr int kPort = 6789;
    // Types 0 to 9, 11 and 13.
    static constexpr std::uint32_t kTypeMask = 0x2BFF;

    // tell: where a port that cannot be bound is told (at the first update, and again whenever the last
    // message has run out).
    explicit FlightGearSensor(int port = kPort, TimedMessageSink tell = {});
    ~FlightGearSensor() override;
    FlightGearSensor(const FlightGearSensor&) = delete;
    FlightGearSensor& operator=(const FlightGearSensor&) = delete;

    std::string getName() const override { return "FlightGearSensor"; }
    // Reads every waiting record; all records of one update carry the frame's clock value (the last record
    // wins). True when at least one record arrived.
    bool update() override;
    bool hasNewData(std::int32_t type) const override;
    ISensorData* getData(std::int32_t type) override;
    bool supportsType(std::int32_t type) const override { return supportsFlightGearType(type); }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    // GOOD within a second of the last record, WRONG after it, before the first and after a refused record,
    // for every type.
    SensorWarningLevel getWarningLevel(std::int32_t type) const override;
    std::string getStatusText() const override { return "Useful in combination with the FlightGear flight simulator."; }

    // Whole records refused for a value that is not finite or out of range.
    std::uint64_t getBadRecordCount() const { return badRecords_; }
    int getLocalPort() const { return socket_.getLocalPort(); }

    static bool supportsFlightGearType(std::int32_t type);
    static std::vector<std::int32_t> flightGearTypes();

    // Takes over one decoded record into the records served, as update does for every record it reads; now is
    // the millisecond clock, seconds the clock in seconds.
    void apply(const FlightGearRecord& record, std::int32_t now, double seconds);

private:
    int port_;
    FlightGearSocket socket_;
    TimedMessageSink tell_;
    PortMessageRepeat portMessage_;
    GPS_Data gps_;
    Attitude_Data attitude_;
    Heading_Data heading_;
    Acceleration_Data acceleration_;
    Position_Data position_;
    Altitude_Data altitude_;
    GroundSpeed_Data groundSpeed_;
    VerticalSpeed_Data verticalSpeed_;
    TurnRate_Data turnRate_;
    AirSpeed_Data airSpeed_;
    Pressure_Data pressure_;        // inside until the first record makes it the outside pressure
    Temperature_Data temperature_;  // likewise
    FlightGearRecord last_;
    std::unique_ptr<SlopeFilter> turnRateFilter_;  // the turn rate from the headings
    std::vector<std::int32_t> types_;
    bool newData_ = false;
    bool received_ = false;
    bool refused_ = false;
    std::uint64_t badRecords_ = 0;
    std::int32_t lastUpdate_ = 0;
};

class FlightGearSensorFactory : public ISensorFactory {
public:
    // tell: where each sensor tells that its port cannot be bound.
    explicit FlightGearSensorFactory(TimedMessageSink tell = {}) : tell_(std::move(tell)) {}
    // The sensor has no settings: nothing to load, no dialog.
    void loadSettings(IniFile&, const std::string&) override {}
    bool settingsDialog(IniFile&, const std::string&) override { return true; }
    ISensor* createSensor() override { return new FlightGearSensor(FlightGearSensor::kPort, tell_); }
    std::string getName() const override { return "FlightGear Flight Simulator"; }
    std::vector<std::int32_t> getTypes() const override { return FlightGearSensor::flightGearTypes(); }
    bool supportsType(std::int32_t type) const override { return FlightGearSensor::supportsFlightGearType(type); }

private:
    TimedMessageSink tell_;
};

}  // namespace altivue

/*
 * Receives flight simulator records over UDP and turns the plausible ones into sensor data. update
 * drains the socket: FlightGearSocket::read takes one datagram, decode unpacks it, isPlausible
 * accepts or refuses it, and apply copies an accepted record into the data objects that getData
 * hands out. A refused record leaves those objects alone and makes the warning level WRONG until a
 * good one arrives. No lock guards this state, so update and the getters belong on one thread.
 */
#include "sensors/FlightGearSensor.h"

#include "core/ByteStream.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Matrix3x3.h"
#include "core/SlopeFilter.h"
#include "core/Text.h"
#include "sensors/Plausibility.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace altivue {

namespace {

constexpr auto kWarningAfterMs = static_cast<std::uint32_t>(silence::kSimulatorSilentS * 1000.0);

// Turn rate: the slope of the headings, taken at most every 10 ms, fitted over a window of a second's width.
constexpr double kHeadingMinInterval = 0.01;
constexpr double kFilterTimeConstant = 1.0;
constexpr double kMaxTurnRate = 360.0;  // degrees per second

// A simulated fix: good quality, every field present.
constexpr std::int32_t kFixQuality = 1;
constexpr std::int32_t kFixSatellites = 99;
constexpr std::int32_t kFixType3D = 3;
constexpr double kFixDilution = 1.0;
constexpr std::int32_t kFixValid = 1;

}  // namespace

// Unpacks big-endian doubles and 32-bit integers in their order on the wire. The order of the
// reads is the format: adding or dropping one shifts all fields after it. The final check fails
// when the reads and kSize disagree.
bool FlightGearRecord::decode(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size != kSize) return false;
    ByteReader r(data, size, Endian::Big);
    pitch = r.f64();
    heading = r.f64();
    roll = r.f64();
    for (double& value : unused) value = r.f64();
    longitudinalAcceleration = r.f64();
    lateralAcceleration = r.f64();
    verticalAcceleration = r.f64();
    groundTrack = r.f64();
    groundSpeed = r.f64();
    altitude = r.f64();
    latitude = r.f64();
    longitude = r.f64();
    verticalSpeed = r.f64();
    outsideTemperature = r.f64();
    hour = r.s32();
    minute = r.s32();
    second = r.s32();
    day = r.s32();
    month = r.s32();
    year = r.s32();
    outsidePressure = r.f64();
    airSpeed = r.f64();
    return r.ok() && r.atEnd();
}

FlightGearSocket::FlightGearSocket(int port) : socket_(Ipv4UDPSocket::create(true)), buffer_(kBufferSize) {
    if (!socket_) {
        logMessage("FlightGearSocket creation failed.\n");
        return;
    }
    ok_ = socket_->bind(port) != -1;
    if (!ok_) {
        // errno is saved before logging, since a later library call may overwrite it; update
        // builds the user's message from it.
        bindError_ = errno;
        logMessage("FlightGearSocket bind failed.\n");
    }
    socket_->setBufferSizes(kBufferSize, kBufferSize);
}

// The units differ by field: roll is checked in radians, up to one full turn either way, heading
// is converted from radians to degrees, and the ground track is checked as sent. Date, time and
// the ranges of pressure and temperature are left to apply, which can drop those alone and still
// use the rest of the record.
bool FlightGearRecord::isPlausible() const {
    constexpr double kFullTurn = 2.0 * 3.14159265358979323846;
    for (double value : unused) {
        if (!std::isfinite(value)) return false;
    }
    return plausible::pitch(pitch) && plausible::angle(toDegrees(heading)) &&
           plausible::within(roll, -kFullTurn, kFullTurn) && plausible::acceleration(longitudinalAcceleration) &&
           plausible::acceleration(lateralAcceleration) && plausible::acceleration(verticalAcceleration) &&
           plausible::angle(groundTrack) && plausible::speed(groundSpeed) && plausible::altitude(altitude) &&
           plausible::latitude(latitude) && plausible::longitude(longitude) &&
           plausible::verticalSpeed(verticalSpeed) && plausible::speed(airSpeed) && std::isfinite(outsideTemperature) &&
           std::isfinite(outsidePressure);
}

// Takes one datagram. False covers an unbound socket, nothing received and a wrong length alike;
// out is written only when the length matches.
bool FlightGearSocket::read(FlightGearRecord& out, double& ageSeconds) {
    if (!ok_) return false;
    const std::int64_t n = socket_->receiveStamped(buffer_.data(), kBufferSize, ageSeconds);
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) != FlightGearRecord::kSize) {
        logMessage("FlightGearSocket #read bytes does not match the protocol: " +
                   intToString(static_cast<std::int32_t>(n)) + "\n");
        return false;
    }
    return out.decode(buffer_.data(), static_cast<std::size_t>(n));
}

int FlightGearSocket::getLocalPort() const {
    if (!ok_ || socket_->updateLocalAddress() != 0) return 0;
    return socket_->localPort;
}

FlightGearSensor::FlightGearSensor(int port, TimedMessageSink tell)
    : port_(port), socket_(port), tell_(std::move(tell)), types_(flightGearTypes()) {
    turnRateFilter_ = std::make_unique<SlopeFilter>(true, kHeadingMinInterval, kFilterTimeConstant);
}

FlightGearSensor::~FlightGearSensor() = default;

// Bit n of kTypeMask stands for type n: type 3 is supported when (kTypeMask >> 3) & 1 is 1. The
// range is tested before the shift, because shifting by a negative count is undefined.
bool FlightGearSensor::supportsFlightGearType(std::int32_t type) {
    return type >= 0 && type <= SensorDataType::OutsideTemperature && ((kTypeMask >> type) & 1u) != 0;
}

// Built from the mask, so the list and supportsFlightGearType cannot disagree.
std::vector<std::int32_t> FlightGearSensor::flightGearTypes() {
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        if (supportsFlightGearType(type)) types.push_back(type);
    }
    return types;
}

bool FlightGearSensor::update() {
    newData_ = false;
    const auto now = static_cast<std::int32_t>(getMilliseconds());
    if (socket_.getBindError() != 0 && tell_ && portMessage_.due(now)) {
        tell_(this, portUnavailableText(port_, socket_.getBindError(), "The flight simulator sensor"),
              kPortMessageLevel, kPortMessageMs);
    }
    const double seconds = getSeconds();
    FlightGearRecord record;
    double age = 0.0;
    while (socket_.read(record, age)) {
        if (!record.isPlausible()) {
            // The last good values stay, flagged until a good record arrives.
            ++badRecords_;
            refused_ = true;
            refusals_.refuse(now, "The flight simulator sensor", "values not finite or out of range.", &refusals_,
                             tell_);
            continue;
        }
        // The last record read decides: a good one after a bad one in the same pass clears the
        // flag, while newData_ stays true once a record was accepted.
        refused_ = false;
        newData_ = true;
        lastUpdate_ = now;
        // The heading filter takes each record at its arrival, not at the frame that reads it: frames come
        // at uneven intervals and may read several records at once.
        apply(record, now, seconds - age);
    }
    return newData_;
}

void FlightGearSensor::apply(const FlightGearRecord& record, std::int32_t now, double seconds) {
    last_ = record;
    received_ = true;

    // The record's axes: x lateral (right), y vertical, z longitudinal, as the device's own sensors give them.
    acceleration_.x = -record.lateralAcceleration;
    acceleration_.y = -record.verticalAcceleration;
    acceleration_.z = record.longitudinalAcceleration;
    acceleration_.timeStamp = now;

    airSpeed_.airSpeed = record.airSpeed;
    airSpeed_.timeStamp = now;
    altitude_.altitude = record.altitude;
    altitude_.timeStamp = now;

    // Rotations do not commute, so the order of the factors matters as much as the signs. The
    // angles go in as sent, without the conversion to degrees that the heading gets below.
    attitude_.rotation = Matrix3x3::multiply(
        Matrix3x3::multiply(Matrix3x3::rotationAboutY(record.heading), Matrix3x3::rotationAboutX(-record.pitch)),
        Matrix3x3::rotationAboutZ(-record.roll));
    attitude_.resetKind = kNoReset;
    attitude_.timeStamp = now;

    gps_.hour = record.hour;
    gps_.minute = record.minute;
    gps_.second = record.second;
    // The record has no milliseconds, so they come from the local clock. The unsigned cast keeps
    // them in 0 to 999 once the clock passes the signed range: now = -1 gives 295, where a signed
    // remainder would give -1.
    gps_.millisecond = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) % 1000u);
    gps_.timeStamp = now;
    gps_.latitude = record.latitude;
    gps_.longitude = record.longitude;
    gps_.altitude = record.altitude;
    gps_.quality = kFixQuality;
    gps_.satellites = kFixSatellites;
    gps_.fixType = kFixType3D;
    gps_.pdop = kFixDilution;
    gps_.hdop = kFixDilution;
    gps_.vdop = kFixDilution;
    gps_.status = kFixValid;
    gps_.day = record.day;
    gps_.month = record.month;
    gps_.year = record.year;
    gps_.groundSpeed = record.groundSpeed;
    gps_.groundTrack = wrap360(wrap180(record.groundTrack));
    // A time or date the simulator leaves unset (or sends garbled) is none.
    gps_.hasTime = plausible::timeOfDay(record.hour, record.minute, record.second, 0);
    gps_.hasPosition = 1;
    gps_.hasAltitude = 1;
    gps_.hasDilutionOfPrecision = 1;
    gps_.hasDate = plausible::date(record.day, record.month, record.year);
    gps_.hasSpeed = 1;
    gps_.hasGroundTrack = 1;
    gps_.hasMagneticVariation = 0;

    groundSpeed_.groundSpeed = record.groundSpeed;
    groundSpeed_.timeStamp = now;

    const double headingDegrees = toDegrees(record.heading);
    heading_.heading = wrap360(wrap180(headingDegrees));
    heading_.timeStamp = now;

    position_.longitude = record.longitude;
    position_.latitude = record.latitude;
    position_.timeStamp = now;

    // A simulator that leaves the weather unset sends a pressure or temperature no air has: it is not taken.
    pressure_.inside = false;
    // When the pressure is refused, value and time stamp both stay, so an older reading is not
    // passed off as new.
    if (plausible::airPressure(record.outsidePressure)) {
        pressure_.value = record.outsidePressure;
        pressure_.timeStamp = now;
    }
    temperature_.inside = false;
    if (plausible::temperature(record.outsideTemperature, kMissingValue)) {
        temperature_.value = record.outsideTemperature;
        temperature_.timeStamp = now;
    }

    // The filter gets the heading in degrees before wrapping, once for each accepted record, with
    // the arrival time rather than now.
    turnRateFilter_->addSample(headingDegrees, seconds);
    // A jump of the heading (the simulator moved the aircraft) is no turn: the rate stays within what a
    // turn rate record may hold.
    turnRate_.turnRate = std::clamp(turnRateFilter_->getValue(), -kMaxTurnRate, kMaxTurnRate);
    turnRate_.timeStamp = now;

    verticalSpeed_.verticalSpeed = record.verticalSpeed;
    verticalSpeed_.timeStamp = now;
}

// One answer for all types, since an accepted record refreshes them together; pressure and
// temperature may still hold older values.
bool FlightGearSensor::hasNewData(std::int32_t) const {
    return newData_;
}

// The pointers refer to members that the next accepted record overwrites, so callers must not
// delete them and should copy what they need to keep. Types not listed give null.
ISensorData* FlightGearSensor::getData(std::int32_t type) {
    switch (type) {
        case SensorDataType::GPS:
            return &gps_;
        case SensorDataType::Attitude:
            return &attitude_;
        case SensorDataType::Heading:
            return &heading_;
        case SensorDataType::Acceleration:
            return &acceleration_;
        case SensorDataType::Position:
            return &position_;
        case SensorDataType::Altitude:
            return &altitude_;
        case SensorDataType::GroundSpeed:
            return &groundSpeed_;
        case SensorDataType::VerticalSpeed:
            return &verticalSpeed_;
        case SensorDataType::TurnRate:
            return &turnRate_;
        case SensorDataType::AirSpeed:
            return &airSpeed_;
        case SensorDataType::OutsidePressure:
            return &pressure_;
        case SensorDataType::OutsideTemperature:
            return &temperature_;
        default:
            return nullptr;
    }
}

// WRONG before the first accepted record, while the latest record was refused, and once
// kWarningAfterMs or more have passed without a good one.
SensorWarningLevel FlightGearSensor::getWarningLevel(std::int32_t) const {
    if (!received_ || refused_) return WRONG;
    const irr::u32 elapsed = getTimeDiff(static_cast<irr::u32>(getMilliseconds()), static_cast<irr::u32>(lastUpdate_));
    return elapsed < kWarningAfterMs ? GOOD : WRONG;
}

}  // namespace altivue

/*
 * Gathers motion samples and locations from the device backends and serves them as a snapshot to
 * one reader at a time. The worker thread polls the backends, whose deliveries the on... handlers
 * fold into running means, an accumulated rotation and a working fix, all guarded by dataLock.
 * lockAndRead takes consumerLock, copies that state, restarts the means and the accumulated
 * rotation and applies offsets and mounting; the getters then read the copy until unlock. Where
 * both locks are held, consumerLock is taken first. A sensor that falls silent or freezes is
 * reported as unavailable until it delivers again.
 */
#include "sensors/InternalRawDataSource.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "core/Clock.h"
#include "core/Logger.h"
#include "core/Quaternion.h"
#include "core/Text.h"
#include "core/Units.h"

namespace altivue {
namespace {

const char* const kSourceName = "Internal Sensors";
// Locations whose time lies this far from now, either side, are ignored.
constexpr double kMaxLocationAge = 15.0;
using units::kMetresPerSecondPerKnot;
// The thread looks at its stop flag after this many passes.
// Pauses between the source's passes: with motion sensors, for the location service alone (a few fixes a
// second), and with neither (the backend retries the service once a second).
constexpr std::int32_t kMotionPauseMs = 1;
constexpr std::int32_t kLocationPauseMs = 20;
constexpr std::int32_t kIdlePauseMs = 200;
// Below this length the gyro rate is too small to normalise and serves as its own axis.
constexpr double kMinRateForAxis = 1e-6;
// A measured sensor that repeats one reading exactly for this long (seconds of its samples) is frozen.
constexpr double kFrozenAfterS[kMotionSensorCount] = {silence::kGyroscopeFrozenS, silence::kAccelerometerFrozenS,
                                                      silence::kMagnetometerFrozenS};
const char* const kSensorNames[kMotionSensorCount] = {"Gyroscope", "Accelerometer", "Magnetometer"};

// Takes a platform vector over into the source's frame.
Vector3d toSourceFrame(const MotionSample& sample) {
    // The axes are swapped and one is negated: a platform (1, 2, 3) becomes (2, -1, 3).
    return Vector3d(sample.y, -sample.x, sample.z);
}

// Running mean without stored samples: a mean of 2 from one sample and a new value of 4 give 2 *
// 1/2 + 4/2 = 3. With a count of 0 the old mean has weight 0, so resetting the count alone starts
// a new mean.
void addToMean(Vector3d& mean, std::uint32_t& count, const Vector3d& value) {
    const double c = static_cast<double>(count);
    mean = mean * (c / (c + 1.0)) + value / (c + 1.0);
    count += 1;
}

// Satellites the location service does not report, made up from the accuracies (metres, truncated).
std::int32_t satellitesFromAccuracy(std::int32_t h, std::int32_t v) {
    // Tested from the worst accuracy down: 300 m gives 2 and 60 m gives 3. With h = 10 and v = 8
    // the result is 5, with h = 0 and v = 8 it is 4, and without a positive v it is 0.
    if (h > 295) return 2;
    if (h > 55) return 3;
    if (h >= 1 && v > 0) return 5;
    return v > 0 ? 4 : 0;
}

// Whole metres of an accuracy; -1 (not known) for what no integer holds.
std::int32_t truncateToInt(double value) {
    // The limit lies just under the largest 32-bit integer, 2147483647, so the cast is defined.
    // The negated form also catches NaN, for which the comparison is false.
    if (!(std::fabs(value) < 2e9)) return -1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

InternalRawDataSource::InternalRawDataSource(PointerHolder* context)
    : InternalRawDataSource(context, createDeviceBackends(), true) {}

// With startThread false no worker exists, and the owner drives the source through startUpdates
// and runOnce; the destructor then stops the backends itself.
InternalRawDataSource::InternalRawDataSource(PointerHolder* context, DeviceBackends givenBackends, bool startThread)
    : backends(std::move(givenBackends)), hasMotion(true) {
    const double now = getSeconds();
    previousReadTime = now;
    readTime = now;
    // Started in the body, after all members are initialised, since run uses them at once.
    if (startThread) thread = std::thread(&InternalRawDataSource::run, this);
    lockAndRead(context, 0);
    unlock();
}

InternalRawDataSource::~InternalRawDataSource() {
    if (thread.joinable()) {
        {
            // The flag changes under the mutex that run waits with. Otherwise it could be set
            // between run's test of the flag and its sleep, and the notification would be lost
            // until the pause ran out.
            std::lock_guard<std::mutex> lock(dataLock);
            stopRequested = true;
        }
        woken.notify_all();
        thread.join();
    } else {
        stopUpdates();
    }
}

// With a worker thread, starting, polling and stopping the backends all happen on that thread,
// which is why updatesRunning needs no lock.
void InternalRawDataSource::run() {
    startUpdates();
    for (;;) {
        runOnce();
        // Fetched before the lock below, because passPauseMs takes dataLock itself and a
        // std::mutex cannot be locked twice by one thread.
        const std::int32_t pause = passPauseMs();
        std::unique_lock<std::mutex> lock(dataLock);
        if (woken.wait_for(lock, std::chrono::milliseconds(pause), [this] { return stopRequested; })) break;
    }
    stopUpdates();
}

std::int32_t InternalRawDataSource::passPauseMs() {
    {
        std::lock_guard<std::mutex> lock(dataLock);
        if (deviceHasAccelerometer || deviceHasGyroscope || deviceHasMagnetometer) return kMotionPauseMs;
    }
    return locationServiceAvailable.load() ? kLocationPauseMs : kIdlePauseMs;
}

void InternalRawDataSource::waitForDelivery(std::int32_t maxMs) {
    std::unique_lock<std::mutex> lock(dataLock);
    // With a motion sensor the call returns at once, so the caller sets its own pace.
    if (deviceHasAccelerometer || deviceHasGyroscope || deviceHasMagnetometer) return;
    // Comparing counters rather than waiting for a bare notification means that a delivery made
    // between two calls ends the next wait immediately. The mutex is released while waiting, so
    // the handlers can get in.
    woken.wait_for(lock, std::chrono::milliseconds(maxMs),
                   [this] { return deliveries != deliveriesSeen || stopRequested; });
    deliveriesSeen = deliveries;
}

void InternalRawDataSource::startUpdates() {
    if (updatesRunning) return;
    updatesRunning = true;
    if (backends.location) {
        locationServiceAvailable.store(backends.location->start());
        watchLocationService();
    }
    MotionAvailability motion;
    if (backends.motion) motion = backends.motion->start();
    // Locked only now, so that readers are not held up while the backends start.
    std::lock_guard<std::mutex> lock(dataLock);
    deviceHasAccelerometer = motion.accelerometer;
    deviceHasGyroscope = motion.gyroscope;
    deviceHasMagnetometer = motion.magnetometer;
    measuredSamples = motion.measured;
}

// Runs without dataLock, since the on... handlers take it themselves for each delivery.
void InternalRawDataSource::runOnce() {
    if (!updatesRunning) return;
    if (backends.location) {
        backends.location->poll(*this);
        locationServiceAvailable.store(backends.location->isAvailable());
        watchLocationService();
    }
    if (backends.motion) backends.motion->poll(*this);
}

void InternalRawDataSource::stopUpdates() {
    if (!updatesRunning) return;
    updatesRunning = false;
    if (backends.location) backends.location->stop();
    if (backends.motion) backends.motion->stop();
}

// The location service here is gpsd: nothing to authorise, but it may not run. Its absence is reported once
// per outage in the words of the location alert, while the motion sensors go on and the backend keeps
// trying to reach it.
void InternalRawDataSource::watchLocationService() {
    const bool available = locationServiceAvailable.load();
    if (!available && !locationServiceReported) {
        logMessage("Location Services Disabled! Please enable GPS / Location Based Services.\n");
        locationServiceReported = true;
    } else if (available && locationServiceReported) {
        logMessage("Location services available.\n");
        locationServiceReported = false;
    }
}

void InternalRawDataSource::onLocations(const DeviceLocation* locations, int count) {
    if (count < 1) return;
    // Only the last entry of a batch is used.
    const DeviceLocation& location = locations[count - 1];
    const double now = getSeconds();
    // Negated so that a NaN time is refused as well.
    if (!(std::fabs(now - location.time) < kMaxLocationAge)) return;

    const std::int32_t h = truncateToInt(location.horizontalAccuracy);
    const std::int32_t v = truncateToInt(location.verticalAccuracy);
    // A quarter of the accuracy in metres, capped at 3.5 from 14 m on: 6 m gives 1.5 and 8 m gives
    // 2.0, from which pdop below becomes 2.5.
    const double hdop = std::min(h * 0.25, 3.5);
    const double vdop = std::min(v * 0.25, 3.5);
    // The time of day and date are the receiver's where it gives them, else the device clock's.
    timespec wall{};
    // The upper bound, around the year 5138, keeps the conversion to time_t and the calendar year
    // in range; NaN fails the first test and falls back to the device clock.
    if (location.fixTime > 0.0 && location.fixTime < 1e11) {
        wall.tv_sec = static_cast<time_t>(location.fixTime);
        wall.tv_nsec = static_cast<long>((location.fixTime - static_cast<double>(wall.tv_sec)) * 1e9);
    } else {
        clock_gettime(CLOCK_REALTIME, &wall);
    }
    std::tm utc{};
    // The reentrant form writes into the local struct instead of a buffer shared with other
    // threads.
    gmtime_r(&wall.tv_sec, &utc);

    std::unique_lock<std::mutex> lock(dataLock);
    ++deliveries;
    GPS_Data& fix = workingGps;
    workingGpsAvailable = true;
    fix.hour = utc.tm_hour;
    fix.minute = utc.tm_min;
    fix.second = utc.tm_sec;
    fix.millisecond = static_cast<std::int32_t>(wall.tv_nsec / 1000000);
    fix.day = utc.tm_mday;
    // std::tm counts months from 0 and years from 1900, so 0 and 124 stand for January 2024.
    fix.month = utc.tm_mon + 1;
    fix.year = utc.tm_year + 1900;
    fix.timeStamp = static_cast<std::int32_t>(getMilliseconds());
    fix.latitude = location.latitude;
    fix.longitude = location.longitude;
    // A fix in two dimensions keeps the altitude of the one before, flagged as not measured.
    if (location.hasAltitude) fix.altitude = location.altitude;
    fix.quality = 1;
    fix.fixType = location.hasAltitude ? 3 : 2;
    fix.status = 1;
    // The receiver's own count where its service reports one.
    fix.satellites = location.satellitesUsed >= 0 ? location.satellitesUsed : satellitesFromAccuracy(h, v);
    fix.hdop = hdop;
    fix.vdop = vdop;
    fix.pdop = std::sqrt(hdop * hdop + vdop * vdop);
    // Metres per second to knots: 10 m/s is about 19.4 kt.
    fix.groundSpeed = location.speed / kMetresPerSecondPerKnot;
    fix.groundTrack = location.course;
    fix.hasTime = 1;
    fix.hasPosition = 1;
    fix.hasAltitude = location.hasAltitude ? 1 : 0;
    fix.hasDilutionOfPrecision = 1;
    fix.hasDate = 1;
    fix.hasSpeed = 1;
    fix.hasGroundTrack = 1;
    fix.hasMagneticVariation = 0;
    // Released before notifying, so a woken reader does not run straight into a held mutex.
    lock.unlock();
    woken.notify_all();
}

void InternalRawDataSource::onRotationRate(const MotionSample& sample) {
    const Vector3d rate = toSourceFrame(sample);
    std::lock_guard<std::mutex> lock(dataLock);
    Quaternion q;
    // The first sample only sets the starting time, as there is no interval to integrate over yet.
    if (hasGyroSample) {
        // Offsets and mounting go in before integration, so the accumulated rotation is already in
        // the mounted frame. A later change of either affects only samples still to come.
        const Vector3d w = Matrix3x3::transform(integrationInstallation, rate + gyroOffsets);
        const double n = w.getLength();
        const Vector3d axis = n > kMinRateForAxis ? w / n : w;
        // A sample older than the previous one adds no rotation.
        const double dt = std::max(0.0, sample.time - lastGyroSampleTime);
        // The rate is taken as constant over the interval: 0.1 rad/s for 0.01 s turns by 0.001 rad
        // about the axis.
        q.fromAxisAngle(axis.X, axis.Y, axis.Z, n * dt);
    } else {
        q.makeIdentity();
    }
    hasGyroSample = true;
    lastGyroSampleTime = sample.time;
    accumulatedRotation = Matrix3x3::multiply(accumulatedRotation, q.toMatrix());
    // The mean holds the rates without offsets and without installation.
    addToMean(rotationRateMean, rotationRateCount, rate);
    rotationRateSeen = true;
    watchSample(Gyroscope, sample);
}

void InternalRawDataSource::onAcceleration(const MotionSample& sample) {
    // The source frame with all signs reversed, and scaled from multiples of gravity to m/s^2.
    const Vector3d value = Vector3d(-sample.y, sample.x, -sample.z) * kGravity;
    std::lock_guard<std::mutex> lock(dataLock);
    addToMean(accelerationMean, accelerationCount, value);
    accelerationSeen = true;
    watchSample(Accelerometer, sample);
}

void InternalRawDataSource::onMagneticField(const MotionSample& sample) {
    const Vector3d value = toSourceFrame(sample);
    std::lock_guard<std::mutex> lock(dataLock);
    addToMean(magneticFieldMean, magneticFieldCount, value);
    magneticFieldSeen = true;
    watchSample(Magnetometer, sample);
}

// Called with dataLock held. Two clocks are kept apart: arrival is this program's clock and serves
// to detect silence, while repeatingSince is the sample's own time and measures how long a reading
// has stayed the same.
void InternalRawDataSource::watchSample(MotionSensor sensor, const MotionSample& sample) {
    ++deliveries;
    SampleWatch& w = watches[sensor];
    const bool repeated = w.any && sample.x == w.last.x && sample.y == w.last.y && sample.z == w.last.z;
    if (!repeated) w.repeatingSince = sample.time;
    w.repeats = repeated ? w.repeats + 1 : 0;
    w.any = true;
    w.arrival = getSeconds();
    w.last = sample;
}

bool InternalRawDataSource::isLive(MotionSensor sensor, double now) const {
    const SampleWatch& w = watches[sensor];
    if (!w.any || !(now - w.arrival <= kMotionSilenceS[sensor])) return false;
    // Frozen takes both enough repeats and enough sample time, so neither a fast burst of equal
    // readings nor a few slow ones suffice. Sources that are not measured may repeat a value for
    // as long as they like.
    return !measuredSamples || w.repeats < silence::kFrozenRepeats ||
           w.last.time - w.repeatingSince < kFrozenAfterS[sensor];
}

bool InternalRawDataSource::hasMotionSensors() {
    return hasMotion;
}

void InternalRawDataSource::lockAndRead(PointerHolder* context, std::int32_t nowMs) {
    (void)context;
    (void)nowMs;
    // Stays locked on return; the caller must call unlock after its last getter.
    consumerLock.lock();
    double lengthBias = 0.0;
    Vector3d offsets;
    Matrix3x3 mounting;
    const double now = getSeconds();
    bool wasLive[kMotionSensorCount];
    // Keeps the previous verdicts so that the messages below appear only when one changes.
    std::copy(live, live + kMotionSensorCount, wasLive);
    {
        std::lock_guard<std::mutex> lock(dataLock);
        gpsAvailable = workingGpsAvailable;
        gps = workingGps;
        acceleration = accelerationMean;
        // The offsets are added here because the stored mean is free of them; the mounting follows
        // after dataLock is released.
        rotationRate = rotationRateMean + gyroOffsets;
        magneticField = magneticFieldMean;
        rawMagneticField = magneticFieldMean;
        for (MotionSensor sensor : {Gyroscope, Accelerometer, Magnetometer}) live[sensor] = isLive(sensor, now);
        // A sensor that stopped or froze is not available: its last mean is no longer a measurement.
        accelerationAvailable = deviceHasAccelerometer && accelerationSeen && live[Accelerometer];
        rotationRateAvailable = deviceHasGyroscope && rotationRateSeen && live[Gyroscope];
        magneticFieldAvailable = deviceHasMagnetometer && magneticFieldSeen && live[Magnetometer];
        newSample[Gyroscope] = rotationRateCount > 0;
        newSample[Accelerometer] = accelerationCount > 0;
        newSample[Magnetometer] = magneticFieldCount > 0;
        deltaRotation = accumulatedRotation;
        // Taken over and reset under one lock, so each gyro sample counts in exactly one delta.
        accumulatedRotation.identity();
        lengthBias = accelerationLengthBias;
        offsets = magneticOffsets;
        mounting = installation;
        // The means keep their values: the next sample replaces a mean entirely, and a mean without new
        // samples is read again unchanged.
        accelerationCount = 0;
        rotationRateCount = 0;
        magneticFieldCount = 0;
    }
    // A zero vector has no direction to lengthen.
    const double length = acceleration.getLength();
    // Adds the bias along the vector's own direction: (0, 0, 9.7) with a bias of 0.1 becomes (0,
    // 0, 9.8).
    if (length > 0.0) acceleration += acceleration * (lengthBias / length);
    acceleration = Matrix3x3::transform(mounting, acceleration);
    rotationRate = Matrix3x3::transform(mounting, rotationRate);
    magneticField = Matrix3x3::transform(mounting, magneticField + offsets);
    for (MotionSensor sensor : {Gyroscope, Accelerometer, Magnetometer}) {
        if (wasLive[sensor] && !live[sensor]) {
            // Logged after dataLock is released, so writing the message does not hold up the
            // sample handlers.
            logMessage(std::string(kSensorNames[sensor]) + ": no fresh samples, not used until it delivers again.\n");
        } else if (!wasLive[sensor] && live[sensor] && hasLogged[sensor]) {
            logMessage(std::string(kSensorNames[sensor]) + ": delivering again.\n");
        }
        // Set at the first loss, so a sensor that starts up for the first time is not announced as
        // delivering again.
        if (wasLive[sensor] && !live[sensor]) hasLogged[sensor] = true;
    }
    // The two times bracket the delta rotation that getDeltaRotation hands out with them.
    previousReadTime = readTime;
    readTime = now;
    std::lock_guard<std::mutex> lock(dataLock);
    // Needs dataLock again because setRotation replaces this matrix while holding only that lock.
    rotation = Matrix3x3::multiply(rotation, deltaRotation);
}

void InternalRawDataSource::unlock() {
    consumerLock.unlock();
}

bool InternalRawDataSource::isUsable() {
    return true;
}

bool InternalRawDataSource::hasNewSample(MotionSensor sensor) {
    return newSample[sensor];
}

bool InternalRawDataSource::getAcceleration(Vector3d& out) {
    out = acceleration;
    return accelerationAvailable;
}

bool InternalRawDataSource::getGyro(Vector3d& out) {
    out = rotationRate;
    return rotationRateAvailable;
}

bool InternalRawDataSource::getMagneticField(Vector3d& out) {
    out = magneticField;
    return magneticFieldAvailable;
}

bool InternalRawDataSource::getRawMagneticField(Vector3d& out) {
    out = rawMagneticField;
    return magneticFieldAvailable;
}

// Once a location has been accepted the fix stays available; its timeStamp tells how old it is.
bool InternalRawDataSource::getGPS(GPS_Data& out) {
    out = gps;
    return gpsAvailable;
}

bool InternalRawDataSource::getRotation(Matrix3x3& out) {
    std::lock_guard<std::mutex> lock(dataLock);
    out = rotation;
    return rotationRateAvailable;
}

// Reading does not consume the delta; it stays the same until the next lockAndRead.
bool InternalRawDataSource::getDeltaRotation(Matrix3x3& out, double& startTime, double& endTime) {
    out = deltaRotation;
    startTime = previousReadTime;
    endTime = readTime;
    return rotationRateAvailable;
}

std::string InternalRawDataSource::getLastText() {
    return toNarrow(lastText);
}

void InternalRawDataSource::setRotation(PointerHolder* context, const Matrix3x3& value) {
    (void)context;
    std::lock_guard<std::mutex> lock(dataLock);
    rotation = value;
}

// The rate offsets reach the integration with the next gyro sample, but the published mean and the
// length bias only with the next lockAndRead.
void InternalRawDataSource::setGyroOffsets(PointerHolder* context, double x, double y, double z, double lengthBias) {
    (void)context;
    std::lock_guard<std::mutex> lock(dataLock);
    gyroOffsets.set(x, y, z);
    accelerationLengthBias = lengthBias;
}

void InternalRawDataSource::setMagneticOffsets(PointerHolder* context, double x, double y, double z) {
    (void)context;
    std::lock_guard<std::mutex> lock(dataLock);
    magneticOffsets.set(x, y, z);
}

void InternalRawDataSource::setInstallationMatrix(PointerHolder* context, const Matrix3x3& value) {
    (void)context;
    std::lock_guard<std::mutex> lock(dataLock);
    // One copy serves the integration in onRotationRate, the other the vectors published by
    // lockAndRead; they must stay equal for rates and rotation to share a frame.
    integrationInstallation = value;
    installation = value;
}

bool InternalRawDataSource::getExtraVector(PointerHolder* context, Vector3d& out) {
    (void)context;
    {
        std::lock_guard<std::mutex> lock(dataLock);
        out = extraVector;
    }
    return accelerationAvailable;
}

bool InternalRawDataSource::isConnected() {
    return true;
}

std::string InternalRawDataSource::getName() {
    return kSourceName;
}

}  // namespace altivue

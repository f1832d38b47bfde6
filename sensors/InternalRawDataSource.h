#pragma once
// The raw source of the device's own location service and motion sensors. A thread of its own polls the
// platform backends; their samples are folded into working values under the data lock: motion samples into
// running means, gyroscope samples also into one integrated rotation, the latest location into a fix. A
// reader takes a consistent snapshot with lockAndRead, so a reader that polls every millisecond and one that
// polls every second see the same totals.
//
// Frame: the source's x axis is the device's y axis, its y axis the device's negative x axis, its z axis the
// device's z axis. Rotation rate (rad/s) and magnetic field are taken over as (y, -x, z) of the platform's
// values, the acceleration negated, as (-y, x, -z), and converted from g to m/s^2 for the fusion: a device
// lying face up at rest reads (0, 0, 9.81). Negating the one polar vector while keeping the two axial ones
// (rate and field) mirrors the device's right-handed frame through its centre into the left-handed frame of
// the fusion's world (x east, y up, z north). In that frame the reading points towards gravity, (0, -9.81, 0)
// with the y axis up: a device standing on its left edge, whose top then points to the left; its headings
// and turns come out with the world's signs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sensors/DeviceBackends.h"
#include "sensors/IRawSource.h"

namespace altivue {

class InternalRawDataSource : public IRawSource, private IDeviceSampleSink {
public:
    // The platform's backends (or those of an installed factory), polled by the source's own thread.
    explicit InternalRawDataSource(PointerHolder* context);
    // The given backends. startThread false leaves starting the updates, the passes and stopping the updates
    // to the caller (startUpdates, runOnce, stopUpdates), for tests.
    InternalRawDataSource(PointerHolder* context, DeviceBackends backends, bool startThread);
    // Stops and joins the thread, which stops the updates.
    ~InternalRawDataSource() override;
    InternalRawDataSource(const InternalRawDataSource&) = delete;
    InternalRawDataSource& operator=(const InternalRawDataSource&) = delete;

    bool hasMotionSensors() override;
    void lockAndRead(PointerHolder* context, std::int32_t nowMs) override;
    void unlock() override;
    bool isUsable() override;
    bool hasNewSample(MotionSensor sensor) override;
    bool getAcceleration(Vector3d& out) override;
    bool getGyro(Vector3d& out) override;
    bool getMagneticField(Vector3d& out) override;
    bool getRawMagneticField(Vector3d& out) override;
    bool getGPS(GPS_Data& out) override;
    bool getRotation(Matrix3x3& out) override;
    bool getDeltaRotation(Matrix3x3& out, double& startTime, double& endTime) override;
    std::string getLastText() override;
    void setRotation(PointerHolder* context, const Matrix3x3& rotation) override;
    void setGyroOffsets(PointerHolder* context, double x, double y, double z, double accelerationLengthBias) override;
    void setMagneticOffsets(PointerHolder* context, double x, double y, double z) override;
    void setInstallationMatrix(PointerHolder* context, const Matrix3x3& installation) override;
    bool getExtraVector(PointerHolder* context, Vector3d& out) override;
    bool isConnected() override;
    std::string getName() override;

    // Starts the location and motion updates and records which motion sensors the device has.
    void startUpdates();
    // One pass of the source's thread: delivers what the backends received since the previous pass.
    void runOnce();
    // Stops the updates; samples that arrive later are dropped.
    void stopUpdates();

    // Without motion sensors, waits up to maxMs for a location (or the stop); with them, returns at once.
    void waitForDelivery(std::int32_t maxMs) override;
    // Milliseconds between two passes of the source's thread: one with motion sensors, longer for the location
    // service alone, longest while nothing is reachable.
    std::int32_t passPauseMs();

    // Whether the location service (gpsd) is reachable; while it is not, the source keeps its last fix.
    bool isLocationServiceAvailable() const { return locationServiceAvailable.load(); }

private:
    void run();
    void watchLocationService();
    void onLocations(const DeviceLocation* locations, int count) override;
    void onRotationRate(const MotionSample& sample) override;
    void onAcceleration(const MotionSample& sample) override;
    void onMagneticField(const MotionSample& sample) override;
    // Under the data lock: notes a sample's arrival and whether it repeats the one before exactly.
    void watchSample(MotionSensor sensor, const MotionSample& sample);
    // Under the data lock: the sensor delivered lately and, if measured, is not stuck on one reading.
    bool isLive(MotionSensor sensor, double now) const;

    DeviceBackends backends;  // used by the source's thread only (or by the caller without a thread)
    bool updatesRunning = false;
    bool locationServiceReported = false;  // the loss of the service has been logged
    std::atomic<bool> locationServiceAvailable{false};

    // Consumer side: written by the one reader that holds the consumer lock.
    bool hasMotion;
    std::mutex consumerLock;
    Vector3d acceleration;
    bool accelerationAvailable = false;
    Vector3d rotationRate;
    bool rotationRateAvailable = false;
    Vector3d magneticField;
    bool magneticFieldAvailable = false;
    Vector3d rawMagneticField;
    std::wstring lastText;
    GPS_Data gps;
    bool gpsAvailable = false;
    Matrix3x3 deltaRotation;
    bool newSample[kMotionSensorCount] = {false, false, false};
    bool live[kMotionSensorCount] = {false, false, false};
    bool hasLogged[kMotionSensorCount] = {false, false, false};  // a loss was logged, so the return is
    double previousReadTime = 0.0;
    double readTime = 0.0;
    std::thread thread;

    // Writer side, and what the setters change while another thread reads: guarded by dataLock.
    Matrix3x3 rotation;
    double accelerationLengthBias = 0.0;
    Vector3d magneticOffsets;
    Matrix3x3 installation;
    bool hasGyroSample = false;
    double lastGyroSampleTime = 0.0;
    std::mutex dataLock;
    std::condition_variable woken;     // a delivery or the stop, under dataLock
    std::uint64_t deliveries = 0;      // samples and locations taken from the backends
    std::uint64_t deliveriesSeen = 0;  // by the last waitForDelivery
    bool stopRequested = false;
    Vector3d gyroOffsets;
    Matrix3x3 integrationInstallation;
    GPS_Data workingGps;
    bool workingGpsAvailable = false;  // no fix until the location service delivered one
    // Nothing is known until the updates have started and a sensor has delivered: a sensor counts as
    // available once it is present and its first sample has arrived.
    Vector3d accelerationMean;
    bool deviceHasAccelerometer = false;
    bool accelerationSeen = false;
    Vector3d rotationRateMean;
    bool deviceHasGyroscope = false;
    bool rotationRateSeen = false;
    Vector3d magneticFieldMean;
    bool deviceHasMagnetometer = false;
    bool magneticFieldSeen = false;
    Vector3d extraVector;
    std::uint32_t accelerationCount = 0;
    std::uint32_t rotationRateCount = 0;
    std::uint32_t magneticFieldCount = 0;
    Matrix3x3 accumulatedRotation;
    // Per sensor: when its last sample arrived (program clock), that sample, and the sample time since which
    // the sensor has repeated it exactly, and how many times.
    struct SampleWatch {
        bool any = false;
        double arrival = 0.0;
        MotionSample last;
        double repeatingSince = 0.0;
        int repeats = 0;
    };
    SampleWatch watches[kMotionSensorCount];
    bool measuredSamples = false;
};

}  // namespace altivue

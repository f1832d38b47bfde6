#pragma once
// A device that delivers raw motion and satellite data to the fusion worker. A reader brackets its getters
// with lockAndRead and unlock: lockAndRead takes the source's consumer lock and brings a snapshot up to date,
// the getters read that snapshot, unlock releases the lock. Every getter reports whether its value is
// available and writes the out-value in either case unless it says otherwise.

#include <cstdint>
#include <string>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "sensors/GPSData.h"
#include "sensors/Plausibility.h"
#include "sensors/SensorContext.h"

namespace altivue {

enum MotionSensor : int { Gyroscope = 0, Accelerometer = 1, Magnetometer = 2, kMotionSensorCount = 3 };

// A motion sensor that has delivered nothing for this long (seconds) has stopped: what it said last is no longer
// true.
inline constexpr double kMotionSilenceS[kMotionSensorCount] = {
    silence::kGyroscopeStoppedS, silence::kAccelerometerStoppedS, silence::kMagnetometerStoppedS};

class IRawSource {
public:
    // The source delivers acceleration and rotation rate; the fusion takes the first such source for motion.
    virtual bool hasMotionSensors() = 0;
    // Takes the consumer lock (held until unlock) and updates the snapshot. nowMs is the caller's
    // getMilliseconds; no source uses the context.
    virtual void lockAndRead(PointerHolder* context, std::int32_t nowMs) = 0;
    virtual void unlock() = 0;
    virtual bool isUsable() = 0;
    // Mean acceleration since the previous read, m/s^2; at rest it points towards gravity in the fusion's frame.
    virtual bool getAcceleration(Vector3d& out) = 0;
    // Mean rotation rate, rad/s, gyro offsets applied.
    virtual bool getGyro(Vector3d& out) = 0;
    // Magnetic field with offsets and installation applied.
    virtual bool getMagneticField(Vector3d& out) = 0;
    // Magnetic field without offsets or installation (the magnetometer calibration fits these).
    virtual bool getRawMagneticField(Vector3d& out) = 0;
    // Copies every data field of the latest fix.
    virtual bool getGPS(GPS_Data& out) = 0;
    // The rotation integrated from the gyroscope.
    virtual bool getRotation(Matrix3x3& out) = 0;
    virtual bool getPressure(double& out) {
        (void)out;
        return false;
    }
    virtual bool getTemperature(double& out) {
        (void)out;
        return false;
    }
    // A sample of the sensor arrived between the previous read and this one; a source that cannot tell says yes.
    virtual bool hasNewSample(MotionSensor sensor) {
        (void)sensor;
        return true;
    }
    virtual bool getSamplePeriod(double& out) {
        (void)out;
        return false;
    }
    // The rotation integrated between the previous read and this one, and that interval in seconds of the
    // source's clock.
    virtual bool getDeltaRotation(Matrix3x3& out, double& startTime, double& endTime) = 0;
    // Between two passes of a reader that has nothing to do until the source delivers: waits up to maxMs for a
    // delivery newer than the previous wait's. A source that cannot tell returns at once.
    virtual void waitForDelivery(std::int32_t maxMs) { (void)maxMs; }
    // The last raw text the source received.
    virtual std::string getLastText() = 0;
    virtual void setRotation(PointerHolder* context, const Matrix3x3& rotation) = 0;
    // Gyro offsets in rad/s, added to every rate; the bias in m/s^2 lengthens the acceleration.
    virtual void setGyroOffsets(PointerHolder* context, double x, double y, double z,
                                double accelerationLengthBias) = 0;
    // Added to the magnetic field (the fusion passes the negated centre of its sphere fit).
    virtual void setMagneticOffsets(PointerHolder* context, double x, double y, double z) = 0;
    // The mounting rotation applied to the published vectors and to the gyro integration.
    virtual void setInstallationMatrix(PointerHolder* context, const Matrix3x3& installation) = 0;
    virtual bool getExtraVector(PointerHolder* context, Vector3d& out) = 0;
    // The source's device is connected and delivering.
    virtual bool isConnected() = 0;
    virtual std::string getName() = 0;
    virtual ~IRawSource() = default;
};

}  // namespace altivue

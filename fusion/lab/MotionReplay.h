#pragma once
// Replay of recorded motion through the real fusion engine: a recording is a CSV file (plain or gzip) with a
// header naming its columns and one row per motion sample:
//   t (s); p, q, r body rates (rad/s); fx, fy, fz specific force as an accelerometer reads it (m/s^2, level
//   flight about (0, 0, -9.81)); optional mx, my, mz magnetic field (microtesla); optional fix columns gps_t
//   (s, set on the rows where a new fix arrives), lat, lon (deg), alt (m), gs (m/s), track (deg true);
//   optional truth roll, pitch, heading (deg, right wing down, nose up and clockwise from north positive).
// Body axes are x forward, y right, z down.
//
// The device is a tablet standing upright in front of the pilot, its screen towards the pilot: the screen's
// x axis points to the aircraft's right, its y axis (the top of the screen) up and its z axis (out of the
// screen) aft. A body vector (x, y, z) is therefore the device vector (y, -z, -x); the accelerometer reports
// the negated specific force in g. The engine's installation offsets are those of that mounting (roll -90
// degrees), so that its device frame is x right, y up, z forward.
//
// The replay runs the device's raw source (InternalRawDataSource) on replayed platform samples and the engine
// with its worker inline, one worker pass per row, on a manual clock set to the row's time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/FusionSettings.h"
#include "fusion/worker/LevelReasons.h"
#include "sensors/DeviceBackends.h"

namespace altivue {

class InternalRawDataSource;
class InternalSensorFusion;

struct MotionRow {
    double t = 0.0;
    bool hasRate = true;
    Vector3d rate;  // body rad/s
    bool hasSpecificForce = true;
    Vector3d specificForce;  // body m/s^2
    bool hasField = false;
    Vector3d field;  // body microtesla
    bool hasFix = false;
    double fixTime = 0.0;
    double receiverClockOffset = 0.0;  // s: the receiver's clock less the recording's (a time set, midnight)
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double groundSpeed = 0.0;  // m/s
    double track = 0.0;        // deg
    bool hasTruth = false;
    double roll = 0.0;
    double pitch = 0.0;
    double heading = 0.0;
};

// Reads a recording; false with a reason when the file cannot be read or lacks t, p, q, r, fx, fy or fz.
// Rows whose required values are not numbers are skipped and counted.
bool readMotionRecording(const std::string& path, std::vector<MotionRow>& rows, std::string& error,
                         std::size_t* skipped = nullptr);

// Body axes (x forward, y right, z down) to the upright tablet's platform axes (x right, y up, z aft).
Vector3d bodyToPlatform(const Vector3d& body);
// Roll, pitch and heading in degrees (aviation convention) of a device-to-world attitude of the fusion frame.
void attitudeAngles(const Matrix3x3& attitude, double& roll, double& pitch, double& heading);

// What the engine published after one row.
struct ReplayOutput {
    double t = 0.0;
    double roll = 0.0;
    double pitch = 0.0;
    double heading = 0.0;          // the heading output
    bool headingIsTrack = false;   // the heading output is marked as the ground track
    double attitudeHeading = 0.0;  // the heading of the attitude output
    double turnRate = 0.0;         // deg/s
    int attitudeLevel = 2;
    int headingLevel = 2;
    int turnRateLevel = 2;
    LevelReasons why;  // why each was below GOOD
};

class MotionReplayer {
public:
    // The installation offsets (pitch, yaw, roll in degrees) of the upright tablet.
    static constexpr double kUprightRoll = -90.0;

    // measured: the samples are taken as a physical sensor's (one reading repeated exactly is a frozen driver);
    // a clean recording may repeat readings.
    explicit MotionReplayer(const FusionSettings& settings = FusionSettings(), double startTime = 0.0,
                            bool measured = false);
    ~MotionReplayer();
    MotionReplayer(const MotionReplayer&) = delete;
    MotionReplayer& operator=(const MotionReplayer&) = delete;

    // What one worker pass took: its thread's CPU time and the wall time from its start to its end, which
    // also holds the time the thread waited for a core (seconds).
    struct PassTimes {
        double cpu = 0, wall = 0;
    };
    // Sets the clock to the row's time, hands its samples to the raw source, runs one worker pass and
    // publishes. pass, when given, receives the times of the worker pass alone.
    ReplayOutput step(const MotionRow& row, PassTimes* pass = nullptr);
    InternalSensorFusion& getEngine() { return *engine_; }

    struct Backend;

private:
    ManualClock clock_;
    ScopedManualClock scopedClock_;
    std::unique_ptr<Backend> backend_;  // outlives the engine, whose raw source polls it
    InternalRawDataSource* source_ = nullptr;
    std::unique_ptr<InternalSensorFusion> engine_;
};

}  // namespace altivue

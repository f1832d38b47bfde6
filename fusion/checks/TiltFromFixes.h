#pragma once
// The attitude's tilt error measured without the gyroscope: between two fixes, the mean specific force the
// accelerometer read, turned into the world by the attitude, must equal gravity less the change of the fixes'
// velocity over the same span. A horizontal mismatch is a tilt of the attitude (or, along the acceleration of a
// turn, an error of its heading, which the measurement's spread allows for). World frame: x east, y up, z north.

#include <deque>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

// The heading's error as the measurement allows for it (rad): a settled heading's, and one that has not
// settled yet (at a start, after the gyroscope was away), which may be anything.
constexpr double kTiltHeadingSigma = 3.0 / kDegreesPerRadian;
constexpr double kTiltUnsettledHeadingSigma = 180.0 / kDegreesPerRadian;

// One measurement: the attitude's tilt error as a world rotation vector (the turn from the true attitude to
// the estimate; no vertical part), its covariance about the horizontal axes (rad^2), the error that a heading
// error of one radian adds to it (a turn's acceleration turned with the heading reads as a tilt), and the
// heading's own error (rad).
struct TiltMeasurement {
    bool valid = false;
    Vector3d error{0.0, 0.0, 0.0};
    double varianceEast = 0.0;   // of error.X
    double varianceNorth = 0.0;  // of error.Z
    double covariance = 0.0;     // of error.X with error.Z
    Vector3d headingSpread{0.0, 0.0, 0.0};
    double headingSigma = kTiltHeadingSigma;

    // The variance of the error's part along a world axis (its horizontal part counts), rad^2.
    double varianceAbout(const Vector3d& axis) const;
    // The largest variance about any horizontal axis.
    double largestVariance() const;
    // The error's standard deviation (rad) about its worst axis, the heading's included.
    double sigma() const;
};

class TiltFromFixes {
public:
    TiltFromFixes();
    // A motion pass at time now (s): the attitude (device to world) and the accelerometer's reading (device
    // frame, gravity-like: (0, -9.81, 0) level at rest), or no reading.
    void addPass(const Matrix3x3& attitude, const Vector3d& reading, bool hasReading, double now);
    // A new fix: its own time (s), the ground speed (m/s) and the track (deg, true), at the worker's time now.
    // Returns the measurement over the span since the previous fix, when both fixes and every pass of the span
    // (at the fixes' own times) were usable.
    TiltMeasurement addFix(double fixTime, double speed, double track, double now);
    // Forgets the span: the next fix only starts one.
    void restart();

    // The fixes' velocity noise measured so far (m/s, one sigma) along and across the track, from the scatter of
    // successive spans' mismatches; at first, and never below, the noise the measurement assumes of any receiver.
    double alongTrackNoise() const;
    double acrossTrackNoise() const;
    // Whether the fixes are too noisy for the attitude and heading to meet their accuracy: they are then not GOOD.
    bool tooNoisy() const;

private:
    // The span a measurement takes at least (s), longer for noisier fixes.
    double shortestSpan() const;
    // The readings' integral between two times (s) of the passes; false where the history has a gap or ends.
    bool integralOver(double from, double to, Vector3d& sum) const;
    // Takes the difference (m/s, east and north) of two successive spans' mismatches into the noise.
    void learnNoise(double east, double north, const Vector3d& along);

    // The world-frame reading integrated over the passes (m/s) since the last gap, and its recent values.
    struct Integral {
        double time;
        Vector3d value;
    };
    Vector3d integral_{0.0, 0.0, 0.0};
    std::deque<Integral> history_;
    double lastPass_ = -1.0;
    bool hasFix_ = false;
    double fixTime_ = 0.0;
    double fixAge_ = 0.0;  // the least delay of the fixes (s, the passes' clock less the fixes')
    Vector3d velocity_{0.0, 0.0, 0.0};
    // The previous span's mismatch (m/s, east and north), when it ended at the fix this span began at.
    double lastEast_ = 0.0;
    double lastNorth_ = 0.0;
    bool hasLast_ = false;
    // Velocity noise variances (m^2/s^2) along and across the track.
    double alongVariance_;
    double crossVariance_;
    int noiseSamples_ = 0;
};

}  // namespace altivue

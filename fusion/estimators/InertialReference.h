#pragma once
// An attitude of its own, against which the published one is judged: a small error-state Kalman filter that
// carries attitude and velocity with the gyroscope and accelerometer and corrects them, with the biases of both
// sensors, by the fixes' velocity at the fix's own time. A body-frame accelerometer bias looks like a tilt in
// straight flight; once the body has turned against the earth (a turn, a change of the force) the two part, and
// the covariance says so. Every fix passes an innovation test first; fixes that keep failing it mark the
// reference as inconsistent until it knows its tilt again and the published attitude agrees with it.
// World frame: x east, y up, z north. Belongs to the fusion worker's thread; no allocation per pass.

#include <array>

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

class InertialReference {
public:
    static constexpr int kStates = 12;  // velocity error, attitude error (world), gyro bias, accelerometer bias
    using Covariance = std::array<std::array<double, kStates>, kStates>;

    InertialReference();

    // A motion pass at time now (s): the published attitude (device to world; where the reference starts, and
    // what it judges), the
    // gyroscope's turn since the previous pass (device frame: attitude := attitude * delta) and the
    // accelerometer's reading (device frame, gravity-like: (0, -9.81, 0) level at rest); usable: both sensors
    // delivered.
    void addPass(const Matrix3x3& attitude, const Matrix3x3& delta, const Vector3d& reading, bool usable, double now);
    // A good fix in motion: its own time (s), its ground velocity (m/s east, north), its climb (m/s; not
    // finite: none), at the worker's time now. The reference starts only from a published attitude that agrees
    // with its references in tilt and heading (startable).
    void addFix(double fixTime, double east, double north, double climb, double now, bool startable = true);
    // Forgets everything: the next fix starts the reference afresh from the published attitude.
    void restart();

    bool running() const { return running_; }
    const Matrix3x3& attitude() const { return attitude_; }
    const Vector3d& velocity() const { return velocity_; }
    // The accelerometer's bias (m/s^2, device frame) and its standard deviation per axis.
    const Vector3d& accelerometerBias() const { return accelBias_; }
    Vector3d accelerometerBiasSigma() const;
    // The standard deviation of the reference's tilt (degrees, the larger horizontal axis).
    double tiltSigmaDeg() const;
    // The angle (degrees) between the vertical of the attitude and the reference's.
    double tiltGapDeg(const Matrix3x3& attitude) const;
    // The newest fix failed the innovation test.
    bool rejected() const { return rejected_; }
    // The accelerometer's bias, known well, moved further within half a minute than a sound sensor's does.
    bool biasDrifting() const { return driftingUntil_ > lastFix_; }
    // Whether the published attitude is doubted: the fixes keep failing the innovation test, or did and the
    // reference does not yet know its tilt again, or the reference knows its tilt and the published attitude is
    // off it, or the bias drifts.
    bool doubts() const;
    // The measurement noise learned from the innovations (m/s, horizontal).
    double fixSigma() const;
    const Covariance& covariance() const { return p_; }

private:
    void start(const Matrix3x3& attitude, double east, double north, double climb);
    // Whether the newest published attitude is off the reference's tilt, where that is known.
    void judgePublished();
    void propagateCovariance(double dt);
    // One scalar measurement of the velocity's component (0 east, 1 up, 2 north) with variance r.
    void update(int component, double innovation, double r);
    void inject();
    Vector3d velocityAt(double time) const;

    bool running_ = false;
    bool joined_ = false;
    double lastPass_ = -1.0;
    Matrix3x3 attitude_;
    Vector3d velocity_{0.0, 0.0, 0.0};
    Vector3d gyroBias_{0.0, 0.0, 0.0};   // rad/s, device frame
    Vector3d accelBias_{0.0, 0.0, 0.0};  // m/s^2, device frame
    Vector3d force_{0.0, -9.81, 0.0};    // the newest reading less the bias, turned into the world
    Covariance p_{};
    std::array<double, kStates> error_{};
    double pending_ = 0.0;  // s of passes not yet in the covariance
    // Vectors at times, the newest N.
    template <int N>
    class Samples {
    public:
        struct Sample {
            double time;
            Vector3d value;
        };
        int size() const { return count_; }
        void clear() { count_ = 0; }
        void push(double time, const Vector3d& value) {
            newest_ = (newest_ + 1) % N;
            samples_[static_cast<std::size_t>(newest_)] = {time, value};
            count_ = count_ < N ? count_ + 1 : N;
        }
        // The n-th newest (0: the newest), n below size().
        Sample& back(int n) { return samples_[static_cast<std::size_t>((newest_ - n + N) % N)]; }
        const Sample& back(int n) const { return samples_[static_cast<std::size_t>((newest_ - n + N) % N)]; }

    private:
        std::array<Sample, N> samples_{};
        int count_ = 0;
        int newest_ = 0;
    };
    // The velocity at the passes, for a fix's own time.
    Samples<256> history_;
    // The fixes' least delay (s) and the receiver's velocity noise learned from the innovations.
    double fixAge_ = 0.0;
    bool hasAge_ = false;
    double lastFix_ = -1.0;
    double fixVariance_;
    int fixSamples_ = 0;
    // The innovation test.
    bool rejected_ = false;
    int rejectRuns_ = 0;
    bool inconsistent_ = false;
    bool off_ = false;     // the published attitude off the known tilt in the newest pass
    Matrix3x3 published_;  // the newest pass's published attitude
    // The accelerometer's bias every few seconds, while known, to see it drift.
    Samples<8> biases_;
    double driftingUntil_ = -1.0;
    void watchBias(double now);
};

}  // namespace altivue

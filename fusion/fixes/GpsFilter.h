#pragma once
// The plausibility filter of satellite fixes: a chain of tests that refuses fixes whose implied acceleration
// does not match what the accelerometer measured over the same time, so that a jumping position cannot turn
// the attitude references over. Used on the fusion worker's thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DerivativeFilter.h"
#include "core/Vector.h"
#include "core/VectorHistory.h"
#include "sensors/GPSData.h"

namespace altivue {

class IGPS_Subfilter {
public:
    // States of a test, lowest wins.
    enum State : int { Bad = 0, Doubtful = 1, Good = 2 };

    // time in seconds; true when the fix passes.
    virtual bool check(const GPS_Data& fix, double time) = 0;
    virtual void reset() = 0;
    virtual ~IGPS_Subfilter() = default;
    virtual int getState() const = 0;
};

class GpsFilter {
public:
    // Verdicts of filter.
    enum Verdict : int { Accepted = 0, SameTimeStamp = 1, Refused = 2 };
    // A failing fix is refused only within this time after the last acceptance; later the chain restarts.
    static constexpr std::uint32_t kRefuseWindowMs = 5000;

    GpsFilter() = default;
    GpsFilter(const GpsFilter&) = delete;
    GpsFilter& operator=(const GpsFilter&) = delete;

    void addSubfilter(std::unique_ptr<IGPS_Subfilter> subfilter);
    // Forgets the last fix and the times, and resets every test (a new source of fixes).
    void reset();
    // A Verdict; time in seconds of the program clock.
    int filter(const GPS_Data& fix, double time);
    // The lowest state of the tests; Good without any.
    int getQuality() const;
    // The last accepted fix (a default record before the first).
    const GPS_Data& getLastFix() const { return lastFix_; }

private:
    bool hasLastFix_ = false;
    GPS_Data lastFix_;
    std::uint32_t acceptedMs_ = 0;
    std::int32_t refusedTimeStamp_ = 0;
    std::vector<std::unique_ptr<IGPS_Subfilter>> subfilters_;
};

// Compares the acceleration implied by the last three fixes with the mean measured acceleration between them.
class Extended_Acceleration_Subfilter : public IGPS_Subfilter {
public:
    // allowedDifference: m/s^2 at one second between fixes (MaxAcc x 9.81).
    explicit Extended_Acceleration_Subfilter(double allowedDifference);

    bool check(const GPS_Data& fix, double time) override;
    // Forgets the stored fixes and direction; state, filter and history stay.
    void reset() override;
    int getState() const override { return state_; }
    // The raw accelerometer vector of the pass (m/s^2, pointing towards gravity at rest).
    void addAcceleration(const Vector3d& acceleration, double time);

private:
    struct StoredFix {
        bool present = false;
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;
        double time = 0.0;
    };

    bool refuse();

    double allowed_;
    int state_ = Good;
    StoredFix newest_;
    StoredFix previous_;
    bool hasDirection_ = false;
    Vector3d direction_;
    double directionTime_ = 0.0;
    double previousCall_ = 0.0;
    VectorDerivativeFilter gpsAcceleration_;
    VectorHistory measured_;
};

}  // namespace altivue

#pragma once
// The wind from satellite fixes and the gyro's heading: the aircraft flies along its nose, so its velocity
// through the air, the ground velocity less the wind, points where the nose points. Over a window of fixes
// the steady wind W and the offset d of the gyro's heading are fitted by least squares to
//   (v_east - W_east) cos(h + d) - (v_north - W_north) sin(h + d) = 0
// for each fix's ground velocity v and the heading h of the gyro orientation at that fix. The fit needs the
// heading to have varied (turns); until then, and when the fit fails, the last wind holds (none at first).
// Belongs to the fusion worker's thread.

#include <deque>

namespace altivue {

class WindEstimator {
public:
    // A fix's ground velocity (m/s east, north) with the gyro orientation's heading (degrees) at its time.
    void addFix(double east, double north, double headingDegrees, double time);
    // Forgets the fixes (a gap in the fixes or slow flight); the last wind holds.
    void clearFixes() { fixes_.clear(); }
    bool hasWind() const { return hasWind_; }
    double getWindEast() const { return windEast_; }
    double getWindNorth() const { return windNorth_; }
    // The heading (degrees) and airspeed (m/s) of a ground velocity with the wind; false without a wind.
    bool airVelocity(double east, double north, double& headingDegrees, double& airspeed) const;

    static constexpr double kWindow = 300.0;   // s of fixes in the fit
    static constexpr double kMinSpeed = 15.0;  // m/s: slower fixes are not taken

private:
    void fit();

    struct Fix {
        double east, north, heading, time;  // heading in radians
    };
    std::deque<Fix> fixes_;
    bool hasWind_ = false;
    double windEast_ = 0.0;
    double windNorth_ = 0.0;
};

}  // namespace altivue

#pragma once
// The wind from satellite fixes and the gyro's heading: the aircraft flies along its nose, so its velocity
// through the air, the ground velocity less the wind, points where the nose points. Over a window of fixes
// the steady wind W and the offset d of the gyro's heading are fitted by least squares to
//   (v_east - W_east) cos(h + d) - (v_north - W_north) sin(h + d) = 0
// for each fix's ground velocity v and the heading h of the gyro orientation at that fix. The fit needs the
// heading to have varied (turns); until then, and when the fit fails, the last wind holds (none at first).
// Before that fit has given a wind, a turn alone gives one: at a steady airspeed the ground velocities of a
// turn lie on a circle of the airspeed's radius about the wind, whatever the bank (the magnetic heading is
// left out where a tilt error would turn it).
// Belongs to the fusion worker's thread.

#include <deque>

namespace altivue {

class WindEstimator {
public:
    // A fix's ground velocity (m/s east, north) with the gyro orientation's heading (degrees) at its time.
    void addFix(double east, double north, double headingDegrees, double time);
    // A fix's ground velocity (m/s east, north) in any attitude, for the circle of a turn.
    void addGroundVelocity(double east, double north, double time);
    // Forgets the fixes (a gap in the fixes or slow flight); the last wind holds.
    void clearFixes() {
        fixes_.clear();
        velocities_.clear();
    }
    // Forgets the fixes with headings (the headings may have been wrong); the circle's velocities stay.
    void clearHeadingFixes() { fixes_.clear(); }
    bool hasWind() const { return hasWind_; }
    double getWindEast() const { return windEast_; }
    double getWindNorth() const { return windNorth_; }
    // The heading (degrees) and airspeed (m/s) of a ground velocity with the wind; false without a wind.
    bool airVelocity(double east, double north, double& headingDegrees, double& airspeed) const;

    static constexpr double kWindow = 300.0;       // s of fixes in the fit
    static constexpr double kMinSpeed = 15.0;      // m/s: slower fixes are not taken
    static constexpr double kCircleWindow = 90.0;  // s of ground velocities in the circle

private:
    void fit();
    void fitCircle();

    struct Fix {
        double east, north, heading, time;  // heading in radians
    };
    std::deque<Fix> fixes_;
    struct Velocity {
        double east, north, time;
    };
    std::deque<Velocity> velocities_;
    bool hasWind_ = false;
    bool fittedOnHeadings_ = false;  // the wind comes from the headings' fit, which the circle no longer replaces
    double windEast_ = 0.0;
    double windNorth_ = 0.0;
};

}  // namespace altivue

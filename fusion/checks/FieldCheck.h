#pragma once
// The magnetometer's check: the calibrated field's strength and dip are learned after a start or a new
// hard-iron fit and compared with every reading afterwards. Iron near the device changes them; a field off them
// beyond their measured scatter is not trusted. A disturbance that is fixed to the device (a magnet in a bag,
// a hard iron the calibration does not know) hides on some headings, where it lies across the magnetic
// meridian and moves strength and dip by little, and shows on the others: once seen, the field is trusted
// again only when it has agreed for a while either where it was last seen off or through a turn of a quarter
// circle. The field's direction in turn checks the orientation that turns it into the world (doubtsAttitude).
// Belongs to the fusion worker's thread.

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

class FieldCheck {
public:
    // The calibrated field (device frame, uT) and the orientation (device to world) of a pass with a new
    // reading. centreChanged: the hard-iron calibration took a new fit (the field is learned anew).
    // steersHeading: the orientation's heading follows the field (no track steers it); a field that turns
    // away from it faster than it follows is off too (iron across the meridian hides from strength and dip).
    // settled: the orientation's tilt agrees with its references; the field is learned only from readings while
    // it does.
    void add(const Vector3d& field, const Matrix3x3& orientation, bool centreChanged, bool steersHeading, double now,
             bool settled = true);

    // Whether the field may be believed now.
    bool trusted() const { return trusted_; }
    // Whether the field went from trusted to not trusted with the newest reading: what was taken from it
    // shortly before may be wrong too.
    bool lost() const { return lost_; }
    // The learned strength (uT) and dip (degrees, positive with the field pointing down).
    double strength() const { return strength_; }
    double dip() const { return dip_; }
    // The attitude against the field's whole direction, fast enough for a gyroscope gone wrong: the trusted field
    // turned into the world by the orientation, over a tenth of a second, against its dip's mean over the last 20 s
    // or so and its direction's over the last few seconds. A tilt error turns it by most of its own size whatever
    // its axis (across the meridian it moves the dip, along it the direction about the vertical, by the tangent of
    // the dip), while the field's strength stays; a heading error moves only the direction about the vertical.
    // Whether the field has left them by more than their own scatter (learned in turns and climbs as in straight
    // flight) within the last second. Iron near the device turns the field too: then neither is believed. And
    // while the dip is off its learned value beyond its scatter with the strength as learned: a tilt that came
    // too slowly for the fast check (an accelerometer's bias growing) moves the dip alone.
    bool doubtsAttitude(double now) const { return now < attitudeDoubtedUntil_ || dipOff_; }

private:
    void learn(double strength, double dip, double now);
    // The fast check of the attitude against the field's direction (unit field in the world).
    void checkAttitude(const Vector3d& unit, double dt, double now);
    static double fastBound(double square);

    double strength_ = 0.0, dip_ = 0.0;
    double learnedFrom_ = -1.0;  // s; below 0: nothing learned yet
    int samples_ = 0;
    double residualStrength_ = 0.0, residualDip_ = 0.0;  // smoothed over a second
    double strengthVariance_ = 0.0, dipVariance_ = 0.0;  // of the smoothed residuals that agreed
    // The field's direction about the vertical in the world (rad): its slow mean while it steers the heading,
    // the smoothed residual against that and the residual's scatter.
    double direction_ = 0.0;
    bool hasDirection_ = false;
    double residualDirection_ = 0.0;
    double directionVariance_ = 0.0;
    double last_ = -1.0;
    bool trusted_ = true;
    bool lost_ = false;
    bool dipOff_ = false;  // the dip off its bound while the strength is within its own
    // Since the field was last off: when it agreed again, the least and the most yaw while it agreed (rad,
    // about the world's vertical), whether it agreed at the yaw where it was furthest off, and how far.
    double agreesSince_ = -1.0;
    double yaw_ = 0.0;  // accumulated from the orientations, unwrapped
    double yawLeast_ = 0.0, yawMost_ = 0.0;
    double yawWhereOff_ = 0.0;
    double mostOff_ = 0.0;  // squared residual over its bound
    bool agreedWhereOff_ = false;
    bool hasOrientation_ = false;
    Matrix3x3 lastOrientation_;
    // The fast check: the unit field in the world smoothed over a tenth of a second, its direction's slow mean
    // about the vertical (rad) and its dip's (degrees), the mean squares of the angle from there in two parts
    // (degrees: along the dip and across it) and how long they were taught (s).
    Vector3d fastField_;
    bool hasFastField_ = false;
    double fastDirection_ = 0.0;
    double fastDip_ = 0.0;
    double fastDipSquare_ = 0.0, fastAcrossSquare_ = 0.0;
    double fastTaught_ = 0.0;  // s the squares were taught
    double attitudeDoubtedUntil_ = -1.0;
};

}  // namespace altivue

#pragma once
// The heading against the magnetometer, which does not steer it: the field's direction about the vertical, turned
// into the world by the published attitude, stands still while the heading is right and turns by the heading's
// error when it is not. Its mean over minutes is the declination (and what the calibration leaves), which no
// model gives here, so the check sees how far the direction wanders from its own mean, not a lasting offset: a
// wrong wind that shows as the aircraft turns, a gust's crab, the track followed while the nose points
// elsewhere. A tilt error turns the direction too (by the tangent of the dip), so it doubts the heading of a
// tilted attitude as well. Belongs to the fusion worker's thread.

namespace altivue {

class HeadingCheck {
public:
    // A difference (degrees, clockwise) at time now and the heading then (degrees), with usable false where there
    // is none (no trusted reading, a field too steep to point).
    void add(double differenceDeg, double headingDeg, bool usable, double now);
    // The mean is learned again (a new calibration, the reference's meaning changed, the gyroscope was away).
    void restart();

    // Whether the check has learned the mean (over a while and most of a half turn: a wrong wind turns the heading
    // one way on one heading and the other way on the opposite one, which a mean on one heading takes for the
    // offset) and is fed now.
    bool runs(double now) const;
    // Whether it has learned the mean over a while (turned or not) and is fed now: its disagreement shows how far
    // the difference has moved since, not where it stands.
    bool learned(double now) const;
    // The field's direction less its mean (degrees, smoothed over a few seconds): the heading's error beyond its
    // lasting part.
    double disagreement() const { return disagreement_; }
    // The disagreement's RMS over the last half minute (degrees).
    double scatter() const;
    // The heading's error bound (degrees): the disagreement now or its RMS, whichever is larger.
    double bound() const;

private:
    double mean_ = 0.0;          // degrees
    double disagreement_ = 0.0;  // degrees, smoothed
    double square_ = 0.0;        // mean square of the disagreement, degrees^2
    double scatterFor_ = 0.0;    // s over which square_ was taken
    bool scatterFromTurn_ = false;
    double learnedFor_ = 0.0;   // s of usable readings since a start or restart
    double smoothedFor_ = 0.0;  // s of usable readings since the last gap
    double last_ = -1.0;        // s of the last usable reading; below 0: none
    bool started_ = false;
    double heading_ = 0.0;  // degrees, unwrapped since the start
    double headingLeast_ = 0.0, headingMost_ = 0.0;
};

}  // namespace altivue

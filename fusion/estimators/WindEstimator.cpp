#include "fusion/estimators/WindEstimator.h"

#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// The smallest spread of the headings in the window (the smaller eigenvalue of the covariance of their unit
// vectors; 0.5 for headings all round).
constexpr double kMinSpread = 0.05;
constexpr int kIterations = 4;
constexpr int kMinFixes = 60;
// The largest RMS of the air velocity across the nose that a fitted wind may leave (m/s).
constexpr double kMaxResidual = 6.0;
// The largest standard error of each wind component that the fit's scatter and spread allow (m/s).
constexpr double kMaxWindError = 0.7;
// A fitted wind faster than this is no wind (m/s).
constexpr double kMaxWind = 60.0;
// The circle of a turn: at least this many velocities, whose directions have turned so far that the length of
// their mean unit vector is at most kMaxResultant (0.74 for a uniform arc of 150 degrees), and that lie this
// close (RMS, m/s) to the fitted circle.
constexpr int kMinCircleFixes = 20;
constexpr double kMaxResultant = 0.74;
constexpr double kMaxCircleResidual = 1.0;

// Solves the symmetric 3x3 system a x = b by Cramer's rule; false when it is singular.
bool solve3(const double a[3][3], const double b[3], double x[3]) {
    const auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(a);
    if (!(std::fabs(d) > 1e-12) || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == k ? b[i] : a[i][j];
        x[k] = det(m) / d;
    }
    return true;
}

}  // namespace

void WindEstimator::addFix(double east, double north, double headingDegrees, double time) {
    if (!std::isfinite(east) || !std::isfinite(north) || !std::isfinite(headingDegrees) || !std::isfinite(time)) {
        return;
    }
    if (std::sqrt(east * east + north * north) < kMinSpeed) {
        fixes_.clear();
        return;
    }
    if (!fixes_.empty() && !(time > fixes_.back().time)) fixes_.clear();
    fixes_.push_back({east, north, toRadians(headingDegrees), time});
    while (fixes_.front().time < time - kWindow) fixes_.pop_front();
    fit();
}

void WindEstimator::fit() {
    if (static_cast<int>(fixes_.size()) < kMinFixes) return;
    // The headings must have spread for the wind to show.
    double se = 0.0, sn = 0.0, see = 0.0, snn = 0.0, sen = 0.0;
    for (const Fix& f : fixes_) {
        const double e = std::sin(f.heading), n = std::cos(f.heading);
        se += e, sn += n, see += e * e, snn += n * n, sen += e * n;
    }
    const double count = static_cast<double>(fixes_.size());
    const double cee = see / count - (se / count) * (se / count);
    const double cnn = snn / count - (sn / count) * (sn / count);
    const double cen = sen / count - (se / count) * (sn / count);
    const double smaller = (cee + cnn) / 2.0 - std::sqrt(((cee - cnn) / 2.0) * ((cee - cnn) / 2.0) + cen * cen);
    if (!(smaller >= kMinSpread)) return;

    // Gauss-Newton on (W east, W north, d), from the last wind and the mean angle between the headings and
    // the tracks of the air velocities it gives.
    double we = hasWind_ ? windEast_ : 0.0, wn = hasWind_ ? windNorth_ : 0.0;
    double sumSin = 0.0, sumCos = 0.0;
    for (const Fix& f : fixes_) {
        const double offset = std::atan2(f.east - we, f.north - wn) - f.heading;
        sumSin += std::sin(offset);
        sumCos += std::cos(offset);
    }
    double d = std::atan2(sumSin, sumCos);
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        double b[3] = {0, 0, 0};
        for (const Fix& f : fixes_) {
            const double c = std::cos(f.heading + d), s = std::sin(f.heading + d);
            const double ae = f.east - we, an = f.north - wn;
            const double r = ae * c - an * s;
            // Derivatives of r by W east, W north and d.
            const double j[3] = {-c, s, -(ae * s + an * c)};
            for (int i = 0; i < 3; ++i) {
                b[i] -= j[i] * r;
                for (int k = 0; k < 3; ++k) a[i][k] += j[i] * j[k];
            }
        }
        double step[3];
        if (!solve3(a, b, step)) return;
        we += step[0], wn += step[1], d += step[2];
    }
    if (!std::isfinite(we) || !std::isfinite(wn) || !(std::sqrt(we * we + wn * wn) < kMaxWind)) return;
    // The air velocity must point forward, not back along the nose.
    int forward = 0;
    for (const Fix& f : fixes_) {
        if ((f.east - we) * std::sin(f.heading + d) + (f.north - wn) * std::cos(f.heading + d) > 0.0) ++forward;
    }
    if (forward * 10 < static_cast<int>(fixes_.size()) * 9) return;
    // The scatter left across the nose, and from it and the spread of the headings the wind's standard error.
    double residual = 0.0;
    double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const Fix& f : fixes_) {
        const double c = std::cos(f.heading + d), s = std::sin(f.heading + d);
        const double ae = f.east - we, an = f.north - wn;
        const double r = ae * c - an * s;
        residual += r * r;
        const double j[3] = {-c, s, -(ae * s + an * c)};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) a[i][k] += j[i] * j[k];
    }
    const double variance = residual / (count - 3.0);
    if (!(std::sqrt(residual / count) <= kMaxResidual)) return;
    for (int component = 0; component < 2; ++component) {
        const double unit[3] = {component == 0 ? 1.0 : 0.0, component == 1 ? 1.0 : 0.0, 0.0};
        double column[3];
        if (!solve3(a, unit, column)) return;
        if (!(variance * column[component] <= kMaxWindError * kMaxWindError)) return;
    }
    windEast_ = we;
    windNorth_ = wn;
    hasWind_ = true;
    fittedOnHeadings_ = true;
}

void WindEstimator::addGroundVelocity(double east, double north, double time) {
    if (!std::isfinite(east) || !std::isfinite(north) || !std::isfinite(time)) return;
    if (std::sqrt(east * east + north * north) < kMinSpeed) {
        velocities_.clear();
        return;
    }
    if (!velocities_.empty() && !(time > velocities_.back().time)) velocities_.clear();
    velocities_.push_back({east, north, time});
    while (velocities_.front().time < time - kCircleWindow) velocities_.pop_front();
    if (!fittedOnHeadings_) fitCircle();
}

void WindEstimator::fitCircle() {
    const int n = static_cast<int>(velocities_.size());
    if (n < kMinCircleFixes) return;
    // The directions must have turned through much of the circle.
    double se = 0.0, sn = 0.0;
    for (const Velocity& v : velocities_) {
        const double speed = std::sqrt(v.east * v.east + v.north * v.north);
        se += v.east / speed;
        sn += v.north / speed;
    }
    if (!(std::sqrt(se * se + sn * sn) <= kMaxResultant * n)) return;
    // Algebraic fit of e^2 + n^2 = 2 W.v + c (c = airspeed^2 - |W|^2), about the mean velocity.
    double me = 0.0, mn = 0.0;
    for (const Velocity& v : velocities_) me += v.east, mn += v.north;
    me /= n, mn /= n;
    double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double b[3] = {0, 0, 0};
    for (const Velocity& v : velocities_) {
        const double e = v.east - me, no = v.north - mn;
        const double j[3] = {2.0 * e, 2.0 * no, 1.0};
        const double y = e * e + no * no;
        for (int i = 0; i < 3; ++i) {
            b[i] += j[i] * y;
            for (int k = 0; k < 3; ++k) a[i][k] += j[i] * j[k];
        }
    }
    double x[3];
    if (!solve3(a, b, x)) return;
    const double radius2 = x[2] + x[0] * x[0] + x[1] * x[1];
    if (!(radius2 > kMinSpeed * kMinSpeed)) return;
    const double radius = std::sqrt(radius2);
    const double we = me + x[0], wn = mn + x[1];
    if (!std::isfinite(we) || !std::isfinite(wn) || !(std::sqrt(we * we + wn * wn) < kMaxWind)) return;
    double residual = 0.0;
    for (const Velocity& v : velocities_) {
        const double r = std::hypot(v.east - we, v.north - wn) - radius;
        residual += r * r;
    }
    if (!(std::sqrt(residual / n) <= kMaxCircleResidual)) return;
    windEast_ = we;
    windNorth_ = wn;
    hasWind_ = true;
}

bool WindEstimator::airVelocity(double east, double north, double& headingDegrees, double& airspeed) const {
    if (!hasWind_) return false;
    const double ae = east - windEast_, an = north - windNorth_;
    airspeed = std::sqrt(ae * ae + an * an);
    if (!(airspeed > 1.0)) return false;
    headingDegrees = wrap360(toDegrees(std::atan2(ae, an)));
    return true;
}

}  // namespace altivue

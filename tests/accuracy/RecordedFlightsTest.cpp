// The recorded flights of tests/data/flights are sound measurements of one motion: rows every 20 ms with the
// truth, a fix every second, a field of 50 microtesla, rates that integrate to the true attitude and specific
// forces that integrate to the fixes' change of velocity. A recording whose columns were taken at different
// moments fails this, whatever the fusion makes of it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Matrix3x3.h"
#include "fusion/lab/MotionReplay.h"

namespace altivue {
namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kStandardGravity = 9.80665;
constexpr double kWindow = 10.0;  // s over which the rates are integrated

// Body (x forward, y right, z down) to north-east-down.
Matrix3x3 bodyToNed(const MotionRow& row) {
    const double f = row.roll / kDegrees, t = row.pitch / kDegrees, p = row.heading / kDegrees;
    const double cf = std::cos(f), sf = std::sin(f), ct = std::cos(t), st = std::sin(t), cp = std::cos(p),
                 sp = std::sin(p);
    Matrix3x3 m;
    const double values[9] = {ct * cp,
                              sf * st * cp - cf * sp,
                              cf * st * cp + sf * sp,
                              ct * sp,
                              sf * st * sp + cf * cp,
                              cf * st * sp - sf * cp,
                              -st,
                              sf * ct,
                              cf * ct};
    for (int i = 0; i < 9; ++i) m.m[i] = values[i];
    return m;
}

// The rotation by the rotation vector v (Rodrigues).
Matrix3x3 exponential(const Vector3d& v) {
    Matrix3x3 r;
    const double angle = v.getLength();
    if (angle < 1e-12) return r;
    const Vector3d k = v / angle;
    const double s = std::sin(angle), c = 1.0 - std::cos(angle);
    const double kk[9] = {0.0, -k.Z, k.Y, k.Z, 0.0, -k.X, -k.Y, k.X, 0.0};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double square = 0.0;
            for (int n = 0; n < 3; ++n) square += kk[3 * i + n] * kk[3 * n + j];
            r(i, j) = (i == j ? 1.0 : 0.0) + s * kk[3 * i + j] + c * square;
        }
    }
    return r;
}

double angleBetween(const Matrix3x3& a, const Matrix3x3& b) {
    const Matrix3x3 d = Matrix3x3::multiply(Matrix3x3::transpose(a), b);
    const double cosine = (d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0;
    return std::acos(std::max(-1.0, std::min(1.0, cosine))) * kDegrees;
}

struct Soundness {
    std::string fault;              // empty when sound
    double worstRateDrift = 0.0;    // deg over a window
    double velocityResidual = 0.0;  // m/s, RMS per fix interval
};

Soundness check(const std::vector<MotionRow>& rows) {
    Soundness s;
    if (rows.size() < 1000) return {"too short"};
    int fixes = 0;
    double lastFix = -1.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MotionRow& r = rows[i];
        if (!r.hasTruth || !r.hasField) return {"a row without truth or field at " + std::to_string(r.t)};
        if (i > 0 && std::fabs(r.t - rows[i - 1].t - 0.02) > 1e-6) return {"a gap at " + std::to_string(r.t)};
        if (std::fabs(r.field.getLength() - 50.0) > 0.01) return {"a field of another strength"};
        if (!r.hasFix) continue;
        if (lastFix >= 0.0 && std::fabs(r.t - lastFix - 1.0) > 1e-6) return {"fixes not a second apart"};
        lastFix = r.t;
        ++fixes;
    }
    if (fixes < static_cast<int>(rows.size() / 50) - 1) return {"missing fixes"};
    // The rates from each window's true attitude against the true attitude at its end.
    const std::size_t window = static_cast<std::size_t>(kWindow / 0.02);
    for (std::size_t start = 0; start + window < rows.size(); start += window) {
        Matrix3x3 attitude = bodyToNed(rows[start]);
        for (std::size_t i = start; i < start + window; ++i) {
            const Vector3d mean = (rows[i].rate + rows[i + 1].rate) * 0.5;
            attitude = Matrix3x3::multiply(attitude, exponential(mean * (rows[i + 1].t - rows[i].t)));
        }
        s.worstRateDrift = std::max(s.worstRateDrift, angleBetween(attitude, bodyToNed(rows[start + window])));
    }
    // The specific force turned into the world, with gravity, against the change of the fixes' velocity.
    Vector3d integral;
    bool haveFix = false;
    double north = 0.0, east = 0.0, sum2 = 0.0;
    int intervals = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MotionRow& r = rows[i];
        if (i > 0) {
            const Vector3d a = Matrix3x3::transform(bodyToNed(rows[i - 1]), rows[i - 1].specificForce) +
                               Vector3d(0.0, 0.0, kStandardGravity);
            const Vector3d b =
                Matrix3x3::transform(bodyToNed(r), r.specificForce) + Vector3d(0.0, 0.0, kStandardGravity);
            integral += (a + b) * (0.5 * (r.t - rows[i - 1].t));
        }
        if (!r.hasFix) continue;
        const double n = r.groundSpeed * std::cos(r.track / kDegrees), e = r.groundSpeed * std::sin(r.track / kDegrees);
        if (haveFix) {
            sum2 += std::pow(n - north - integral.X, 2) + std::pow(e - east - integral.Y, 2);
            ++intervals;
        }
        haveFix = true;
        north = n;
        east = e;
        integral.set(0.0, 0.0, 0.0);
    }
    s.velocityResidual = std::sqrt(sum2 / std::max(1, intervals));
    return s;
}

TEST(RecordedFlights, EveryRecordingIsOneSoundMotion) {
    const std::string folder = std::string(ALTIVUE_SOURCE_DIR) + "/tests/data/flights/";
    struct Case {
        std::string what;
        std::string file;
        std::function<void(std::vector<MotionRow>&)> change;
        bool sound;
    };
    const auto none = [](std::vector<MotionRow>&) {};
    // Broken copies show that the check can fail: rates read 3 % high, and fixes whose velocity is taken 100 ms
    // before the rest of their row.
    const auto scaledRates = [](std::vector<MotionRow>& rows) {
        for (MotionRow& r : rows) r.rate *= 1.03;
    };
    const auto earlyVelocity = [](std::vector<MotionRow>& rows) {
        for (std::size_t i = rows.size(); i-- > 5;) {
            if (!rows[i].hasFix) continue;
            rows[i].groundSpeed = rows[i - 5].groundSpeed;
            rows[i].track = rows[i - 5].track;
        }
    };
    const std::vector<Case> cases = {
        {"moderate", "fg-c172-moderate.csv.gz", none, true},
        {"steep", "fg-c172-steep.csv.gz", none, true},
        {"rough", "fg-c172-rough.csv.gz", none, true},
        {"racetrack", "fg-c172-racetrack.csv.gz", none, true},
        {"gusty", "fg-c172-gusty.csv.gz", none, true},
        {"crosswind", "fg-c172-crosswind.csv.gz", none, true},
        {"steep, rates 3 % high", "fg-c172-steep.csv.gz", scaledRates, false},
        {"steep, early fix velocity", "fg-c172-steep.csv.gz", earlyVelocity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MotionRow> rows;
        std::string error;
        ASSERT_TRUE(readMotionRecording(folder + c.file, rows, error)) << error;
        c.change(rows);
        const Soundness s = check(rows);
        const bool sound = s.fault.empty() && s.worstRateDrift <= 0.2 && s.velocityResidual <= 0.2;
        EXPECT_EQ(sound, c.sound) << s.fault << "; rates drift up to " << s.worstRateDrift << " deg in " << kWindow
                                  << " s, velocity residual " << s.velocityResidual << " m/s";
    }
}

}  // namespace
}  // namespace altivue

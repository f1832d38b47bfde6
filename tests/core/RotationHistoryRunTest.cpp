// RotationHistory composes an interval from running products when its entries come in time order: the result
// must equal multiplying the entries of the interval one by one, also after pruning and window drops.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Quaternion.h"
#include "core/RotationHistory.h"

using namespace altivue;

namespace {

// Reference copy of one history entry. The test keeps these in a plain vector and applies the
// window and prune rules to them itself.
struct Plain {
    Matrix3x3 rotation;
    double start, end;
};

// The draws go into named variables because their order is fixed there, while the order in which
// function arguments are evaluated is not.
Matrix3x3 randomRotation(std::mt19937& random) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Quaternion q;
    const double x = u(random), y = u(random), z = u(random);
    q.fromAxisAngle(x, y, z, 0.3 * u(random));
    q.normalize();
    return q.toMatrix();
}

double maxDifference(const Matrix3x3& a, const Matrix3x3& b) {
    double d = 0.0;
    for (int i = 0; i < 9; ++i) d = std::max(d, std::fabs(a.m[i] - b.m[i]));
    return d;
}

}  // namespace

TEST(RotationHistory, OrderedEntriesComposeLikeTheDirectProduct) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (bool outOfOrder : {false, true}) {
        RotationHistory history;
        history.init(2.0);
        std::vector<Plain> plain;
        double t = 0.0;
        for (int k = 0; k < 3000; ++k) {
            const double start = t;
            t += 0.001 + 0.01 * u(random);
            // In the second pass entry 1500 ends half a second before it starts, which breaks the
            // time order; the result must still match.
            const double end = (outOfOrder && k == 1500) ? start - 0.5 : t;
            const Matrix3x3 r = randomRotation(random);
            history.add(r, start, end);
            plain.push_back({r, start, end});
            // What ended before the new entry's start less the window and 1 ms goes: with start
            // 10, everything that ended before 7.999.
            const double oldest = start - 2.0 - 0.001;
            std::vector<Plain> kept;
            for (const Plain& p : plain) {
                if (p.end >= oldest) kept.push_back(p);
            }
            plain.swap(kept);
            if (k % 7 != 0) continue;
            // An interval somewhere in the window, with a prune time sometimes beyond it.
            const double t0 = t - 2.5 * u(random);
            const double t1 = t0 + 1.5 * u(random);
            // Each third query prunes 0.2 s past the interval's end, so entries after the interval
            // can go as well.
            const double prune = k % 21 == 0 ? t1 + 0.2 : t0 - 0.3 * u(random);
            Matrix3x3 expected;
            // Going from newest to oldest and multiplying on the left puts the oldest entry
            // leftmost.
            for (auto it = plain.rbegin(); it != plain.rend(); ++it) {
                if (it->start >= t0 - 0.001 && it->end <= t1 + 0.001) {
                    expected = Matrix3x3::multiply(it->rotation, expected);
                }
            }
            const Matrix3x3 got = history.getRotation(t0, t1, prune);
            ASSERT_LT(maxDifference(got, expected), 1e-12) << k << (outOfOrder ? " out of order" : "");
            std::vector<Plain> left;
            for (const Plain& p : plain) {
                // Entries inside the interval survive the query even if they ended before the
                // prune time.
                const bool inside = p.start >= t0 - 0.001 && p.end <= t1 + 0.001;
                if (inside || p.end >= prune) left.push_back(p);
            }
            plain.swap(left);
            ASSERT_EQ(history.getCount(), static_cast<int>(plain.size())) << k;
        }
    }
}

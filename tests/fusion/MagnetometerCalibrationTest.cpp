#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fusion/estimators/MagnetometerCalibration.h"
#include "fusion/worker/ReferenceRotations.h"
#include "tests/fusion/FieldReadings.h"

namespace altivue {
namespace {

Vector3d onSphere(const Vector3d& centre, double radius, double azimuth, double elevation) {
    return centre + Vector3d(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                             std::cos(elevation) * std::cos(azimuth)) *
                        radius;
}

TEST(RansacSampler, OnePointPerCellAndTheOldestCellGoesFirst) {
    RansacSampler sampler(100, 10.0, 1);
    EXPECT_EQ(sampler.cellKey({3, 4, 5}), sampler.cellKey({9.9, 0.1, -9.9}));
    EXPECT_EQ(sampler.cellKey({0, 0, 0}), (1023u << 20) | (1023u << 10) | 1023u);
    EXPECT_EQ(sampler.cellKey({10, -10, 25}), (0u << 20) | (1022u << 10) | 1u);
    sampler.addPoint({3, 4, 5});
    sampler.addPoint({9.9, 0.1, -9.9});
    ASSERT_EQ(sampler.getCount(), 1u);
    EXPECT_DOUBLE_EQ(sampler.getPoints()[0].X, 9.9);
    sampler.addPoint({NAN, 0, 0});
    EXPECT_EQ(sampler.getCount(), 1u);

    RansacSampler small(3, 10.0, 1);
    small.addPoint({5, 5, 5});   // cell A, oldest
    small.addPoint({15, 5, 5});  // cell B
    small.addPoint({25, 5, 5});  // cell C
    small.addPoint({6, 6, 6});   // cell A again: refreshed, nothing removed
    EXPECT_EQ(small.getCount(), 3u);
    small.addPoint({35, 5, 5});  // a fourth cell removes the oldest, now B
    const std::vector<Vector3d> points = small.getPoints();
    ASSERT_EQ(points.size(), 3u);
    for (const Vector3d& p : points) EXPECT_NE(p.X, 15.0);
}

TEST(SphereModel, FitsFourPointsAndRefusesCoplanarOnes) {
    SphereModel model;
    const Vector3d centre(10, 20, 30);
    std::vector<Vector3d> sample{onSphere(centre, 5, 0.1, 0.2), onSphere(centre, 5, 1.9, -0.4),
                                 onSphere(centre, 5, 3.5, 0.9), onSphere(centre, 5, 5.0, -1.1)};
    ASSERT_TRUE(model.fit(sample));
    EXPECT_NEAR(model.getCentre().X, 10.0, 1e-9);
    EXPECT_NEAR(model.getCentre().Y, 20.0, 1e-9);
    EXPECT_NEAR(model.getCentre().Z, 30.0, 1e-9);
    EXPECT_NEAR(model.getRadius(), 5.0, 1e-9);
    EXPECT_TRUE(model.isInlier(onSphere(centre, 5.5, 2.0, 0.3), 1.0));
    EXPECT_FALSE(model.isInlier(onSphere(centre, 7, 2.0, 0.3), 1.0));
    EXPECT_FALSE(model.isInlier({NAN, 0, 0}, 1.0));

    // A level turn: the readings lie on a horizontal circle, exactly or within a hair. No sphere, no NaN.
    for (double height : {0.0, 1e-9}) {
        const std::vector<Vector3d> circle{onSphere(centre, 5, 0.1, 0), onSphere(centre, 5, 1.9, 0),
                                           onSphere(centre, 5, 3.5, 0),
                                           onSphere(centre, 5, 5.0, 0) + Vector3d(0, height, 0)};
        EXPECT_FALSE(model.fit(circle)) << height;
        EXPECT_NEAR(model.getCentre().X, 10.0, 1e-9);
        EXPECT_NEAR(model.getRadius(), 5.0, 1e-9);
    }
    // Three points on a great circle of a sphere around the origin: their circumcentre is the origin, which
    // the size check refuses.
    SphereModel origin;
    EXPECT_FALSE(origin.fit({onSphere({0, 0, 0}, 5, 0.1, 0.0), onSphere({0, 0, 0}, 5, 1.9, 0.0),
                             onSphere({0, 0, 0}, 5, 3.5, 0.0), onSphere({0, 0, 0}, 5, 5.0, -1.1)}));
}

TEST(RansacSampler, FindsAKnownCentreAmongOutliers) {
    const Vector3d centre(-120, 45, 300);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    std::uniform_real_distribution<double> elevation(-1.4, 1.4);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> anywhere(-400.0, 400.0);
    RansacSampler sampler(100, 10.0, 42);
    for (int i = 0; i < 400; ++i) {
        if (i % 3 == 0) {
            sampler.addPoint({anywhere(random), anywhere(random), anywhere(random)});
        } else {
            // Drawn one by one: the order of a call's arguments is up to the compiler.
            const double radius = 50.0 + noise(random);
            const double a = angle(random);
            sampler.addPoint(onSphere(centre, radius, a, elevation(random)));
        }
    }
    SphereModel model;
    const std::vector<Vector3d> best = sampler.run(model, 200, 10.0);
    ASSERT_EQ(best.size(), 4u);
    EXPECT_NEAR(model.getCentre().X, centre.X, 5.0);
    EXPECT_NEAR(model.getCentre().Y, centre.Y, 5.0);
    EXPECT_NEAR(model.getCentre().Z, centre.Z, 5.0);
    EXPECT_NEAR(model.getRadius(), 50.0, 5.0);

    // The same seed gives the same sample.
    RansacSampler again(100, 10.0, 42);
    for (const Vector3d& p : sampler.getPoints()) again.addPoint(p);
    SphereModel second;
    const std::vector<Vector3d> repeat = again.run(second, 200, 10.0);
    ASSERT_EQ(repeat.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(repeat[i].X, best[i].X);
}

TEST(SphereModel, RefitFindsTheCentreOfManyPointsAndRefusesACircle) {
    const Vector3d centre(-30, 12, 80);
    std::vector<Vector3d> points;
    for (int i = 0; i < 30; ++i) points.push_back(onSphere(centre, 48.0, i * 0.71, -1.2 + i * 0.08));
    SphereModel model;
    ASSERT_TRUE(model.refine(points));
    EXPECT_NEAR((model.getCentre() - centre).getLength(), 0.0, 1e-9);
    EXPECT_NEAR(model.getRadius(), 48.0, 1e-9);

    // Too few points, or points of a level turn (a circle, flat to a hair): the model stays as it was.
    EXPECT_FALSE(model.refine({points.begin(), points.begin() + 4}));
    std::vector<Vector3d> circle;
    for (int i = 0; i < 30; ++i)
        circle.push_back(onSphere({5, 5, 5}, 40.0, i * 0.2, 0.0) + Vector3d(0, (i % 2) * 1e-6, 0));
    EXPECT_FALSE(model.refine(circle));
    std::vector<Vector3d> line;
    for (int i = 0; i < 30; ++i) line.push_back(Vector3d(i, 2 * i, 3 * i));
    EXPECT_FALSE(model.refine(line));
    EXPECT_NEAR((model.getCentre() - centre).getLength(), 0.0, 1e-9);
    EXPECT_NEAR(model.getRadius(), 48.0, 1e-9);
}

// The sphere through four points without the refit on the inliers.
class FourPointSphere final : public IRansacModel {
public:
    unsigned getSampleSize() const override { return 4; }
    bool fit(const std::vector<Vector3d>& sample) override { return sphere.fit(sample); }
    bool isInlier(const Vector3d& point, double threshold) const override { return sphere.isInlier(point, threshold); }
    SphereModel sphere;
};

TEST(RansacSampler, RefitOnTheInliersShrinksTheCentreError) {
    // Noisy readings (2 uT) on a 50 uT sphere with a third of outliers, for many seeds. Where the consensus
    // found the sphere (twenty attempts sometimes do not), the refit's centre is within 2 uT of the truth and
    // on average several times closer than the best four points'.
    const Vector3d centre(-12, 35, -20);
    double fourPointError = 0.0, refitError = 0.0;
    int found = 0;
    for (int seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
        std::uniform_real_distribution<double> elevation(-1.4, 1.4);
        std::normal_distribution<double> noise(0.0, 2.0);
        std::uniform_real_distribution<double> anywhere(-150.0, 150.0);
        RansacSampler sampler(100, 10.0, seed);
        for (int i = 0; i < 300; ++i) {
            if (i % 3 == 0) {
                sampler.addPoint(centre + Vector3d{anywhere(random), anywhere(random), anywhere(random)});
            } else {
                // Drawn one by one: the order of a call's arguments is up to the compiler.
                const double a = angle(random);
                const Vector3d point = onSphere(centre, 50.0, a, elevation(random));
                sampler.addPoint(point + Vector3d{noise(random), noise(random), noise(random)});
            }
        }
        RansacSampler same(100, 10.0, seed);
        for (const Vector3d& p : sampler.getPoints()) same.addPoint(p);
        SphereModel refit;
        FourPointSphere fourPoints;
        ASSERT_EQ(sampler.run(refit, 20, 10.0).size(), 4u);
        ASSERT_EQ(same.run(fourPoints, 20, 10.0).size(), 4u);
        const double a = (fourPoints.sphere.getCentre() - centre).getLength();
        if (a > 20.0) continue;
        const double b = (refit.getCentre() - centre).getLength();
        ++found;
        fourPointError += a;
        refitError += b;
        EXPECT_LT(b, 2.0) << seed;
        // Outliers that fall inside the inlier band weigh heavily in the algebraic fit (their residual grows
        // with the square of the distance): the radius may be off by a unit or so where the centre is not.
        EXPECT_NEAR(refit.getRadius(), 50.0, 1.5) << seed;
    }
    EXPECT_GE(found, 15);
    EXPECT_LT(refitError * 3.0, fourPointError) << refitError / found << " " << fourPointError / found;
}

TEST(RansacSampler, TooFewOrOnlyDegeneratePointsFindNothing) {
    RansacSampler sampler(100, 10.0, 3);
    SphereModel model;
    sampler.addPoint({100, 0, 0});
    sampler.addPoint({0, 100, 0});
    sampler.addPoint({0, 0, 100});
    EXPECT_TRUE(sampler.run(model, 20, 10.0).empty());
    EXPECT_EQ(model.getRadius(), 0.0);
    // A level turn: points on a circle only.
    RansacSampler level(100, 10.0, 3);
    for (int i = 0; i < 40; ++i) level.addPoint(onSphere({30, -20, 10}, 45.0, i * 0.157, 0.0));
    EXPECT_TRUE(level.run(model, 20, 10.0).empty());
    EXPECT_TRUE(isFinite(model.getCentre()));
}

}  // namespace
}  // namespace altivue

namespace altivue {
namespace {

TEST(HardIronCalibration, TakesOnlyASoundFit) {
    const Vector3d offset(20.0, -15.0, 30.0);
    struct Case {
        const char* name;
        double radius, maxElevation, noise;
        bool sound;
    };
    const Case cases[] = {
        {"turned all round", 48.0, 1.5707963, 0.5, true},
        {"turned all round in a weak field", 25.0, 1.5707963, 0.3, true},
        {"tilted 45 degrees at most", 48.0, 0.8, 0.5, true},
        {"turned about its vertical axis, tilted 10 degrees at most", 48.0, 0.17, 0.5, false},
        {"all round among disturbances", 48.0, 1.5707963, 4.0, false},
        {"all round in a magnet's field", 160.0, 1.5707963, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HardIronCalibration calibration(5);
        bool changed = false;
        for (const Vector3d& r : turnedReadings(offset, c.radius, c.maxElevation, 3000, c.noise, 9)) {
            changed = calibration.addReading(r) || changed;
        }
        ASSERT_GE(calibration.getCount(), 26u);
        std::vector<Vector3d> stored;
        EXPECT_EQ(calibration.hasFit(), c.sound);
        EXPECT_EQ(changed, c.sound);
        EXPECT_EQ(calibration.getPointsToStore(stored), c.sound);
        if (c.sound) {
            EXPECT_LT((calibration.getCentre() - offset).getLength(), 1.0);
            EXPECT_NEAR(calibration.getRadius(), c.radius, 1.0);
            // What is stored fits to the same sphere at the next start.
            HardIronCalibration next(6);
            next.loadStored(stored);
            EXPECT_TRUE(next.hasFit());
            EXPECT_LT((next.getCentre() - offset).getLength(), 1.0);
            EXPECT_FALSE(next.getPointsToStore(stored));
        } else {
            EXPECT_EQ(calibration.getCentre(), Vector3d(0.0, 0.0, 0.0));
        }
    }
}

TEST(HardIronCalibration, KeepsItsFitUntilTheReadingsCallForAnother) {
    // Readings about no offset at all (a magnetometer calibrated by its driver) never move the centre far
    // from zero: a fit that explains them hardly better than zero does is not taken.
    HardIronCalibration calibrated(3);
    for (const Vector3d& r : turnedReadings({0, 0, 0}, 45.0, 1.5707963, 3000, 0.8, 4)) calibrated.addReading(r);
    EXPECT_LT(calibrated.getCentre().getLength(), 0.5);

    // A fit in use stays while the readings agree with it, and a new offset (another holder) is found.
    HardIronCalibration calibration(3);
    const Vector3d first(20.0, -15.0, 30.0);
    for (const Vector3d& r : turnedReadings(first, 48.0, 1.5707963, 3000, 0.5, 1)) calibration.addReading(r);
    ASSERT_TRUE(calibration.hasFit());
    const Vector3d kept = calibration.getCentre();
    int changes = 0;
    for (const Vector3d& r : turnedReadings(first, 48.0, 1.5707963, 3000, 0.5, 2)) {
        changes += calibration.addReading(r) ? 1 : 0;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(calibration.getCentre(), kept);
    const Vector3d second(-40.0, 25.0, 10.0);
    for (const Vector3d& r : turnedReadings(second, 48.0, 1.5707963, 3000, 0.5, 3)) calibration.addReading(r);
    EXPECT_LT((calibration.getCentre() - second).getLength(), 1.0);
}

TEST(SphereFitQuality, TellsSpreadResidualAndCentreError) {
    const Vector3d centre(1.0, 2.0, 3.0);
    const std::vector<Vector3d> allRound = turnedReadings(centre, 50.0, 1.5707963, 500, 0.0, 1);
    SphereFitQuality q = assessSphereFit(centre, 50.0, allRound, 10.0);
    EXPECT_EQ(q.inliers, 500u);
    EXPECT_DOUBLE_EQ(q.inlierShare, 1.0);
    EXPECT_NEAR(q.residual, 0.0, 1e-9);
    EXPECT_NEAR(q.coverage, 1.0 / 3.0, 0.01);
    // A band of +-10 degrees: its axis is nearly free.
    q = assessSphereFit(centre, 50.0, turnedReadings(centre, 50.0, 0.17, 500, 0.0, 1), 10.0);
    EXPECT_LT(q.coverage, 0.015);
    // Half the readings 2 off the sphere, a quarter 20 off (outliers).
    std::vector<Vector3d> mixed;
    for (std::size_t i = 0; i < allRound.size(); ++i) {
        const Vector3d out = (allRound[i] - centre) / 50.0;
        mixed.push_back(allRound[i] + out * (i % 4 == 0 ? 20.0 : (i % 2 ? 2.0 : 0.0)));
    }
    q = assessSphereFit(centre, 50.0, mixed, 10.0);
    EXPECT_EQ(q.inliers, 375u);
    EXPECT_DOUBLE_EQ(q.inlierShare, 0.75);
    EXPECT_NEAR(q.residual, std::sqrt(250.0 * 4.0 / 375.0), 1e-9);
    EXPECT_NEAR(q.centreError, q.residual / std::sqrt(375.0 * q.coverage), 1e-12);
    EXPECT_NEAR(sphereResidualAbout(centre, allRound), 0.0, 1e-9);
    EXPECT_GT(sphereResidualAbout(Vector3d(0, 0, 0), allRound), 0.5);
}

}  // namespace
}  // namespace altivue

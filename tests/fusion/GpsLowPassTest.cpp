#include "fusion/fixes/GpsLowPass.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

GPS_Data lowPassFixAt(std::int32_t timeStamp, double lon, double lat, double alt = 100.0, double speed = 0.0,
                      double track = 0.0) {
    GPS_Data f;
    f.timeStamp = timeStamp;
    f.longitude = lon;
    f.latitude = lat;
    f.altitude = alt;
    f.groundSpeed = speed;
    f.groundTrack = track;
    f.satellites = 7;
    return f;
}

}  // namespace

TEST(GpsLowPass, PreviousFixOneSecondOldKeepsTheGaussianWeightAndLeavesAfterOneMore) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(10000, 8.0, 49.0, 100.0));
    GPS_Data r = lp.filter(lowPassFixAt(11000, 8.0, 49.0, 200.0));
    const double w = std::exp(-4.5);
    EXPECT_NEAR(r.altitude, (100.0 * w + 200.0) / (1.0 + w), 1e-9);
    EXPECT_EQ(lp.getCount(), 2);
    // 1001 ms later the previous fix has left the window.
    r = lp.filter(lowPassFixAt(12001, 8.0, 49.0, 300.0));
    EXPECT_EQ(lp.getCount(), 1);
    EXPECT_DOUBLE_EQ(r.altitude, 300.0);
    EXPECT_EQ(r.satellites, 7);  // the other fields are the newest fix's
}

TEST(GpsLowPass, SameTimeStampReturnsTheStoredResultUntouched) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(5000, 8.0, 49.0, 100.0));
    const GPS_Data r = lp.filter(lowPassFixAt(5000, 9.0, 50.0, 900.0));
    EXPECT_DOUBLE_EQ(r.altitude, 100.0);
    EXPECT_NEAR(r.longitude, 8.0, 1e-9);
    EXPECT_EQ(lp.getCount(), 1);
}

TEST(GpsLowPass, AveragesOnTheSphereAcrossTheDateLineAndPublishesWestNegative) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(1000, 179.9, 10.0));
    const GPS_Data r = lp.filter(lowPassFixAt(1100, -179.9, 10.0));
    EXPECT_NEAR(std::fabs(r.longitude), 180.0, 0.1);
    EXPECT_NEAR(r.latitude, 10.0, 0.01);

    struct Case {
        double lon, lat;
    };
    for (const Case c : {Case{-10.0, 45.0}, Case{-122.4, 37.6}, Case{7.1, -48.9}, Case{0.0, 0.0}}) {
        GpsLowPass single(1.0 / 3.0);
        const GPS_Data one = single.filter(lowPassFixAt(1000, c.lon, c.lat));
        EXPECT_NEAR(one.longitude, c.lon, 1e-9) << c.lon;
        EXPECT_NEAR(one.latitude, c.lat, 1e-9) << c.lat;
    }
}

TEST(GpsLowPass, VelocityIsAveragedAsAVectorAndStandstillHasCourseZero) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(1000, 8.0, 49.0, 100.0, 100.0, 350.0));
    const GPS_Data r = lp.filter(lowPassFixAt(1001, 8.0, 49.0, 100.0, 100.0, 10.0));
    EXPECT_NEAR(r.groundTrack, 0.0, 0.01);  // not 180
    EXPECT_NEAR(r.groundSpeed, 100.0 * std::cos(10.0 / 57.29577950560105), 0.01);

    GpsLowPass still(1.0 / 3.0);
    EXPECT_DOUBLE_EQ(still.filter(lowPassFixAt(1000, 8.0, 49.0, 100.0, 0.0, 123.0)).groundTrack, 0.0);
}

TEST(GpsLowPass, TimeRunningBackwardsClearsTheHistory) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(5000, 8.0, 49.0, 100.0));
    lp.filter(lowPassFixAt(5500, 8.0, 49.0, 200.0));
    const GPS_Data r = lp.filter(lowPassFixAt(3000, 8.0, 49.0, 700.0));
    EXPECT_EQ(lp.getCount(), 1);
    EXPECT_DOUBLE_EQ(r.altitude, 700.0);
}

TEST(GpsLowPass, DropNewestFallsBackToThePreviousEntrySoTheFixIsTakenAgain) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(1000, 8.0, 49.0, 100.0));
    lp.filter(lowPassFixAt(1200, 8.0, 49.0, 500.0));
    GPS_Data r = lp.dropNewest();
    EXPECT_EQ(r.timeStamp, 1000);
    EXPECT_DOUBLE_EQ(r.altitude, 100.0);
    // The refused fix offered again is appended again.
    r = lp.filter(lowPassFixAt(1200, 8.0, 49.0, 500.0));
    EXPECT_EQ(lp.getCount(), 2);
    EXPECT_NEAR(r.altitude, 100.0 + 400.0 / (1.0 + std::exp(-0.18)), 1e-6);  // 200 ms apart
    lp.dropNewest();
    EXPECT_EQ(lp.dropNewest().timeStamp, 0);
    EXPECT_EQ(lp.getCount(), 0);
}

// A receiver that reports a position before it knows the speed and track (both negative) between its whole
// fixes: those fixes take no part in the velocity, and alone they leave the newest fix's own.
TEST(GpsLowPass, FixesWithoutASpeedTakeNoPartInTheVelocity) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(1000, 8.0, 49.0, 100.0, 100.0, 162.0));
    GPS_Data r = lp.filter(lowPassFixAt(1100, 8.0, 49.0, 100.0, -1.0 / 0.514444444, -1.0));
    EXPECT_NEAR(r.groundSpeed, 100.0, 1e-9);
    EXPECT_NEAR(r.groundTrack, 162.0, 1e-9);

    GpsLowPass unknown(1.0 / 3.0);
    r = unknown.filter(lowPassFixAt(1000, 8.0, 49.0, 100.0, -1.0, -1.0));
    EXPECT_EQ(r.groundSpeed, -1.0);
    EXPECT_EQ(r.groundTrack, -1.0);
}

// A later part of the newest fix (its velocity, known only now) replaces it instead of counting as one more fix.
TEST(GpsLowPass, ACompletedFixReplacesTheNewest) {
    GpsLowPass lp(1.0 / 3.0);
    lp.filter(lowPassFixAt(10000, 8.0, 49.0, 100.0, 100.0, 90.0));
    lp.filter(lowPassFixAt(11000, 8.001, 49.0, 100.0, -1.0, -1.0));
    EXPECT_NEAR(lp.filter(lowPassFixAt(11000, 8.001, 49.0)).groundTrack, 90.0, 1e-9);
    const GPS_Data r = lp.complete(lowPassFixAt(11000, 8.001, 49.0, 100.0, 100.0, 180.0));
    EXPECT_EQ(lp.getCount(), 2);
    // The newest fix's track weighs one, the one a second old exp(-4.5).
    const double w = std::exp(-4.5);
    EXPECT_NEAR(r.groundTrack, 180.0 - std::atan2(w, 1.0) * 180.0 / 3.14159265358979323846, 1e-6);
    EXPECT_NEAR(r.groundSpeed, 100.0 * std::hypot(w, 1.0) / (1.0 + w), 1e-9);
}

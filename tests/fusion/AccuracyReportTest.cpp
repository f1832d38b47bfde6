#include "fusion/lab/AccuracyReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TestFiles.h"
#include "fusion/FusionSettings.h"

using namespace altivue;
using testing_files::TempFolder;
using testing_files::writeFile;

namespace {

MotionRow truthRow(double t, double roll, double pitch, double heading) {
    MotionRow row;
    row.t = t;
    row.hasTruth = true;
    row.roll = roll;
    row.pitch = pitch;
    row.heading = heading;
    return row;
}

ReplayOutput output(double roll, double pitch, double heading, double turnRate) {
    ReplayOutput o;
    o.roll = roll;
    o.pitch = pitch;
    o.heading = heading;
    o.turnRate = turnRate;
    return o;
}

}  // namespace

// The replay's CSV carries the heading's mark (track or nose) and its level in columns of their own.
TEST(AccuracyReport, ReplayCsvMarksTheHeadingAsTrackOrNose) {
    EXPECT_EQ(replayCsvHeader(), "t,roll,pitch,heading,heading_is_track,heading_level,turn_rate,attitude_heading\n");
    ReplayOutput o;
    o.t = 1.5;
    o.roll = -20.25;
    o.pitch = 3.0;
    o.heading = 271.5;
    o.turnRate = 3.0;
    o.attitudeHeading = 270.0;
    const struct {
        bool isTrack;
        int level;
        const char* line;
    } cases[] = {
        {true, 1, "1.5000,-20.2500,3.0000,271.5000,1,1,3.0000,270.0000\n"},
        {false, 0, "1.5000,-20.2500,3.0000,271.5000,0,0,3.0000,270.0000\n"},
    };
    for (const auto& c : cases) {
        o.headingIsTrack = c.isTrack;
        o.headingLevel = c.level;
        EXPECT_EQ(replayCsvLine(o), c.line);
    }
}

TEST(AccuracyReport, FiguresAgainstHandWorkedErrors) {
    // Ten rows a second for 4 s: level for 2 s, then a 20 degree bank turning right at 3 deg/s, the body
    // yawing at 3 cos 20 deg/s. The estimate is 1 degree right-wing-down and 2 degrees nose-low throughout, 5
    // degrees off in heading, and says the turn rate is 2 deg/s in the turn.
    std::vector<MotionRow> rows;
    std::vector<ReplayOutput> outputs;
    for (int i = 0; i <= 40; ++i) {
        const double t = i * 0.1;
        const bool turning = t >= 2.0;
        const double heading = turning ? 358.0 + 3.0 * (t - 2.0) : 358.0;
        rows.push_back(truthRow(t, turning ? 20.0 : 0.0, 0.0, std::fmod(heading, 360.0)));
        if (turning)
            rows.back().rate = Vector3d(0.0, 0.0, 3.0 * std::cos(20.0 / 57.29577951308232) / 57.29577951308232);
        outputs.push_back(output(rows.back().roll + 1.0, -2.0, std::fmod(heading + 5.0, 360.0), turning ? 2.0 : 0.0));
    }
    rows[5].hasTruth = false;  // a row without truth counts nowhere
    outputs[5] = output(90.0, 90.0, 90.0, 90.0);

    const AccuracyFigures f = computeAccuracy(rows, outputs, 0.0, false);
    EXPECT_EQ(f.rows, 40);
    EXPECT_EQ(f.turnRows, 21);
    EXPECT_NEAR(f.rollRms, 1.0, 1e-9);
    EXPECT_NEAR(f.pitchRms, 2.0, 1e-9);
    EXPECT_NEAR(f.rollTurnRms, 1.0, 1e-9);
    EXPECT_NEAR(f.rollMax, 1.0, 1e-9);
    EXPECT_NEAR(f.pitchMax, 2.0, 1e-9);
    EXPECT_NEAR(f.headingRms, 5.0, 1e-9);  // across north too
    // Down directions 1 and 2 degrees apart on two axes: about sqrt(1 + 4) degrees apart.
    EXPECT_NEAR(f.inclinationRms, std::sqrt(5.0), 0.05);
    // The defined turn rate is the yaw rate, 2.82 deg/s in the 21 turning rows; level, both say 0.
    const double yawError = 3.0 * std::cos(20.0 / 57.29577951308232) - 2.0;
    EXPECT_NEAR(f.turnRateRms, yawError * std::sqrt(21.0 / 40.0), 1e-9);
    // Well inside the turn the heading turns at 3 deg/s.
    EXPECT_GT(f.headingRateRms, 0.5);
    EXPECT_LT(f.headingRateRms, 1.0);

    // A constant heading offset goes when asked; the warm-up drops the first second.
    const AccuracyFigures g = computeAccuracy(rows, outputs, 1.0, true);
    EXPECT_NEAR(g.headingRms, 0.0, 1e-9);
    EXPECT_EQ(g.rows, 31);
}

TEST(AccuracyReport, DefinedTurnRateIsWhatTheEnginePublishesForTrueRates) {
    // Constant body rates (p, q, r) for 15 s, replayed through the engine without noise: once the filter's
    // window holds only these rates, the published turn rate is the one the report takes as the truth.
    struct Case {
        Vector3d rate;
    };
    for (const Case& c : {Case{Vector3d(0.0, 0.0, 0.06)}, Case{Vector3d(0.08, 0.0, 0.0)},
                          Case{Vector3d(0.0, 0.07, 0.0)}, Case{Vector3d(0.05, -0.04, -0.06)}}) {
        std::vector<MotionRow> rows(750);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].t = 1.0 + i * 0.02;
            rows[i].rate = c.rate;
            rows[i].specificForce = Vector3d(0.0, 0.0, -9.81);
        }
        const std::vector<ReplayOutput> out = replayRows(rows);
        const double expected = turnRateFromBodyRates(c.rate, FusionSettings().rollContribution);
        EXPECT_NEAR(out.back().turnRate, expected, 1e-6) << c.rate.X << " " << c.rate.Y << " " << c.rate.Z;
    }
    // Yawing right and rolling right both read as turning right, the roll a quarter as much.
    EXPECT_NEAR(turnRateFromBodyRates(Vector3d(0.0, 0.0, 0.1), 0.25), 5.7295779513, 1e-9);
    EXPECT_NEAR(turnRateFromBodyRates(Vector3d(0.1, 0.0, 0.0), 0.25), 0.25 * 5.7295779513, 1e-9);
}

TEST(AccuracyReport, NoiseRepeatsWithItsSeedAndKeepsItsSizes) {
    std::vector<MotionRow> clean(3000);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        clean[i].t = i * 0.02;
        clean[i].specificForce = Vector3d(0.0, 0.0, -9.81);
        clean[i].hasField = true;
        clean[i].field = Vector3d(20.0, 0.0, 40.0);
        if (i % 50 == 0) {
            clean[i].hasFix = true;
            clean[i].fixTime = clean[i].t;
            clean[i].latitude = 47.0;
            clean[i].longitude = 8.0;
            clean[i].groundSpeed = 40.0;
            clean[i].track = 90.0;
        }
    }
    const MotionNoise noise = MotionNoise::mems(7);
    std::vector<MotionRow> a = clean, b = clean, c = clean;
    addMotionNoise(a, noise);
    addMotionNoise(b, noise);
    addMotionNoise(c, MotionNoise::mems(8));
    EXPECT_EQ(a[1234].rate, b[1234].rate);
    EXPECT_EQ(a[1000].latitude, b[1000].latitude);
    EXPECT_NE(a[1234].rate, c[1234].rate);

    // The gyro's mean error is its bias (at most 0.5 deg/s); its spread the white noise.
    Vector3d mean;
    double spread = 0.0;
    for (const MotionRow& row : a) mean += row.rate / static_cast<double>(a.size());
    for (const MotionRow& row : a) spread += (row.rate - mean).getLengthSQ() / (3.0 * a.size());
    EXPECT_NEAR(mean.X, noise.gyroBias.X, 0.001);
    EXPECT_NEAR(mean.Z, noise.gyroBias.Z, 0.001);
    EXPECT_LE(std::fabs(noise.gyroBias.Y) * 57.3, 0.5);
    EXPECT_NEAR(std::sqrt(spread), noise.gyroNoise, 0.1 * noise.gyroNoise);
    // Fixes wander by metres, not kilometres.
    double largest = 0.0;
    for (const MotionRow& row : a)
        if (row.hasFix) largest = std::max(largest, std::fabs(row.latitude - 47.0) * 111195.0);
    EXPECT_GT(largest, 0.5);
    EXPECT_LT(largest, 20.0);
}

TEST(AccuracyReport, ReportsEveryRecordingBesideItsGoals) {
    TempFolder folder;
    std::ostringstream empty;
    EXPECT_FALSE(printAccuracyReport(folder.path(), 1, empty, false));

    // Twenty seconds level at rest with the truth, written in the recording's columns.
    std::string csv = "t,p,q,r,fx,fy,fz,mx,my,mz,roll,pitch,heading\n";
    for (int i = 0; i < 1000; ++i) csv += std::to_string(i * 0.02) + ",0,0,0,0,0,-9.81,20,0,40,0,0,0\n";
    writeFile(folder.file("still.csv"), csv);
    writeFile(folder.file("notes.txt"), "not a recording");
    std::ostringstream out;
    EXPECT_TRUE(printAccuracyReport(folder.path(), 1, out, false));
    const std::string text = out.str();
    EXPECT_NE(text.find("still.csv (no fixes"), std::string::npos) << text;
    EXPECT_EQ(text.find("notes.txt"), std::string::npos);
    EXPECT_NE(text.find("inclination / heading RMS"), std::string::npos);

    writeFile(folder.file("broken.csv"), "t,p\n1,2\n");
    std::ostringstream again;
    EXPECT_FALSE(printAccuracyReport(folder.path(), 1, again, false));
    EXPECT_NE(again.str().find("broken.csv: "), std::string::npos);
}

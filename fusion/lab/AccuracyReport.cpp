/*
 * Measures how closely the fusion engine follows motion whose truth is known, and prints the
 * result beside fixed goals. Rows come from recordings or from a synthetic flight, optionally get
 * seeded sensor noise, run in order through one replayer and are then compared with the truth row
 * by row. Noise changes only the measured fields, so the truth stays in the noisy rows, but the
 * body rates do change; the comparison of turn rates therefore needs the rows from before the
 * noise. Outputs and rows are matched by index, so neither list may be filtered or reordered
 * between replay and comparison.
 */
#include "fusion/lab/AccuracyReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <random>

#include "core/Geo.h"
#include "core/Text.h"
#include "fusion/FusionSettings.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "fusion/lab/SyntheticFlight.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kTurnRoll = 10.0;
constexpr double kPositionCorrelation = 30.0;  // s

// Takes the sum of squares, not of the errors themselves. With no samples the result is 0, which
// avoids a division by zero.
double rms(double sum, int n) {
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// The down direction of an attitude in body axes (x forward, y right, z down).
Vector3d bodyDown(double rollDegrees, double pitchDegrees) {
    const double roll = rollDegrees / kDegrees, pitch = pitchDegrees / kDegrees;
    // The vector has unit length for any roll and pitch, and level flight gives (0, 0, 1). The
    // inclination error relies on this when it takes the arc cosine of a plain dot product.
    return Vector3d(-std::sin(pitch), std::sin(roll) * std::cos(pitch), std::cos(roll) * std::cos(pitch));
}

// Published RMS errors (inclination / heading, degrees) of two classic filters on the BROAD trials, one
// parameter set for all trials.
struct PublishedFigures {
    const char* prefix;
    double madgwickInclination, madgwickHeading, mahonyInclination, mahonyHeading;
};
// The prefix is matched against the start of the file name, so renaming a recording drops its
// comparison from the report.
constexpr PublishedFigures kPublished[] = {
    {"broad-02", 0.80, 1.26, 0.66, 2.89},
    {"broad-10", 3.13, 1.71, 2.32, 1.50},
    {"broad-24", 1.26, 1.24, 1.01, 1.89},
};

// The limit itself still passes, and a NaN fails because the comparison is false. The unrounded
// value is compared, so 2.004 prints as 2.00 and yet misses a goal of 2.
const char* verdict(double value, double goal) {
    return value <= goal ? "ok" : "NOT MET";
}

// The figures of a recording with fixes: replayed with the MEMS noise of the seed in the automatic mode.
void printFlightFigures(const std::string& name, const std::vector<MotionRow>& rows, std::uint32_t seed,
                        std::ostream& out) {
    // The noise goes into a copy because computeAccuracy takes the body rates of the rows it is
    // given as the true ones.
    std::vector<MotionRow> noisy = rows;
    addMotionNoise(noisy, MotionNoise::mems(seed));
    const AccuracyFigures f = computeAccuracy(rows, replayRows(noisy), 30.0, false);
    out << name << " (automatic mode, MEMS noise seed " << seed << ", after 30 s, " << f.rows << " rows):\n"
        << "  roll RMS " << f.rollRms << " (goal 2, " << verdict(f.rollRms, 2.0) << "), pitch RMS " << f.pitchRms
        << " (goal 2, " << verdict(f.pitchRms, 2.0) << ")\n"
        << "  in turns (" << f.turnRows << " rows): roll RMS " << f.rollTurnRms << ", pitch RMS " << f.pitchTurnRms
        << " (goal 2.5, " << verdict(std::max(f.rollTurnRms, f.pitchTurnRms), 2.5) << ")\n"
        << "  maximum: roll " << f.rollMax << ", pitch " << f.pitchMax << " (goal 5, "
        << verdict(std::max(f.rollMax, f.pitchMax), 5.0) << ")\n"
        << "  heading RMS " << f.headingRms << " (goal 3, " << verdict(f.headingRms, 3.0) << "); where published as "
        << "the heading (" << f.headingLabelledRows << " rows) " << f.headingLabelledRms << " ("
        << verdict(f.headingLabelledRms, 3.0) << "), where published as the track (" << f.trackLabelledRows
        << " rows with a fix) against the true track " << f.trackLabelledRms << "\n"
        << "  turn rate RMS " << f.turnRateRms << " deg/s (goal 0.5, " << verdict(f.turnRateRms, 0.5)
        << "; yaw rate plus " << FusionSettings().rollContribution
        << " of the roll rate, as published; against the heading's rate of change " << f.headingRateRms << ")\n";
}

}  // namespace

// Only the bias is drawn here, once per axis and uniformly; the other members are spreads from
// which addMotionNoise draws for each sample. The same seed gives the same bias with the same
// standard library, while another library's distributions may turn it into other numbers.
MotionNoise MotionNoise::mems(std::uint32_t seed) {
    MotionNoise noise;
    noise.seed = seed;
    noise.gyroNoise = 0.2 / kDegrees;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> bias(-0.5 / kDegrees, 0.5 / kDegrees);
    noise.gyroBias.X = bias(random);
    noise.gyroBias.Y = bias(random);
    noise.gyroBias.Z = bias(random);
    noise.accelerationNoise = 0.05;
    noise.fieldNoise = 0.5;
    noise.positionNoise = 3.0;
    noise.speedNoise = 0.1;
    return noise;
}

// Works through the rows in time order, since the position error of one fix is carried on to the
// next. Every draw comes from one generator, so adding, removing or reordering a draw changes all
// the noise after it and with it the reported figures.
void addMotionNoise(std::vector<MotionRow>& rows, const MotionNoise& noise) {
    // The offset gives this generator another sequence than the one that mems draws the bias from
    // with the same seed.
    std::mt19937 random(noise.seed + 1000u);
    std::normal_distribution<double> normal(0.0, 1.0);
    const auto gaussian3 = [&](double sigma) {
        // The draws are separate declarators because the order in which constructor arguments are
        // evaluated is unspecified, which could swap the axes between compilers.
        const double x = normal(random), y = normal(random), z = normal(random);
        return Vector3d(x, y, z) * sigma;
    };
    Vector3d positionError;  // east, north, up metres
    double lastFix = 0.0;
    bool haveFix = false;
    for (MotionRow& row : rows) {
        row.rate += noise.gyroBias + gaussian3(noise.gyroNoise);
        row.specificForce += gaussian3(noise.accelerationNoise);
        if (row.hasField) row.field += gaussian3(noise.fieldNoise);
        if (!row.hasFix) continue;
        // The first fix is treated as ten correlation times after an imaginary one, so almost
        // nothing is kept (exp(-10)) and the error starts at its full spread instead of growing
        // from zero. A fix time that runs backwards counts as no time passed.
        const double dt = haveFix ? std::max(0.0, row.fixTime - lastFix) : kPositionCorrelation * 10.0;
        haveFix = true;
        lastFix = row.fixTime;
        const double keep = std::exp(-dt / kPositionCorrelation);
        // The two factors keep the spread constant whatever the interval. One second gives a keep
        // of 0.967 and, for a noise of 3 m, fresh noise of about 0.76 m; after a gap of 60 s the
        // keep is 0.135 and the error is nearly new.
        positionError = positionError * keep + gaussian3(noise.positionNoise * std::sqrt(1.0 - keep * keep));
        row.latitude += positionError.Y / kEarthRadius * kDegrees;
        // A degree of longitude shrinks with the cosine of the latitude, so the same error in
        // metres becomes a larger angle away from the equator.
        row.longitude += positionError.X / (kEarthRadius * std::cos(row.latitude / kDegrees)) * kDegrees;
        row.altitude += positionError.Z;
        const double speedError = normal(random) * noise.speedNoise;
        // Drawn even when the track is left alone below, so that a slow row does not shift the
        // random sequence of the later rows.
        const double trackError = normal(random) * noise.speedNoise;
        // The error is a sideways speed, which turns the track by its ratio to the ground speed:
        // 0.1 m/s at 43.7 m/s is about 0.13 degrees. Near standstill the ratio would grow without
        // bound, hence the limit. This must come before the next line, which changes the speed.
        if (row.groundSpeed > 1.0) row.track = wrap360(row.track + trackError / row.groundSpeed * kDegrees);
        row.groundSpeed = std::max(0.0, row.groundSpeed + speedError);
    }
}

AccuracyFigures computeAccuracy(const std::vector<MotionRow>& rows, const std::vector<ReplayOutput>& outputs,
                                double warmUp, bool removeHeadingOffset) {
    AccuracyFigures f;
    // Surplus rows or outputs at the end are ignored.
    const std::size_t n = std::min(rows.size(), outputs.size());
    if (n == 0) return f;
    double roll2 = 0, pitch2 = 0, rollTurn2 = 0, pitchTurn2 = 0, inclination2 = 0;
    double labelledHeading2 = 0, labelledTrack2 = 0;
    std::vector<double> headingErrors;
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < n; ++i) {
        const MotionRow& row = rows[i];
        // The warm-up counts from the first row's time, not from zero, and gives the engine time
        // to settle before its errors count.
        if (!row.hasTruth || row.t - rows.front().t < warmUp) continue;
        const ReplayOutput& out = outputs[i];
        // Roll is cyclic and needs the angle difference; pitch does not wrap, so a plain
        // subtraction is enough.
        const double er = getAngleDiff(out.roll, row.roll), ep = out.pitch - row.pitch;
        roll2 += er * er;
        pitch2 += ep * ep;
        f.rollMax = std::max(f.rollMax, std::fabs(er));
        f.pitchMax = std::max(f.pitchMax, std::fabs(ep));
        if (std::fabs(row.roll) > kTurnRoll) {
            rollTurn2 += er * er;
            pitchTurn2 += ep * ep;
            ++f.turnRows;
        }
        const double cosine = bodyDown(row.roll, row.pitch).dotProduct(bodyDown(out.roll, out.pitch));
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN and would spoil the whole sum; the clamp prevents that.
        const double inclination = std::acos(std::max(-1.0, std::min(1.0, cosine))) * kDegrees;
        inclination2 += inclination * inclination;
        headingErrors.push_back(getAngleDiff(out.heading, row.heading));
        // An output labelled as the track is not held against the nose's heading, because wind
        // sets the two apart. These sums use the raw errors, so the heading offset removed further
        // down does not affect them.
        if (!out.headingIsTrack) {
            labelledHeading2 += std::pow(headingErrors.back(), 2);
            ++f.headingLabelledRows;
        } else if (row.hasFix) {
            labelledTrack2 += std::pow(getAngleDiff(out.heading, row.track), 2);
            ++f.trackLabelledRows;
        }
        // Keeps the index of each counted row, so the turn rate loop below covers exactly the same
        // rows.
        used.push_back(i);
        ++f.rows;
    }
    f.rollRms = rms(roll2, f.rows);
    f.pitchRms = rms(pitch2, f.rows);
    f.rollTurnRms = rms(rollTurn2, f.turnRows);
    f.pitchTurnRms = rms(pitchTurn2, f.turnRows);
    f.inclinationRms = rms(inclination2, f.rows);
    f.headingLabelledRms = rms(labelledHeading2, f.headingLabelledRows);
    f.trackLabelledRms = rms(labelledTrack2, f.trackLabelledRows);
    double offset = 0.0;
    // The mean is taken over sines and cosines, so errors of 179 and -179 give 180 and not 0.
    // Errors of 10, 12 and 14 degrees give an offset of 12 and leave -2, 0 and 2, an RMS of about
    // 1.63.
    if (removeHeadingOffset && !headingErrors.empty()) {
        double s = 0.0, c = 0.0;
        for (double e : headingErrors) {
            s += std::sin(e / kDegrees);
            c += std::cos(e / kDegrees);
        }
        offset = std::atan2(s, c) * kDegrees;
    }
    double heading2 = 0.0;
    for (double e : headingErrors) heading2 += std::pow(getAngleDiff(e, offset), 2);
    f.headingRms = rms(heading2, static_cast<int>(headingErrors.size()));

    // The turn rate: against the one the true body rates define, and against the truth heading's change over
    // the second around the row.
    const double rollContribution = FusionSettings().rollContribution;
    double rate2 = 0.0, headingRate2 = 0.0;
    int headingRateRows = 0;
    // Moves only forward over the whole loop, which works because the used indices and the row
    // times both ascend.
    std::size_t first = 0;
    for (std::size_t i : used) {
        rate2 += std::pow(outputs[i].turnRate - turnRateFromBodyRates(rows[i].rate, rollContribution), 2);
        while (first < n && rows[first].t < rows[i].t - 0.5) ++first;
        // Extends the window from the row itself to half a second after it. At the ends of the
        // recording the window is shorter, so the change is divided by the real time span and not
        // by one second.
        std::size_t last = i;
        while (last + 1 < n && rows[last + 1].t <= rows[i].t + 0.5) ++last;
        // A lone row has no span to divide by, and both ends need a true heading. Skipped rows do
        // not count in headingRateRows, so this RMS may rest on fewer rows than the other one.
        if (last <= first || !rows[first].hasTruth || !rows[last].hasTruth) continue;
        const double truth = getAngleDiff(rows[last].heading, rows[first].heading) / (rows[last].t - rows[first].t);
        headingRate2 += std::pow(outputs[i].turnRate - truth, 2);
        ++headingRateRows;
    }
    f.turnRateRms = rms(rate2, f.rows);
    f.headingRateRms = rms(headingRate2, headingRateRows);
    return f;
}

// For a yaw rate of 0.05 rad/s, a roll rate of 0.1 rad/s and a contribution of 0.2 the result is
// 0.07 rad/s, about 4.0 deg/s.
double turnRateFromBodyRates(const Vector3d& bodyRate, double rollContribution) {
    // The upright tablet's device axes: x right, y up, z forward; its rates about up and forward are the body
    // yaw rate and the negated roll rate.
    return (bodyRate.Z + rollContribution * bodyRate.X) * kDegrees;
}

std::string replayCsvHeader() {
    return "t,roll,pitch,heading,heading_is_track,heading_level,turn_rate,attitude_heading\n";
}

std::string replayCsvLine(const ReplayOutput& o) {
    char line[200];
    // The order of the values must match the names in replayCsvHeader. snprintf cuts a line that
    // would not fit the buffer instead of writing past it.
    std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,%.4f,%d,%d,%.4f,%.4f\n", o.t, o.roll, o.pitch, o.heading,
                  o.headingIsTrack ? 1 : 0, o.headingLevel, o.turnRate, o.attitudeHeading);
    return line;
}

// One replayer steps through all rows, so each output depends on the rows before it and the rows
// must be in time order. The empty case returns first because the replayer starts at the first
// row's time.
std::vector<ReplayOutput> replayRows(const std::vector<MotionRow>& rows, std::int32_t lmodeSelected,
                                     double fallbackKnots) {
    std::vector<ReplayOutput> outputs;
    if (rows.empty()) return outputs;
    FusionSettings settings;
    settings.lmodeSelected = lmodeSelected;
    settings.fallbackSpeed = fallbackKnots;
    MotionReplayer replayer(settings, rows.front().t);
    outputs.reserve(rows.size());
    for (const MotionRow& row : rows) outputs.push_back(replayer.step(row));
    return outputs;
}

// The numbers follow the order of the factories: 0 is automatic, then comes one number per
// estimator with the gyro, then one per estimator alone. With four factories the third is 3 with
// the gyro and 7 alone. An index that no factory has gives the first number of the mode.
std::int32_t lmodeFor(int fusionMode, int estimatorIndex) {
    if (fusionMode != FusionMode::GyroWithEstimator && fusionMode != FusionMode::EstimatorOnly) return 0;
    const auto factories = createRotationEstimationFactories();
    const std::int32_t first =
        fusionMode == FusionMode::GyroWithEstimator ? 1 : 1 + static_cast<std::int32_t>(factories.size());
    for (std::size_t p = 0; p < factories.size(); ++p)
        if (factories[p]->getIndex() == estimatorIndex) return first + static_cast<std::int32_t>(p);
    return first;
}

std::int32_t gyroWithAtRestMode() {
    return lmodeFor(FusionMode::GyroWithEstimator, EstimatorIndex::AccMagAtRest);
}

// Segments are appended to the same rows and each continues from the state the previous one left,
// so changing one moves everything after it. The seed drives the turbulence only; sensor noise is
// added by the caller.
std::vector<MotionRow> roughFlight(std::uint32_t seed) {
    constexpr double kSpeed = 43.7;  // 85 kt
    SyntheticFlight flight(50.0, kSpeed, 140.0);
    SyntheticFlight::Place place;
    place.latitude = -33.95;
    place.longitude = 151.18;
    place.altitude = 300.0;
    place.dip = -64.0;
    place.declination = 12.8;
    flight.setPlace(place);
    flight.setWind(12.9, 60.0);  // 25 kt from 240
    flight.setTurbulence(1.5, 1.0, seed);
    std::vector<MotionRow> rows;
    const auto straight = [&](double seconds) { flight.fly({seconds, Vector3d(0.0, 0.0, 0.0)}, rows); };
    // Turns the angle into a constant pitch rate over two seconds, so 6 degrees are flown at 3
    // deg/s. The three calls below add up to zero (6, -10, 4), which brings the nose back to where
    // it began.
    const auto pitch = [&](double degrees) { flight.fly({2.0, Vector3d(0.0, toRadians(degrees) / 2.0, 0.0)}, rows); };
    straight(50.0);
    // The sign of the bank sets the direction of the turn, while the duration is asked for with
    // its magnitude.
    flight.coordinatedTurn(-30.0, flight.turnDuration(30.0, 360.0), rows);
    straight(25.0);
    flight.coordinatedTurn(52.0, flight.turnDuration(52.0, 180.0), rows);
    straight(20.0);
    pitch(6.0);
    straight(40.0);
    pitch(-10.0);
    straight(30.0);
    pitch(4.0);
    straight(15.0);
    flight.coordinatedTurn(20.0, flight.turnDuration(20.0, 270.0), rows);
    straight(40.0);
    flight.coordinatedTurn(-45.0, flight.turnDuration(45.0, 90.0), rows);
    straight(30.0);
    return rows;
}

// The noise is added after the fixes are taken out, so the position error wanders on across the
// gap. It leaves the rows' roll alone, so the same rows serve as input and as truth.
OutageFigures runFixOutage(const MotionNoise& noise) {
    constexpr double kSpeed = 51.4444;  // 100 kt
    constexpr double kOutageStart = 300.0, kOutageEnd = 360.0;
    // A level turn needs tan(bank) = speed x turn rate / gravity. At 51.4 m/s and 3 deg/s that is
    // about 0.275, a bank of about 15.4 degrees.
    const double bank = std::atan(kSpeed * 3.0 / kDegrees / kGravity) * kDegrees;  // standard rate
    SyntheticFlight flight(50.0, kSpeed, 30.0);
    std::vector<MotionRow> rows;
    flight.coordinatedTurn(bank, kOutageEnd + 60.0, rows);
    for (MotionRow& row : rows)
        if (row.t >= kOutageStart && row.t < kOutageEnd) row.hasFix = false;
    addMotionNoise(rows, noise);
    const std::vector<ReplayOutput> outputs = replayRows(rows);
    OutageFigures f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double error = std::fabs(getAngleDiff(outputs[i].roll, rows[i].roll));
        if (rows[i].t < kOutageEnd) {
            // Overwritten on every row until the fixes return, so the error of the last row before
            // that moment stands.
            f.rollErrorAtEnd = error;
        } else if (f.recoverySeconds < 0.0 && error < 1.0) {
            // The negative start value marks that no time is set yet, so only the first row below
            // 1 degree counts; a later rise above it changes nothing.
            f.recoverySeconds = rows[i].t - kOutageEnd;
        }
    }
    return f;
}

// The result tells whether the recordings could be read, not whether the goals were met: a NOT MET
// appears only in the text. An unreadable recording is reported and the rest still run.
bool printAccuracyReport(const std::string& folder, std::uint32_t seed, std::ostream& out, bool withOutage) {
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, ".csv") || endsWith(name, ".csv.gz")) files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting keeps reports comparable between runs and machines.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        out << "no recordings (*.csv, *.csv.gz) in " << folder << "\n";
        return false;
    }
    out << std::fixed << std::setprecision(2);
    bool ok = true;
    for (const std::string& path : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        std::vector<MotionRow> rows;
        std::string reason;
        if (!readMotionRecording(path, rows, reason) || rows.empty()) {
            out << name << ": " << (reason.empty() ? std::string("no rows") : reason) << "\n";
            ok = false;
            continue;
        }
        // A single row with a fix is enough to treat the recording as a flight.
        const bool fixes = std::any_of(rows.begin(), rows.end(), [](const MotionRow& r) { return r.hasFix; });
        if (fixes) {
            printFlightFigures(name, rows, seed, out);
            continue;
        }
        // A hand-held device's heading: that of its attitude (the heading output is the aircraft's, of the
        // forward axis levelled).
        const auto attitudeHeadings = [](std::vector<ReplayOutput> outputs) {
            // The list is taken by value, so the swap stays in this copy and computeAccuracy can
            // be used unchanged.
            for (ReplayOutput& o : outputs) o.heading = o.attitudeHeading;
            return outputs;
        };
        const AccuracyFigures automatic = computeAccuracy(rows, attitudeHeadings(replayRows(rows)), 10.0, true);
        const AccuracyFigures atRest =
            computeAccuracy(rows, attitudeHeadings(replayRows(rows, gyroWithAtRestMode())), 10.0, true);
        out << name << " (no fixes, clean, after 10 s, heading offset removed, " << automatic.rows << " rows):\n"
            << "  inclination / heading RMS: automatic mode " << automatic.inclinationRms << " / "
            << automatic.headingRms << ", gyro with acceleration and field at rest " << atRest.inclinationRms << " / "
            << atRest.headingRms << "\n";
        for (const PublishedFigures& p : kPublished) {
            if (name.rfind(p.prefix, 0) != 0) continue;
            // Inclination and heading must both hold, because the larger excess is tested against
            // 0. For broad-02 the goals are 0.80 and 2.89; errors of 0.70 and 3.00 give excesses
            // of -0.10 and 0.11, so the verdict is NOT MET.
            const double inclinationGoal = std::max(p.madgwickInclination, p.mahonyInclination);
            const double headingGoal = std::max(p.madgwickHeading, p.mahonyHeading);
            out << "  published, one parameter set: Madgwick " << p.madgwickInclination << " / " << p.madgwickHeading
                << ", Mahony " << p.mahonyInclination << " / " << p.mahonyHeading << "; automatic mode "
                << verdict(std::max(automatic.inclinationRms - inclinationGoal, automatic.headingRms - headingGoal),
                           0.0)
                << ", at-rest mode "
                << verdict(std::max(atRest.inclinationRms - inclinationGoal, atRest.headingRms - headingGoal), 0.0)
                << " (against the worse of the two)\n";
        }
    }
    if (!withOutage) return ok;
    printFlightFigures("synthetic rough flight, seed " + std::to_string(seed), roughFlight(seed), seed, out);
    const OutageFigures outage = runFixOutage(MotionNoise::mems(seed));
    out << "60 s fix outage in a standard-rate turn (MEMS noise seed " << seed << "): roll error "
        << outage.rollErrorAtEnd << " deg at its end (goal 5, " << verdict(outage.rollErrorAtEnd, 5.0)
        << "), within 1 deg again after ";
    // Must be tested before the verdict, which would accept -1 as being below the goal of 10.
    if (outage.recoverySeconds < 0.0) {
        out << "more than 60 s (goal 10, NOT MET)\n";
    } else {
        out << outage.recoverySeconds << " s (goal 10, " << verdict(outage.recoverySeconds, 10.0) << ")\n";
    }
    return ok;
}

}  // namespace altivue

/*
 * Brings a sensor fusion worker up and down, hands it calibration and copies its results out for
 * the main thread. The first update loads the calibration file and starts the worker; once
 * pollStart sees it up, the installation and biases go to it through change flags, and later
 * updates copy the worker's records into the published set that the getters read without a lock. A
 * failed start or a lost worker ends in failStart, after which the next update starts afresh. User
 * commands arrive through setInstallation, which changes, reverts or saves the offsets or runs the
 * blocking gyro calibration directly on the active source.
 */
#include "fusion/InternalSensorFusion.h"

#include <cmath>
#include <iostream>
#include <utility>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "fusion/worker/FusionWorker.h"
#include "sensors/IRawSource.h"

namespace altivue {
namespace {

// All keys of data/calibration.ini are in the root section.
const std::string kRoot;
const std::vector<std::int32_t> kServedTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10};
constexpr std::int32_t kStartPollMs = 10;
// The longest sleep of a worker whose source delivers nothing: how soon it notices the stop.
constexpr std::int32_t kIdleWaitMs = 50;
constexpr double kAbsoluteZero = -273.15;
constexpr std::int64_t kCalibrationSampleMs = 9999;
constexpr std::int32_t kCalibrationDoneMs = 3000;
constexpr std::int32_t kCalibrationErrorMs = 30000;
const char* const kOffsetsNotSavedText = "Error: The installation offsets could not be saved.";

// Key of one coordinate of a stored point: magKey(0, "X") gives mag[0].X. loadCalibration and
// saveCalibration share it, so the names they read and write cannot drift apart.
std::string magKey(std::size_t i, const char* axis) {
    return "mag[" + std::to_string(i) + "]." + axis;
}

}  // namespace

InternalSensorFusion::InternalSensorFusion(FusionEnvironment environment, OwnedRotationEstimations estimators,
                                           std::string calibrationPath, const FusionSettings& settings,
                                           std::int32_t fusionMode, std::int32_t estimatorIndex, bool attitudeEnabled)
    : environment_(std::move(environment)),
      estimators_(std::move(estimators)),
      calibrationPath_(std::move(calibrationPath)),
      settings_(settings),
      fusionMode_(fusionMode),
      estimatorIndex_(estimatorIndex),
      attitudeEnabled_(attitudeEnabled),
      fallbackSpeed_(settings.fallbackSpeed) {
    // Clamping comes before the recovery time is read below, so the calibration times derive from
    // a value within the working range.
    settings_.clampToWorkingRanges();
    publishedLevels_.fill(WRONG);
    workerLevels_.fill(WRONG);
    // A time of minus the recovery time counts as long past: with a recovery of 60 the stamp is
    // -60, and at clock second 0 the full 60 seconds have already gone by.
    const std::int64_t recovery = -static_cast<std::int64_t>(settings_.autoCalibRecoveryTime);
    calibration_.lastGyroCalibration = recovery;
    calibration_.lastRestCalibration = recovery;
}

// The join in stop comes before the save, so the file receives the worker's final points. A failed
// start has cleared started_, and then nothing is written.
InternalSensorFusion::~InternalSensorFusion() {
    if (started_) {
        stop();
        saveCalibration(true);
    }
}

// Value and flag change under one lock, so the worker cannot find the flag raised with the old
// speed.
void InternalSensorFusion::setFallbackSpeed(double knots) {
    std::lock_guard<std::mutex> lock(dataMutex_);
    fallbackSpeed_ = knots;
    fallbackChanged_ = true;
}

ISensorData* InternalSensorFusion::getData(std::int32_t type) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with negative pressures. The temperature test below works the same way.
    if (type == SensorDataType::InsidePressure && !(published_.pressure.value >= 0.0)) return nullptr;
    if (type == SensorDataType::InsideTemperature && !(published_.temperature.value >= kAbsoluteZero)) {
        return nullptr;
    }
    return published_.get(type);
}

// The answer can change while running: inside pressure and temperature count as supported only
// while their published value is plausible.
bool InternalSensorFusion::supportsType(std::int32_t type) {
    return getData(type) != nullptr;
}

std::vector<std::int32_t> InternalSensorFusion::getTypes() const {
    return kServedTypes;
}

SensorWarningLevel InternalSensorFusion::getWarningLevel(std::int32_t type) const {
    // The range test must come first, since the type is used directly as an array index.
    return isSensorDataType(type) ? publishedLevels_[type] : WRONG;
}

std::string InternalSensorFusion::getStatusText() {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return statusText_;
}

std::array<double, 3> InternalSensorFusion::getInstallationOffsets() const {
    return offsets_;
}

// The order of the factors matters because rotations do not commute. The arguments follow the
// order of offsets_: pitch, yaw, roll.
Matrix3x3 InternalSensorFusion::installationMatrix(double pitch, double yaw, double roll) {
    return Matrix3x3::multiply(
        Matrix3x3::rotationAboutY(toRadians(yaw)),
        Matrix3x3::multiply(Matrix3x3::rotationAboutX(toRadians(pitch)), Matrix3x3::rotationAboutZ(toRadians(roll))));
}

// Operation 0 calibrates the gyro, 1 applies the given offsets, 2 goes back to the last saved ones
// and 3 keeps the current ones in the file. Operations 1 and 2 take effect without touching the
// file; any other number does nothing and returns true.
bool InternalSensorFusion::setInstallation(std::int32_t operation, const std::array<double, 3>& values) {
    if (operation == 0) {
        // offsets_ holds pitch, yaw, roll, but the calibration takes yaw first, hence the indices
        // 1, 0, 2.
        const GyroCalibrationResult result = runGyroRateCalibration(offsets_[1], offsets_[0], offsets_[2]);
        const bool done = result == GyroCalibrationResult::Done;
        postMessage(describe(result), !done, done ? kCalibrationDoneMs : kCalibrationErrorMs);
        return done;
    }
    if (operation == 1 || operation == 2) {
        offsets_ = operation == 1 ? values : savedOffsets_;
        // The matrix is computed before the lock is taken, and matrix and flag are then stored
        // together, so the worker never sees a new flag with an old matrix.
        const Matrix3x3 m = installationMatrix(offsets_[0], offsets_[1], offsets_[2]);
        std::lock_guard<std::mutex> lock(calibrationMutex_);
        calibration_.installation = m;
        calibration_.installationChanged = true;
    } else if (operation == 3) {
        savedOffsets_ = offsets_;
        if (calibrationPath_.empty()) return true;
        IniFile ini;
        // The file also holds the biases and magnetometer points, so it is read first and only the
        // three offset keys are replaced.
        ini.load(calibrationPath_);
        ini.setValue(kRoot, "Pitch", doubleToString(offsets_[0]));
        ini.setValue(kRoot, "Yaw", doubleToString(offsets_[1]));
        ini.setValue(kRoot, "Roll", doubleToString(offsets_[2]));
        if (!ini.save(calibrationPath_)) {
            logMessage("ERROR: cannot save the installation offsets to " + calibrationPath_ + "\n");
            postMessage(kOffsetsNotSavedText, true, kCalibrationErrorMs);
            return false;
        }
    }
    return true;
}

const char* InternalSensorFusion::describe(GyroCalibrationResult result) {
    switch (result) {
        case GyroCalibrationResult::Done:
            return "Gyro rate calibration done.";
        case GyroCalibrationResult::SaveFailed:
            return "Error: The gyro rate calibration could not be saved; it applies until the program ends.";
        case GyroCalibrationResult::Moving:
            return "Gyro rate calibration refused: the device is moving.\nCalibrate on the ground, at rest, "
                   "without touching the device.";
        case GyroCalibrationResult::NoSamples:
            return "Gyro rate calibration failed: no sensor data.";
    }
    return "";
}

// When the ground speed level is WRONG the speed is ignored and the gyroscope alone decides. The
// rates are compared with zero here, whereas the calibration compares its samples with their own
// mean.
bool InternalSensorFusion::isAtRestOnGround() const {
    const bool speedKnown = publishedLevels_[SensorDataType::GroundSpeed] != WRONG;
    if (speedKnown && published_.groundSpeed.groundSpeed > kMaxRestGroundSpeed) return false;
    const Vector3d& rate = published_.raw.gyroscope;
    return !(std::fabs(rate.X) > kMaxRestRate || std::fabs(rate.Y) > kMaxRestRate || std::fabs(rate.Z) > kMaxRestRate);
}

void InternalSensorFusion::showCalibrationProgress(const std::string& text) {
    if (environment_.showProgress) {
        environment_.showProgress(text);
    } else {
        logMessage(text + "\n");
    }
}

// Each of the five texts stands for 25 sleeps of 40 ms, which is one second; the short sleeps let
// keepAlive run about 25 times a second instead of freezing the window.
void InternalSensorFusion::showCalibrationCountdown(const std::string& prefix) {
    for (int i = 0; i < 5; ++i) {
        showCalibrationProgress(prefix + " starting in " + std::to_string(5 - i) + " seconds...");
        for (int k = 0; k < 25; ++k) {
            sleepMs(40);
            if (environment_.keepAlive) environment_.keepAlive();
        }
    }
}

GyroCalibrationResult InternalSensorFusion::runGyroRateCalibration(double yaw, double pitch, double roll) {
    // Refusing here, before the flag is raised and the source is reset, leaves the running
    // calibration untouched.
    if (!isAtRestOnGround()) return GyroCalibrationResult::Moving;
    gyroRateCalibrated_ = true;
    {
        std::lock_guard<std::mutex> lock(calibrationMutex_);
        // The flag rises before the source loses its corrections and falls only after the results
        // and their change flags are stored.
        calibrationInProgress_ = true;
    }
    showCalibrationCountdown("The gyro rate calibration is");
    const std::int64_t t0 = getMilliseconds();
    const Matrix3x3 m = installationMatrix(pitch, yaw, roll);
    IRawSource* source = activeSource_.load();
    if (source) {
        // A default matrix and zero offsets make the source deliver uncorrected values. With the
        // old bias still applied, the mean would measure only what that bias leaves over, and
        // storing it would lose the old part.
        source->setInstallationMatrix(environment_.pointerHolder, Matrix3x3());
        source->setGyroOffsets(environment_.pointerHolder, 0.0, 0.0, 0.0, 0.0);
    }
    std::vector<double> magnitudes;
    std::vector<Vector3d> rates;
    for (;;) {
        // The source is fetched anew each round because the worker owns the pointer and may clear
        // it. A null source ends the sampling early, and the samples gathered so far are still
        // evaluated.
        source = activeSource_.load();
        const std::int64_t elapsed = getMilliseconds() - t0;
        if (!source || elapsed > kCalibrationSampleMs) break;
        Vector3d v;
        // Both vectors are read between lockAndRead and unlock, so they belong to the same
        // reading. One entry goes into each list per round, which lets the loops below use one
        // index for both.
        source->lockAndRead(environment_.pointerHolder, static_cast<std::int32_t>(getMilliseconds()));
        source->getAcceleration(v);
        magnitudes.push_back(v.getLength());
        source->getGyro(v);
        rates.push_back(v);
        source->unlock();
        sleepMs(2);
        // Elapsed time is rounded to whole seconds: at 4300 ms the text says 6, and from 9500 ms
        // on it says 0.
        const long remaining = 10 - std::lround(static_cast<double>(elapsed) / 1000.0);
        showCalibrationProgress("Gyro rate calibration in progress...\nDo not touch, move or rotate the tablet.\n" +
                                std::to_string(remaining) + " seconds remaining...");
    }

    GyroCalibrationResult result = GyroCalibrationResult::Done;
    Vector3d meanRate(0.0, 0.0, 0.0);
    double meanMagnitude = 0.0;
    if (rates.empty()) {
        result = GyroCalibrationResult::NoSamples;
    } else {
        for (std::size_t i = 0; i < rates.size(); ++i) {
            meanRate = meanRate + rates[i];
            meanMagnitude += magnitudes[i];
        }
        meanRate = meanRate * (1.0 / static_cast<double>(rates.size()));
        meanMagnitude /= static_cast<double>(rates.size());
        // NaN would slip through the comparison with the limit, so finiteness is tested on its
        // own. With gravity at 9.81 and a limit of 2.0, means from 7.81 to 11.81 pass.
        bool moved = !std::isfinite(meanMagnitude) || std::fabs(meanMagnitude - kGravity) > kMaxGravityError;
        // Samples are judged by their distance from the mean, because a constant offset is the
        // very bias being measured. With a mean of 0.02 rad/s on an axis, a sample of 0.08 is 0.06
        // away, above the limit of 0.05, and counts as movement.
        for (std::size_t i = 0; i < rates.size() && !moved; ++i) {
            const Vector3d d = rates[i] - meanRate;
            moved = std::fabs(d.X) > kMaxRestRate || std::fabs(d.Y) > kMaxRestRate || std::fabs(d.Z) > kMaxRestRate ||
                    std::fabs(magnitudes[i] - meanMagnitude) > kMaxRestAccelerationSpread;
        }
        if (moved) result = GyroCalibrationResult::Moving;
    }

    {
        std::lock_guard<std::mutex> lock(calibrationMutex_);
        if (result == GyroCalibrationResult::Done) {
            // Both values are corrections to add: a mean rate of 0.02 stores -0.02, and a mean
            // magnitude of 9.70 stores a length bias of 0.11.
            calibration_.gyroBias = meanRate * -1.0;
            calibration_.accelerationLengthBias = kGravity - meanMagnitude;
            calibration_.lastGyroCalibration = static_cast<std::int64_t>(getSeconds());
            calibration_.lastRestCalibration = -static_cast<std::int64_t>(settings_.autoCalibRecoveryTime);
            // The matrix comes from the angles passed in, so a successful run also puts those into
            // force; after a failure the former matrix stays.
            calibration_.installation = m;
        }
        // The source was reset to uncorrected values: the worker hands it the kept or the new calibration.
        calibration_.calibrationChanged = true;
        calibration_.installationChanged = true;
    }
    // saveCalibration locks calibrationMutex_ itself and std::mutex is not recursive, so the block
    // above has to end first. When writing fails, the new values remain in force and only the
    // result changes.
    if (result == GyroCalibrationResult::Done && !saveCalibration(false)) {
        logMessage("ERROR: cannot save the gyro rate calibration to " + calibrationPath_ + "\n");
        result = GyroCalibrationResult::SaveFailed;
    }
    {
        std::lock_guard<std::mutex> lock(calibrationMutex_);
        calibrationInProgress_ = false;
    }
    return result;
}

// Everything is parsed into locals and then stored under one short lock. The installation matrix
// is not built here; pollStart does that from offsets_ once the worker is up.
void InternalSensorFusion::loadCalibration() {
    IniFile ini;
    if (!calibrationPath_.empty()) ini.load(calibrationPath_);
    const auto number = [&](const std::string& key) {
        const double v = toDouble(ini.getValue(kRoot, key));
        // A non-finite number in the file becomes 0.0, which keeps NaN and infinity out of the
        // biases, offsets and points.
        return std::isfinite(v) ? v : 0.0;
    };
    const Vector3d bias(number("GyroBias.X"), number("GyroBias.Y"), number("GyroBias.Z"));
    const double lengthBias = number("AccLenBias");
    offsets_ = {number("Pitch"), number("Yaw"), number("Roll")};
    savedOffsets_ = offsets_;
    const std::uint32_t count = stringToUnsigned(ini.getValue(kRoot, "magCount"));
    std::vector<Vector3d> points;
    // A damaged count must not make the start allocate without bound; the sampler keeps 100 points anyway.
    for (std::uint32_t i = 0; i < count && i < 100000; ++i) {
        points.emplace_back(number(magKey(i, "X")), number(magKey(i, "Y")), number(magKey(i, "Z")));
    }
    std::lock_guard<std::mutex> lock(calibrationMutex_);
    calibration_.gyroBias = bias;
    calibration_.accelerationLengthBias = lengthBias;
    magnetometerPoints_ = std::move(points);
}

// Loading first preserves the installation offsets, and also the stored points when none are to be
// written. If 3 points replace 5, the keys of mag[3] and mag[4] may stay behind, but magCount is
// then 3 and loadCalibration stops there. The lock is held through the write, so the values saved
// belong together.
bool InternalSensorFusion::saveCalibration(bool withMagnetometer) {
    if (calibrationPath_.empty()) return true;
    IniFile ini;
    ini.load(calibrationPath_);
    std::lock_guard<std::mutex> lock(calibrationMutex_);
    ini.setValue(kRoot, "GyroBias.X", doubleToString(calibration_.gyroBias.X));
    ini.setValue(kRoot, "GyroBias.Y", doubleToString(calibration_.gyroBias.Y));
    ini.setValue(kRoot, "GyroBias.Z", doubleToString(calibration_.gyroBias.Z));
    ini.setValue(kRoot, "AccLenBias", doubleToString(calibration_.accelerationLengthBias));
    if (withMagnetometer && !magnetometerPoints_.empty()) {
        ini.setValue(kRoot, "magCount", uintToString(static_cast<std::uint32_t>(magnetometerPoints_.size())));
        for (std::size_t i = 0; i < magnetometerPoints_.size(); ++i) {
            ini.setValue(kRoot, magKey(i, "X"), doubleToString(magnetometerPoints_[i].X));
            ini.setValue(kRoot, magKey(i, "Y"), doubleToString(magnetometerPoints_[i].Y));
            ini.setValue(kRoot, magKey(i, "Z"), doubleToString(magnetometerPoints_[i].Z));
        }
    }
    return ini.save(calibrationPath_);
}

void InternalSensorFusion::threadMain() {
    // The worker is a local variable, so its construction and destruction both happen on this
    // thread.
    FusionWorker worker(*this);
    // A source without motion sensors lets the worker sleep until it delivers.
    while (worker.runPass()) worker.waitForDelivery(kIdleWaitMs);
}

// The flags are reset before the worker exists. A stop request left by a failed start would end
// the new worker at once, and a stale workerUp_ would make pollStart report it up too early.
void InternalSensorFusion::beginStart() {
    started_ = true;
    loadCalibration();
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        workerUp_ = false;
    }
    logMessage("Creating Fusion Thread...\n");
    startBegan_ = getSeconds();
    startPending_ = true;
    if (environment_.inlineWorker) {
        // The worker is constructed on the caller's thread, and from then on advances only when
        // runWorkerPass is called.
        inlineWorker_ = std::make_unique<FusionWorker>(*this);
    } else {
        thread_ = std::thread(&InternalSensorFusion::threadMain, this);
    }
}

// The code from the reset of startPending_ down to the last return runs once per start; later
// calls answer Up from the flag without looking at workerUp_, which update checks itself.
InternalSensorFusion::StartState InternalSensorFusion::pollStart() {
    if (!started_) return StartState::Failed;
    if (!startPending_) return StartState::Up;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        if (!workerUp_) {
            // With a start at second 100.0 and a timeout of 10, a poll at 109.9 still waits and
            // one at 110.0 gives up.
            if (getSeconds() - startBegan_ < kStartTimeoutS) return StartState::Waiting;
            startPending_ = false;
            // Unlocked below: failStart joins the worker, which takes this mutex.
        }
    }
    if (!startPending_) {
        failStart();
        return StartState::Failed;
    }
    startPending_ = false;
    const Matrix3x3 m = installationMatrix(offsets_[0], offsets_[1], offsets_[2]);
    std::lock_guard<std::mutex> lock(calibrationMutex_);
    // The worker receives its first installation and biases here, through the same change flags
    // that later changes use.
    calibration_.installation = m;
    calibration_.installationChanged = true;
    const std::int64_t recovery = -static_cast<std::int64_t>(settings_.autoCalibRecoveryTime);
    calibration_.lastGyroCalibration = recovery;
    calibration_.lastRestCalibration = recovery;
    calibration_.calibrationChanged = true;
    return StartState::Up;
}

// Returns false whether the worker came up or not, so the update that starts the engine publishes
// nothing; the next one does.
bool InternalSensorFusion::start() {
    beginStart();
    while (pollStart() == StartState::Waiting) sleepMs(kStartPollMs);
    return false;
}

// The caller must not hold threadMutex_, since stop waits for the worker. Clearing started_ lets
// the next update try again and keeps the destructor from saving.
void InternalSensorFusion::failStart() {
    if (environment_.showError) {
        environment_.showError(kStartFailedText);
    } else {
        logMessage(std::string(kStartFailedText) + "\n");
    }
    stop();
    started_ = false;
}

// The request is set in its own block so that the mutex is free during the join; a worker waiting
// for it could otherwise never see the request. Repeated calls are harmless, and started_ stays
// set, so the destructor still saves after an explicit stop.
void InternalSensorFusion::stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    inlineWorker_.reset();
}

bool InternalSensorFusion::runWorkerPass() {
    return inlineWorker_ && inlineWorker_->runPass();
}

// The three output parameters are written only when a message is pending and otherwise keep the
// caller's values. A message can arrive even if the later copy brings no new data.
bool InternalSensorFusion::update(std::string& text, std::int32_t& displayMs, bool& urgent) {
    if (!started_) {
        return start();
    }
    if (startPending_ && pollStart() != StartState::Up) return false;
    {
        std::unique_lock<std::mutex> lock(threadMutex_);
        // The worker can also go down after a good start. The lock is released before failStart,
        // which joins the thread.
        if (!workerUp_) {
            lock.unlock();
            failStart();
            return false;
        }
        if (messagePending_) {
            messagePending_ = false;
            text = messageText_;
            displayMs = messageMs_;
            urgent = messageUrgent_;
        }
    }
    // Levels, reasons and records are copied under one lock, so they come from the same state of
    // the worker.
    std::lock_guard<std::mutex> lock(dataMutex_);
    publishedLevels_ = workerLevels_;
    publishedReasons_ = workerReasons_;
    published_ = workerSet_;
    publishedFlag_ = true;
    return true;
}

std::array<bool, 4> InternalSensorFusion::querySensorAvailability() {
    std::array<bool, 4> available{false, false, false, false};
    // pollStart can complete a pending start here, or report its failure, just as an update would.
    if (!started_ || pollStart() != StartState::Up) return available;
    IRawSource* source = activeSource_.load();
    if (!source) {
        logMessage("source n/A\n");
        return available;
    }
    Vector3d v;
    GPS_Data scratch;
    source->lockAndRead(environment_.pointerHolder, static_cast<std::int32_t>(getMilliseconds()));
    available[0] = source->getGyro(v);
    available[1] = source->getAcceleration(v);
    available[2] = source->getMagneticField(v);
    available[3] = source->getGPS(scratch);
    source->unlock();
    return available;
}

// There is a single slot: a message posted before the previous one was fetched replaces it.
void InternalSensorFusion::postMessage(const std::string& text, bool urgent, std::int32_t displayMs) {
    std::lock_guard<std::mutex> lock(threadMutex_);
    messageText_ = text;
    messageUrgent_ = urgent;
    messageMs_ = displayMs;
    messagePending_ = true;
}

void InternalSensorFusion::updateStatusText(bool gpsGood, bool accelerometer, bool gyroscope, bool magnetometer) {
    const auto word = [](bool available) { return available ? "available\n" : "not available\n"; };
    std::string text = std::string("Accelerometer: ") + word(accelerometer) + "Gyroscope: " + word(gyroscope) +
                       "Magnetometer: " + word(magnetometer) +
                       "GPS (fixes from gpsd): " + (gpsGood ? "likely reliable\n" : "not reliable or not available\n");
    // The text is assembled before locking, so a reader in getStatusText waits only for the move.
    std::lock_guard<std::mutex> lock(statusMutex_);
    statusText_ = std::move(text);
}

}  // namespace altivue

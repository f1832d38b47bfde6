// The fusion sensor: what it answers before and after its engine exists, the radio box's records for the
// types the fusion does not serve, messages during the sensor setup, and the factory's settings.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <optional>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "fusion/FlightStateIMU.h"
#include "sensors/InternalRawDataSource.h"
#include "sensors/SensorData.h"
#include "sensors/TrafficData.h"

using namespace altivue;

namespace {

// A radio box with fixed channel records.
class FakeRadio : public IRadioManager {
public:
    std::uint32_t getChannelCount() const override { return static_cast<std::uint32_t>(records.size()); }
    std::uint64_t getChannelId(std::uint32_t) const override { return 0; }
    void sendCommand(std::uint8_t, std::uint8_t, std::uint64_t) override {}
    std::uint32_t getChannelType(std::uint32_t) const override { return 0; }
    std::uint64_t getChannelValue(std::uint32_t) const override { return 0; }
    ISensorData* getChannelData(std::uint32_t i) const override { return i < records.size() ? records[i] : nullptr; }
    void update() override { ++updates; }
    void requestData() override {}

    std::vector<ISensorData*> records;
    int updates = 0;
};

struct Posted {
    std::string text;
    std::int32_t level;
    std::int32_t ms;
};

struct Fixture {
    Fixture() {
        services.createRadio = [this](const std::string& address) -> std::unique_ptr<IRadioManager> {
            radioAddress = address;
            auto r = std::make_unique<FakeRadio>();
            radio = r.get();
            r->records = {&traffic, &localizer, nullptr, &altitude};
            return r;
        };
        services.setMessage = [this](const void*, const std::string& text, std::int32_t level, std::int32_t ms) {
            posted.push_back({text, level, ms});
        };
        services.environment.inlineWorker = true;
        services.environment.createSource = []() -> std::unique_ptr<IRawSource> {
            auto source = std::make_unique<InternalRawDataSource>(nullptr, DeviceBackends(), false);
            source->startUpdates();
            return source;
        };
    }
    FlightStateIMUServices services;
    FakeRadio* radio = nullptr;
    std::string radioAddress = "unset";
    Traffic_Data traffic;
    LocGs_Data localizer{true};
    Altitude_Data altitude;
    std::vector<Posted> posted;
};

}  // namespace

TEST(FlightStateIMU, BeforeTheEngineOnlyRadioRecordsAreServed) {
    Fixture f;
    FusionSettings settings;
    settings.radioBoxAddress = "10.10.10.1";
    FlightStateIMU sensor(f.services, settings);
    EXPECT_EQ(f.radioAddress, "10.10.10.1");
    EXPECT_EQ(sensor.getName(), "Official SensorFusion");
    EXPECT_TRUE(sensor.getTypes().empty());
    EXPECT_EQ(sensor.getStatusText(), "n/A");
    EXPECT_FALSE(sensor.isCalibrated());
    for (std::int32_t t = 0; t < kSensorDataTypeCount; ++t) {
        EXPECT_FALSE(sensor.supportsType(t)) << t;
        EXPECT_EQ(sensor.getWarningLevel(t), WRONG) << t;
    }
    // The slots are filled by update; no record before.
    EXPECT_EQ(sensor.getData(SensorDataType::Traffic), nullptr);
}

TEST(FlightStateIMU, EngineRecordsComeFirstAndTheRadioFillsTheOtherTypes) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    Fixture f;
    FlightStateIMU sensor(f.services, FusionSettings());
    EXPECT_FALSE(sensor.update());  // creates the engine
    ASSERT_NE(sensor.getEngine(), nullptr);
    EXPECT_FALSE(sensor.update());  // starts it
    sensor.getEngine()->runWorkerPass();
    EXPECT_TRUE(sensor.update());
    EXPECT_EQ(f.radio->updates, 3);
    EXPECT_EQ(sensor.getData(SensorDataType::Traffic), &f.traffic);
    EXPECT_EQ(sensor.getData(SensorDataType::Localizer), &f.localizer);
    EXPECT_EQ(sensor.getData(SensorDataType::Glideslope), nullptr);
    EXPECT_FALSE(sensor.supportsType(SensorDataType::Traffic));
    EXPECT_FALSE(sensor.supportsType(SensorDataType::Localizer));
    // Altitude is the fusion's own.
    EXPECT_EQ(sensor.getData(SensorDataType::Altitude), sensor.getEngine()->getData(SensorDataType::Altitude));
    EXPECT_TRUE(sensor.supportsType(SensorDataType::Altitude));
    EXPECT_EQ(sensor.getTypes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10}));
    EXPECT_NE(sensor.getStatusText().find("Gyroscope: not available"), std::string::npos);
    // A channel that goes silent leaves its slot empty in the next frame.
    f.radio->records[0] = nullptr;
    sensor.update();
    EXPECT_EQ(sensor.getData(SensorDataType::Traffic), nullptr);
}

TEST(FlightStateIMU, MessagesDuringTheSetupAreDropped) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    Fixture f;
    FlightStateIMU sensor(f.services, FusionSettings());
    sensor.update();
    sensor.update();
    sensor.beginSetup();
    sensor.getEngine()->runWorkerPass();  // no fix: the bad-fix warning
    sensor.update();
    EXPECT_TRUE(f.posted.empty());
    sensor.endSetup();
    sensor.update();  // the dropped message is not queued
    EXPECT_TRUE(f.posted.empty());
    sensor.getEngine()->runWorkerPass();
    sensor.update();
    ASSERT_EQ(f.posted.size(), 1u);
    EXPECT_EQ(f.posted[0].text, "Warning: Bad gps / Low pose accuracy.");
    EXPECT_EQ(f.posted[0].level, 3);
    EXPECT_EQ(f.posted[0].ms, 2000);
}

// The fix warning speaks of the fusion's own position: while another sensor supplies the position it is not
// shown; without any source, or with the fusion as the source, it is.
TEST(FlightStateIMU, FixWarningOnlyWhileNoOtherSensorSuppliesThePosition) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    Fixture f;
    FlightStateIMU* self = nullptr;
    FlightStateIMU other(f.services, FusionSettings());
    const ISensor* source = nullptr;
    f.services.positionSource = [&source] { return source; };
    FlightStateIMU sensor(f.services, FusionSettings());
    self = &sensor;
    sensor.update();
    sensor.update();
    const std::pair<const ISensor*, bool> cases[] = {{&other, false}, {nullptr, true}, {self, true}};
    for (const auto& [supplier, shown] : cases) {
        source = supplier;
        f.posted.clear();
        sensor.getEngine()->runWorkerPass();  // no fix: the bad-fix warning
        sensor.update();
        EXPECT_EQ(f.posted.size(), shown ? 1u : 0u) << (supplier == self ? "self" : supplier ? "other" : "none");
    }
}

TEST(FlightStateIMUFactory, TypesAndModeMapping) {
    FlightStateIMUFactory factory(nullptr);
    EXPECT_EQ(factory.getName(), "Official SensorFusion");
    EXPECT_EQ(factory.getTypes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10, 15, 16, 17}));
    for (std::int32_t t = -1; t <= 18; ++t) {
        const bool served = (t >= 0 && t <= 8) || t == 10 || t == 12 || t == 14 || t == 15;
        EXPECT_EQ(factory.supportsType(t), served) << t;
    }
    struct Case {
        std::int32_t lmode, mode, position;
    };
    const Case cases[] = {{0, 0, 6},  {1, 1, 0},  {9, 1, 8},  {10, 2, 0}, {18, 2, 8},
                          {19, 3, 0}, {20, 4, 1}, {21, 4, 2}, {-3, 1, 3}};  // -4 as unsigned 64-bit, modulo 9
    for (const Case& c : cases) {
        EXPECT_EQ(FusionSettings::fusionModeFor(c.lmode), c.mode) << c.lmode;
        EXPECT_EQ(FusionSettings::estimatorPositionFor(c.lmode), c.position) << c.lmode;
    }
}

TEST(FusionSettings, MissingKeysReadAsZeroAndAreBroughtIntoWorkingRanges) {
    IniFile ini;
    ini.parseText("[S1]\nFactoryIndex = 0\n");
    FusionSettings s;
    s.load(ini, "S1");
    // The keys appear, empty.
    EXPECT_TRUE(ini.hasKey("S1", "AccSigma"));
    EXPECT_EQ(ini.getValue("S1", "AccSigma"), "");
    EXPECT_FALSE(ini.hasKey("S1", "RadioBoxAddress"));
    EXPECT_FALSE(s.useGpsFilter);
    EXPECT_EQ(s.lmodeSelected, 0);
    EXPECT_EQ(s.rollContribution, 0.0);
    // No zero left that divides or refuses.
    EXPECT_GT(s.accSigma, 0.0);
    EXPECT_GT(s.magSigma, 0.0);
    EXPECT_GT(s.angularSigma, 0.0);
    EXPECT_GT(s.slerpPerSecond, 0.0);
    EXPECT_LT(s.slerpPerSecond, 1.0);
    EXPECT_GT(s.maxAcc, 0.0);
    EXPECT_GT(s.autoCalibRecoveryTime, 0.0);
    EXPECT_GT(s.timeout, 0);

    ini.parseText(
        "[S2]\nAccSigma = 0.5\nslerpPerSecond = 0.7\nMaxAcc = 2\nautoCalibRecoveryTime = 36000\n"
        "timeout = 2000\nUseGPSFilter = 1\nlmodeSelected = 20\nRadioBoxAddress = 192.168.4.1\n");
    s.load(ini, "S2");
    EXPECT_EQ(s.accSigma, 0.5);
    EXPECT_EQ(s.slerpPerSecond, 0.7);
    EXPECT_EQ(s.maxAcc, 2.0);
    EXPECT_EQ(s.autoCalibRecoveryTime, 36000.0);
    EXPECT_EQ(s.timeout, 2000);
    EXPECT_TRUE(s.useGpsFilter);
    EXPECT_EQ(s.lmodeSelected, 20);
    EXPECT_EQ(s.radioBoxAddress, "192.168.4.1");
}

// The current aircraft's Vno replaces the FallbackSpeed setting, also when it is -1 (no Vno); without an
// aircraft, or with a Vno of 0, the setting stays, and a missing setting is the default, not 0 kt.
TEST(FlightStateIMU, AircraftVnoReplacesTheFallbackSpeed) {
    const struct {
        const char* what;
        std::optional<double> vno;
        double expected;
    } cases[] = {{"Vno 120", 120.0, 120.0},
                 {"no Vno", -1.0, -1.0},
                 {"no aircraft", std::nullopt, 95.0},
                 // A profile without a Vno key loads 0: no speed at all, so the setting stays.
                 {"Vno 0 of a profile without the key", 0.0, 95.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.services.aircraftVno = [&c] { return c.vno; };
        FusionSettings settings;
        settings.fallbackSpeed = 95.0;
        FlightStateIMU sensor(f.services, settings);
        EXPECT_EQ(sensor.getSettings().fallbackSpeed, c.expected);
    }
    IniFile ini;
    ini.parseText("[S1]\nFactoryIndex = 0\n");
    FusionSettings missing;
    missing.load(ini, "S1");
    EXPECT_EQ(missing.fallbackSpeed, FusionSettings().fallbackSpeed);
}

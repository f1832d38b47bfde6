// Cost of one sensor-manager frame as the main loop runs it: the battery read, one sensor serving all eighteen
// data types with new data every frame, and two forwarders that serialize every new record, as the UDP and
// log forwarders do. The battery read alone is measured beside it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/IniFile.h"
#include "platform/Battery.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

using namespace altivue;

namespace {

// Serves every type and changes its altitude each frame, so every frame brings new data.
class BusySensor : public ISensor {
public:
    explicit BusySensor(SensorManager& manager) {
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            records_.emplace_back(manager.createSensorData(type));
            types_.push_back(type);
        }
    }
    std::string getName() const override { return "Busy"; }
    bool update() override {
        static_cast<Altitude_Data&>(*records_[SensorDataType::Altitude]).altitude += 0.5;
        return true;
    }
    bool hasNewData(std::int32_t type) const override { return isSensorDataType(type); }
    ISensorData* getData(std::int32_t type) override {
        return isSensorDataType(type) ? records_[static_cast<std::size_t>(type)].get() : nullptr;
    }
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return GOOD; }

private:
    std::vector<std::unique_ptr<ISensorData>> records_;
    std::vector<std::int32_t> types_;
};

class BusySensorFactory : public ISensorFactory {
public:
    explicit BusySensorFactory(SensorManager& manager) : manager_(manager) {}
    void loadSettings(IniFile&, const std::string&) override {}
    bool settingsDialog(IniFile&, const std::string&) override { return false; }
    ISensor* createSensor() override { return new BusySensor(manager_); }
    std::string getName() const override { return "Busy"; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }

private:
    SensorManager& manager_;
};

// Serializes every new record of the sensor, as a forwarder does before it sends or writes the bytes.
class SerializingForwarder : public ISensorForwarder {
public:
    void forward(ISensor* sensor) override {
        for (std::int32_t type : sensor->getTypes()) {
            if (!sensor->hasNewData(type)) continue;
            std::int32_t length = 0;
            const std::uint8_t* bytes = sensor->getData(type)->serialize(length);
            benchmark::DoNotOptimize(bytes);
            bytesOut += static_cast<std::uint64_t>(length);
        }
    }
    void setInterval(std::int32_t) override {}
    std::string getName() const override { return "Serializing"; }
    void setPaused(bool) override {}

    std::uint64_t bytesOut = 0;
};

void BM_SensorManagerFrame(benchmark::State& state) {
    SensorManager manager(nullptr);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        manager.setSensorDataFactory(type, createSensorDataFactory(type));
    }
    manager.addSensorFactory(new BusySensorFactory(manager));
    IniFile ini;
    ini.parseText("SensorCount = 2\n[S1]\nFactoryIndex = 0\n");
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) ini.setValue("", "D" + std::to_string(type), "1");
    manager.loadConfiguration(ini);
    auto* first = new SerializingForwarder();
    manager.addForwarderEntry(first, -1);
    manager.addForwarderEntry(new SerializingForwarder(), -1);

    for (auto _ : state) {
        manager.update();
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            benchmark::DoNotOptimize(manager.getSensor(type)->getData(type));
        }
    }
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(first->bytesOut) * 2, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SensorManagerFrame);

void BM_BatteryRead(benchmark::State& state) {
    const Battery battery;
    for (auto _ : state) benchmark::DoNotOptimize(battery.read());
}
BENCHMARK(BM_BatteryRead);

}  // namespace

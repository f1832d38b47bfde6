#pragma once
// Instances of the program's sensor side in one process: sensor managers built as start-up builds them, with
// the UDP sensor and forwarder factories and a source sensor whose records a test writes. A logger in a
// temporary folder keeps the log lines that the cases check, and a manual clock drives time.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeSensors.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "sensors/UDPForwarder.h"
#include "sensors/UDPSensor.h"
#include "tests/support/TestFiles.h"

namespace altivue::test {

// What the source sensor of a sending instance serves.
const std::vector<std::int32_t> kSourceTypes = {SensorDataType::Heading, SensorDataType::Position,
                                                SensorDataType::Altitude, SensorDataType::Traffic};

// Factory indices of these instances.
constexpr int kUdpSensorFactory = 0;
constexpr int kSourceFactory = 1;
constexpr int kUdpForwarderFactory = 0;

class UdpTest : public ::testing::Test {
protected:
    UdpTest() : clockScope_(clock) {}

    std::string logText() const { return testing_files::readFile(temp_.file("log.txt")); }

    std::unique_ptr<SensorManager> makeManager() const {
        auto manager = std::make_unique<SensorManager>(nullptr);
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            manager->setSensorDataFactory(type, createSensorDataFactory(type));
        }
        manager->getBattery().setRoot("/nonexistent/power_supply");
        manager->addSensorFactory(new UDPSensorFactory(*manager));
        manager->addSensorFactory(new FakeSensorFactory(*manager, "Source", kSourceTypes));
        manager->addForwarderFactory(new UDPForwarderFactory(*manager));
        return manager;
    }

    static void load(SensorManager& manager, const std::string& text) {
        IniFile ini;
        ini.parseText(text.c_str());
        manager.loadConfiguration(ini);
    }

    // Every type routed to a UDP sensor (sensor 1) listening on a port of the system's choice.
    static std::string receiverConfig(bool ipv6, const std::string& extra = "") {
        std::string text = "SensorCount = 2\n";
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) text += "D" + intToString(type) + " = 1\n";
        return text + extra + "[S1]\nFactoryIndex = 0\nbindPort = 0\nipv6 = " + boolToString(ipv6) + "\n";
    }

    static std::string forwarderSection(int index, bool ipv6, const std::string& address, int port) {
        return "[F" + intToString(index) + "]\nForwarderFactory = 0\nIpv6 = " + boolToString(ipv6) +
               "\nBroadcast = 0\nTargetAddress = " + address + "\nTargetPort = " + intToString(port) + "\n";
    }

    // The source sensor (sensor 1) serves kSourceTypes and forwards them to address:port.
    static std::string senderConfig(bool ipv6, const std::string& address, int port) {
        return "SensorCount = 2\nD2 = 1\nD4 = 1\nD5 = 1\nD15 = 1\nForwarderCount = 1\n[S1]\nFactoryIndex = 1\n" +
               forwarderSection(0, ipv6, address, port);
    }

    static UDPSensor* udpSensorOf(SensorManager& manager) { return dynamic_cast<UDPSensor*>(manager.getSensorAt(1)); }
    static FakeSensor* sourceOf(SensorManager& manager) { return dynamic_cast<FakeSensor*>(manager.getSensorAt(1)); }

    // Updates until the sensor has read `count` datagrams in all (at most about two seconds of real time);
    // true when one of those updates accepted a packet.
    static bool receiveDatagrams(UDPSensor& sensor, std::uint64_t count) {
        bool accepted = false;
        for (int i = 0; i < 2000 && sensor.getReceivedDatagrams() < count; ++i) {
            if (sensor.update()) accepted = true;
            if (sensor.getReceivedDatagrams() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return accepted;
    }

    testing_files::TempFolder temp_;
    Logger logger_{temp_.path()};
    ManualClock clock{10000};

private:
    ScopedManualClock clockScope_;
};

}  // namespace altivue::test

/*
 * Checks how Battery turns a folder of power supply attributes into a level and a state. Each
 * table row is laid out as a fake tree, read once through its root and compared, and a last test
 * points the reader at a folder that does not exist. Levels are fractions of a full battery,
 * negative when there is none to report.
 */
#include "platform/Battery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FakePowerSupply.h"

using namespace altivue;
using namespace altivue::test;

using Attributes = FakePowerSupply::Attributes;

TEST(Battery, ReadsLevelAndStateOfTheSystemBattery) {
    // Capacity is a percentage, so 42 gives 0.42; without it the level is the present counter over
    // the full one, as in 25000 / 50000 = 0.5. Level and state are found separately: a battery
    // with only a status keeps that state at level -1. Full and Not charging both count as
    // kBatteryCharging. Of two batteries BAT0 wins over BAT1, and the order written in the row has
    // no effect because the map sorts its keys.
    const struct {
        const char* what;
        std::map<std::string, Attributes> supplies;
        float level;
        BatteryState state;
    } cases[] = {
        {"discharging",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "42"}, {"status", "Discharging"}}}},
         0.42f,
         kBatteryUnplugged},
        {"charging",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Charging"}}}},
         0.8f,
         kBatteryCharging},
        {"full", {{"BAT1", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}}, 1.0f, kBatteryCharging},
        {"held on mains",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "60"}, {"status", "Not charging"}}}},
         0.6f,
         kBatteryCharging},
        {"status unknown",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "15"}, {"status", "Unknown"}}}},
         0.15f,
         kBatteryUnknown},
        {"energy counters only",
         {{"BAT0",
           {{"type", "Battery"}, {"energy_now", "25000"}, {"energy_full", "50000"}, {"status", "Discharging"}}}},
         0.5f,
         kBatteryUnplugged},
        {"charge counters only",
         {{"BAT0", {{"type", "Battery"}, {"charge_now", "3000"}, {"charge_full", "4000"}, {"status", "Charging"}}}},
         0.75f,
         kBatteryCharging},
        {"no level at all", {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}}, -1.0f, kBatteryUnplugged},
        {"mains adapter only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, -1.0f, kBatteryUnknown},
        {"a mouse battery is not the device's",
         {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "70"}, {"status", "Charging"}}}},
         0.7f,
         kBatteryCharging},
        {"first battery by name",
         {{"BAT1", {{"type", "Battery"}, {"capacity", "20"}, {"status", "Discharging"}}},
          {"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}}}},
         0.9f,
         kBatteryUnplugged},
    };
    for (const auto& c : cases) {
        FakePowerSupply tree(c.supplies);
        const BatteryStatus status = Battery(tree.root()).read();
        EXPECT_FLOAT_EQ(status.level, c.level) << c.what;
        EXPECT_EQ(status.state, c.state) << c.what;
    }
}

TEST(Battery, MissingFolderMeansUnknown) {
    const BatteryStatus status = Battery("/nonexistent/power_supply").read();
    // The sign alone marks a missing level, so the exact value is left open here.
    EXPECT_LT(status.level, 0.0f);
    EXPECT_EQ(status.state, kBatteryUnknown);
}

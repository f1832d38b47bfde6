// Which passes of the main loop draw: the pacer on a manual clock, and the loop over a still page and after a
// tap on the null driver.

#include "tests/support/ScreenTestSupport.h"

#include "sensors/GPSData.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include "app/Application.h"
#include "app/ShownState.h"
#include "core/Clock.h"
#include "ui/EventReceiver.h"
#include "ui/FramePacer.h"
#include "ui/InputSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace altivue {
namespace {

using test::journal;
using test::recordingSection;
using test::ScreenFixture;

TEST(FramePacer, FullRateForASecondAfterAChangeThenOneFrameASecond) {
    ManualClock clock(5000);
    ScopedManualClock installed(clock);
    FramePacer pacer;
    const struct {
        std::int64_t at;  // ms on the clock
        bool changed;
        bool draws;
    } passes[] = {
        {5000, false, true},   // the first pass
        {5010, false, true},   // held at full rate after the start
        {5990, false, true},   //
        {6000, false, false},  // the hold is over and a frame was drawn 10 ms ago
        {6500, false, false},  //
        {6990, false, true},   // a second after the last frame
        {7000, false, false},  //
        {7400, true, true},    // a change draws at once
        {8390, false, true},   // and holds the full rate for a second
        {8400, false, false},  //
        {9389, false, false},  //
        {9390, false, true},   // a second after the last frame
        {9000, false, true},   // a clock that went back draws
    };
    for (const auto& p : passes) {
        clock.set(p.at);
        EXPECT_EQ(pacer.shouldDraw(p.changed), p.draws) << p.at;
    }
}

// A new sample of the same values changes nothing shown; a new value does, unless its record is flagged wrong.
TEST(FramePacer, DigestTakesValuesNotTimeStamps) {
    ScreenFixture f;
    SensorManager& sensors = *f.app.context->sensorManager;
    test::FakeSensor* sensor = test::routeToFakeSensor(sensors, {SensorDataType::GPS, SensorDataType::Position});
    ASSERT_NE(sensor, nullptr);
    auto& gps = test::recordOf<GPS_Data>(*sensor, SensorDataType::GPS);
    auto& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    const auto digest = [&] { return digestShownState(sensors, *f.screen); };
    const std::uint64_t before = digest();
    gps.timeStamp += 1000;
    position.timeStamp += 1000;
    EXPECT_EQ(digest(), before) << "time stamps only";
    gps.millisecond = (gps.millisecond + 50) % 1000;
    EXPECT_EQ(digest(), before) << "the milliseconds of the time of day are shown nowhere";
    gps.second = (gps.second + 1) % 60;
    EXPECT_NE(digest(), before) << "the time of day is shown to the second";
    position.longitude += 0.01;
    const std::uint64_t moved = digest();
    EXPECT_NE(moved, before);
    gps.satellites += 1;
    EXPECT_NE(digest(), moved);

    sensor->warningLevel = WRONG;
    const std::uint64_t flagged = digest();
    EXPECT_NE(flagged, moved) << "the flag shows";
    position.longitude += 0.01;
    gps.satellites += 1;
    EXPECT_EQ(digest(), flagged) << "values under a flag are not shown";
}

int renders() {
    return static_cast<int>(std::count(journal.begin(), journal.end(), "still:render"));
}

// Seven seconds of a page that shows nothing new draw about a second's frames and then one a second; an event
// is drawn at the next pass.
TEST(MainLoop, AStillPageIsDrawnOnceASecondAndAnEventAtOnce) {
    ScreenFixture f;
    f.load("optimized = 0\nPanelCount = 1\n" + recordingSection(0, "still", 0));
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    MainLoop loop(*f.app.context);
    journal.clear();
    int passes = 0;
    while (clock.now() < 8000) {
        ASSERT_TRUE(loop.pass());
        ++passes;
    }
    // Passes that draw nothing wait for input (on this clock, the whole bound); those that draw last 36 ms (the
    // frame floor).
    EXPECT_GT(passes, 6000 / FramePacer::kIdlePassMs);
    // A second at full rate, then one frame a second.
    EXPECT_LE(renders(), 1000 / InputSystem::kMinFrameMs + 10) << passes << " passes";
    EXPECT_GE(renders(), 6);

    journal.clear();
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_KEY_A;
    f.app.context->eventReceiver->OnEvent(key);
    ASSERT_TRUE(loop.pass());
    EXPECT_TRUE(loop.drewFrame());
    EXPECT_EQ(renders(), 1);
}

// A panel that completes its picture over further frames gets every pass until it is done, though nothing shown
// changes, and the page then goes idle at once; such a panel on another page keeps nothing drawing.
TEST(MainLoop, APageStillBeingCompletedIsDrawnEveryPassUntilItIsDone) {
    constexpr int kUnfinished = 120;  // renders: over four seconds of frames
    for (const int page : {0, 1}) {
        SCOPED_TRACE(page ? "on another page" : "on the page shown");
        ScreenFixture f;
        f.load("optimized = 0\nPanelCount = 2\n" + recordingSection(0, "still", 0) +
               recordingSection(1, "slow", page, "Unfinished = " + std::to_string(kUnfinished) + "\n"));
        ManualClock clock(1000);
        ScopedManualClock installed(clock);
        MainLoop loop(*f.app.context);
        journal.clear();
        const auto slowRenders = [] {
            return static_cast<int>(std::count(journal.begin(), journal.end(), "slow:render"));
        };
        int passes = 0;
        while (slowRenders() < kUnfinished && clock.now() < 10000) {
            ASSERT_TRUE(loop.pass());
            ++passes;
        }
        if (page == 0) {
            EXPECT_EQ(slowRenders(), kUnfinished);
            EXPECT_EQ(renders(), passes) << "every pass drawn";
            EXPECT_GT(clock.now(), 1000 + 3 * FramePacer::kHoldMs) << "well past the hold after the start";
        } else {
            EXPECT_EQ(slowRenders(), 0);
            EXPECT_LT(renders(), 1000 / InputSystem::kMinFrameMs + 10 + 9) << "a second's frames, then one a second";
        }
        // Done: a second of passes draws one frame at most.
        journal.clear();
        const std::int64_t idleFrom = clock.now();
        while (clock.now() < idleFrom + 1000) ASSERT_TRUE(loop.pass());
        EXPECT_LE(renders(), 1);
    }
}

}  // namespace
}  // namespace altivue

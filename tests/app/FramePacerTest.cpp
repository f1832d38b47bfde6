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

TEST(FramePacer, FullRateForASecondAfterInputAndBrieflyAfterData) {
    ManualClock clock(5000);
    ScopedManualClock installed(clock);
    FramePacer pacer;
    const struct {
        std::int64_t at;  // ms on the clock
        bool input;
        bool data;
        bool draws;
    } passes[] = {
        {5000, false, false, true},    // the first pass
        {5010, false, false, true},    // held at full rate after the start
        {5990, false, false, true},    //
        {6000, false, false, false},   // the hold is over and a frame was drawn 10 ms ago
        {6500, false, false, false},   //
        {6990, false, false, true},    // a second after the last frame
        {7000, false, false, false},   //
        {7400, true, false, true},     // input draws at once
        {8390, false, false, true},    // and holds the full rate for a second
        {8400, false, false, false},   //
        {8500, false, true, true},     // new data draws at once
        {8549, false, false, true},    // and holds the full rate briefly
        {8550, false, false, false},   //
        {8700, false, true, true},     // every change of data draws
        {8800, false, true, true},     // one soon after the one before is a feed
        {8899, false, false, true},    // and holds the full rate until the next is due
        {8900, false, false, false},   //
        {8880, false, true, true},     //
        {8979, false, false, true},    // the hold runs from the last change
        {8980, false, false, false},   //
        {9200, false, true, true},     // a change longer after the one before
        {9249, false, false, true},    // holds briefly again
        {9250, false, false, false},   //
        {9300, true, false, true},     // input after data holds its full second
        {9400, false, true, true},     // data within it
        {10299, false, false, true},   // shortens nothing
        {10300, false, false, false},  //
        {11299, false, false, true},   // a second after the last frame
        {10800, false, false, true},   // a clock that went back draws
        {10810, false, false, false},  // and holds nothing
    };
    for (const auto& p : passes) {
        clock.set(p.at);
        EXPECT_EQ(pacer.shouldDraw(p.input, p.data), p.draws) << p.at;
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

// A still page whose receiver sends 20 fixes a second of a standing aircraft, each with the time of day to the
// millisecond, draws a few frames for each new second, not every pass; a feed whose values change at 20 Hz is
// drawn record by record; input keeps the full rate for its hold.
TEST(MainLoop, DataDrawsAtOnceAndBrieflyInputHoldsTheFullRate) {
    ScreenFixture f;
    f.load("optimized = 0\nPanelCount = 1\n" + recordingSection(0, "still", 0));
    test::FakeSensor* sensor = test::routeToFakeSensor(*f.app.context->sensorManager, {SensorDataType::GPS});
    ASSERT_NE(sensor, nullptr);
    auto& gps = test::recordOf<GPS_Data>(*sensor, SensorDataType::GPS);
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    MainLoop loop(*f.app.context);
    while (clock.now() < 1000 + 2 * FramePacer::kHoldMs) ASSERT_TRUE(loop.pass());

    // Feeds a fix every 50 ms for durationMs (its time of day from the clock, and a new latitude each when
    // moving); counts the fixes whose shown values changed and those of them drawn by the pass that took them,
    // and notes the longest wait of a fix for the pass that takes it (after the first of a moving feed, which may
    // come while a pass sleeps).
    std::int64_t longestWait = 0;
    const auto feed = [&](bool moving, std::int64_t durationMs, int& changes, int& drawnAtOnce) {
        changes = drawnAtOnce = 0;
        longestWait = 0;
        const std::int64_t end = clock.now() + durationMs;
        // Out of step with the passes: a fix that comes while a pass sleeps waits for its end.
        std::int64_t due = clock.now() + 5;
        while (clock.now() < end) {
            bool changed = false;
            if (clock.now() >= due) {
                if (!moving || changes > 0) longestWait = std::max(longestWait, clock.now() - due);
                due += 50;
                const auto now = static_cast<std::int32_t>(clock.now());
                changed = moving || gps.second != now / 1000 % 60;
                gps.second = now / 1000 % 60;
                gps.millisecond = now % 1000;
                gps.timeStamp = now;
                if (moving) gps.latitude += 0.0001;
                changes += changed;
            }
            ASSERT_TRUE(loop.pass());
            if (changed && loop.drewFrame()) ++drawnAtOnce;
        }
    };

    journal.clear();
    int changes = 0;
    int drawnAtOnce = 0;
    feed(false, 6000, changes, drawnAtOnce);
    EXPECT_GE(changes, 6);
    EXPECT_LE(changes, 7);
    EXPECT_EQ(drawnAtOnce, changes) << "each new second drawn at its pass";
    EXPECT_LE(longestWait, FramePacer::kIdlePassMs) << "a pass that draws nothing sleeps this long at most";
    // A short hold after each new second, and nothing between: a few frames a second, where a frame every pass
    // would be about 28.
    EXPECT_LE(renders(), changes * 4) << "a few a second";

    journal.clear();
    feed(true, 2000, changes, drawnAtOnce);
    EXPECT_GE(changes, 2000 / 50 - 1);
    EXPECT_EQ(drawnAtOnce, changes) << "every record drawn";
    EXPECT_LT(longestWait, InputSystem::kMinFrameMs) << "a record waits no pass that sleeps";

    // Back to a still page, then a key: every pass of the hold draws.
    const std::int64_t quietFrom = clock.now();
    while (clock.now() < quietFrom + 2 * FramePacer::kHoldMs) ASSERT_TRUE(loop.pass());
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_KEY_A;
    f.app.context->eventReceiver->OnEvent(key);
    const std::int64_t pressed = clock.now();
    int passes = 0;
    int drawn = 0;
    while (clock.now() < pressed + FramePacer::kHoldMs) {
        ASSERT_TRUE(loop.pass());
        ++passes;
        if (loop.drewFrame()) ++drawn;
    }
    EXPECT_EQ(drawn, passes);
    EXPECT_GE(drawn, static_cast<int>(FramePacer::kHoldMs / InputSystem::kMinFrameMs) - 1);
}

// The message box fades out over a second after its last message went, expired or cleared by its poster, though
// the last frame with the message was drawn up to a second before: every pass of the fade draws, though nothing
// shown changes, and the page goes idle once the box is gone.
TEST(MainLoop, AFadingMessageBoxIsDrawnEveryPass) {
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "cleared" : "expired");
        ScreenFixture f;
        f.load("optimized = 0\nPanelCount = 1\n" + recordingSection(0, "still", 0));
        ManualClock clock(1000);
        ScopedManualClock installed(clock);
        MainLoop loop(*f.app.context);
        while (clock.now() < 1000 + 2 * FramePacer::kHoldMs) ASSERT_TRUE(loop.pass());
        const int key = 0;
        f.screen->setMessage(&key, "Low Battery: 15%", 2, cleared ? -1 : 300);
        const std::int64_t postedAt = clock.now();
        if (cleared) {
            while (clock.now() < postedAt + 1500) ASSERT_TRUE(loop.pass());
            f.screen->clearMessage(&key);
        }
        // An expired message goes with the next frame, the idle frame up to a second later.
        while (!f.screen->getMessages().empty() && clock.now() < postedAt + 5000) ASSERT_TRUE(loop.pass());
        ASSERT_TRUE(f.screen->getMessages().empty());
        ASSERT_TRUE(f.screen->isMessageBoxShown());

        const std::int64_t fadeFrom = clock.now();
        int passes = 0;
        int drawn = 0;
        while (f.screen->isMessageBoxShown() && clock.now() < fadeFrom + 5000) {
            ASSERT_TRUE(loop.pass());
            ++passes;
            if (loop.drewFrame()) ++drawn;
        }
        EXPECT_FALSE(f.screen->isMessageBoxShown());
        EXPECT_EQ(drawn, passes);
        EXPECT_GE(drawn, 1000 / InputSystem::kMinFrameMs - 2) << "a second's fade";

        journal.clear();
        const std::int64_t idleFrom = clock.now();
        while (clock.now() < idleFrom + 1000) ASSERT_TRUE(loop.pass());
        EXPECT_LE(renders(), 1);
    }
}

}  // namespace
}  // namespace altivue

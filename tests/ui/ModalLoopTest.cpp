// The modal loop on the null driver, with its services played by the test.

#include "ui/ModalLoop.h"

#include "core/Clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace altivue;

namespace {

irr::SEvent userEvent(irr::s32 code) {
    irr::SEvent event{};
    event.EventType = irr::EET_USER_EVENT;
    event.UserEvent.UserData1 = code;
    return event;
}

struct LoopFixture : ::testing::Test {
    LoopFixture() : device(irr::createDevice(irr::video::EDT_NULL)) {}
    ~LoopFixture() override { device->drop(); }

    // Services that write what happens, in order, to the trace.
    void attach(ModalLoop& loop) {
        loop.popEvent = [this](irr::SEvent& event) {
            if (queue.empty()) return false;
            event = queue.front();
            queue.pop_front();
            return true;
        };
        loop.screenEvent = [this](const irr::SEvent& e) {
            trace.push_back("screen " + std::to_string(e.UserEvent.UserData1));
        };
        loop.onEvent = [this](const irr::SEvent& e) {
            trace.push_back("dialog " + std::to_string(e.UserEvent.UserData1));
        };
        loop.updateSensors = [this] { trace.push_back("sensors"); };
        loop.waitWhileInactive = [this] { trace.push_back("wait"); };
        loop.drawUnder = [this] { trace.push_back("under"); };
        loop.drawOver = [this] { trace.push_back("over"); };
        loop.drawOverlay = [this] { trace.push_back("overlay"); };
        loop.frameFloor = [this] { trace.push_back("floor"); };
        loop.setBackTargetOfQueue = [this](irr::gui::IGUIElement* target) { backTarget = target; };
        loop.getBackTargetOfQueue = [this] { return backTarget; };
    }

    // The services, on the manual clock: a drawn pass lasts the frame floor; one that draws nothing sleeps on
    // the clock.
    void attachOnClock(ModalLoop& loop, ManualClock& clock) {
        attach(loop);
        loop.frameFloor = [&clock] { clock.advance(36); };
    }

    irr::IrrlichtDevice* device;
    std::deque<irr::SEvent> queue;
    std::vector<std::string> trace;
    irr::gui::IGUIElement* backTarget = nullptr;
};

}  // namespace

TEST_F(LoopFixture, APassRunsItsStepsInOrderAndStopsAfterTheEventsThatCloseTheDialog) {
    ModalLoopStyle style;
    style.updateSensors = true;
    ModalLoop loop(device, style);
    attach(loop);
    queue = {userEvent(1)};
    int passes = 0;
    loop.beforeEvents = [&] {
        if (++passes == 2) queue.push_back(userEvent(2));
    };
    EXPECT_TRUE(loop.run([&] { return passes == 2 && queue.empty(); }));
    const std::vector<std::string> expected = {
        "sensors", "screen 1", "dialog 1", "wait", "under", "over", "overlay", "floor",
        // The second pass closes the dialog with its event: nothing more is drawn.
        "sensors", "screen 2", "dialog 2"};
    EXPECT_EQ(trace, expected);
}

TEST_F(LoopFixture, StyleLeavesOutWhatTheDialogDoesNotWant) {
    ModalLoopStyle style;
    style.screenEvents = false;
    style.waitWhileInactive = false;
    style.drawOverlay = false;
    ModalLoop loop(device, style);
    attach(loop);
    queue = {userEvent(7)};
    int passes = 0;
    loop.beforeEvents = [&] { ++passes; };
    loop.run([&] { return passes == 2; });
    const std::vector<std::string> expected = {"dialog 7", "under", "over", "floor"};
    EXPECT_EQ(trace, expected);
}

TEST_F(LoopFixture, BackTargetHoldsWhileItRunsAndTheEarlierOneReturns) {
    irr::gui::IGUIElement* earlier = device->getGUIEnvironment()->addButton(irr::core::recti(0, 0, 10, 10));
    irr::gui::IGUIElement* cancel = device->getGUIEnvironment()->addButton(irr::core::recti(0, 0, 10, 10));
    backTarget = earlier;
    ModalLoop loop(device, ModalLoopStyle{});
    attach(loop);
    loop.setBackTarget(cancel);
    irr::gui::IGUIElement* during = nullptr;
    loop.beforeEvents = [&] { during = backTarget; };
    loop.run([&] { return during != nullptr; });
    EXPECT_EQ(during, cancel);
    EXPECT_EQ(backTarget, earlier);
}

TEST_F(LoopFixture, AStoppedDeviceEndsTheLoopWithFalse) {
    ModalLoop loop(device, ModalLoopStyle{});
    attach(loop);
    int passes = 0;
    loop.beforeEvents = [&] {
        if (++passes == 3) device->closeDevice();
    };
    EXPECT_FALSE(loop.run([] { return false; }));
    EXPECT_EQ(passes, 3);
}

namespace {

// One pass of a loop on the manual clock: when it began and whether it drew.
struct Pass {
    std::int64_t at;
    bool drawn;
};

int framesBetween(const std::vector<Pass>& passes, std::int64_t from, std::int64_t to) {
    int frames = 0;
    for (const Pass& p : passes) frames += p.drawn && p.at >= from && p.at < to;
    return frames;
}

}  // namespace

// A dialog that shows nothing new is drawn for a second after it opens and then once a second; an event, a
// changed GUI element and a change of the shown state are each drawn in the pass that sees them.
TEST_F(LoopFixture, AStillDialogIsDrawnOnceASecondAndEveryChangeAtOnce) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    irr::gui::IGUIStaticText* label =
        device->getGUIEnvironment()->addStaticText(L"still", irr::core::recti(0, 0, 50, 10));
    std::uint64_t shown = 7;
    for (const bool everyPass : {false, true}) {
        ModalLoopStyle style;
        style.drawsEveryPass = everyPass;
        ModalLoop loop(device, style);
        attachOnClock(loop, clock);
        loop.shownState = [&] { return shown; };
        std::vector<Pass> passes;
        std::int64_t eventAt = 0, textAt = 0, shownAt = 0;
        const std::int64_t start = clock.now();
        // Changes come between the frames of a still second, never on one, and two seconds apart.
        loop.beforeEvents = [&] {
            const std::int64_t now = clock.now();
            passes.push_back({now, false});
            if (!eventAt && now >= start + 4500) {
                eventAt = now;
                queue.push_back(userEvent(1));
            } else if (!textAt && now >= start + 6700) {
                textAt = now;
                label->setText(L"changed");
            } else if (!shownAt && now >= start + 8900) {
                shownAt = now;
                ++shown;
            }
        };
        loop.drawUnder = [&] { passes.back().drawn = true; };
        EXPECT_TRUE(loop.run([&] { return clock.now() >= start + 11000; }));
        if (everyPass) {
            EXPECT_EQ(framesBetween(passes, start, start + 11000), static_cast<int>(passes.size()));
            EXPECT_EQ(loop.getFramesDrawn(), passes.size());
            continue;
        }
        EXPECT_GE(framesBetween(passes, start, start + 1000), 20) << "full rate after the start";
        const int still = framesBetween(passes, start + 1000, start + 4000);
        EXPECT_GE(still, 2);
        EXPECT_LE(still, 4) << "one frame a second, of " << passes.size() << " passes";
        for (const std::int64_t at : {eventAt, textAt, shownAt}) {
            EXPECT_EQ(framesBetween(passes, at, at + 1), 1) << "a change at " << at << " is drawn at once";
            EXPECT_LE(framesBetween(passes, at + 1000, at + 1800), 2) << "and the full rate ends a second later";
        }
        EXPECT_GE(framesBetween(passes, eventAt, eventAt + 1000), 20) << "input holds the full rate for a second";
        for (const std::int64_t at : {textAt, shownAt})
            EXPECT_EQ(framesBetween(passes, at + 200, at + 900), 0) << "a change of data at " << at << " briefly";
        clock.advance(1);  // the second loop starts on its own
    }
    label->remove();
}

// An overlay that moves on its own (a fading message box) has every pass drawn while it moves, unless the dialog
// draws no overlay.
TEST_F(LoopFixture, AMovingOverlayIsDrawnEveryPass) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    for (const bool overlay : {true, false}) {
        ModalLoopStyle style;
        style.drawOverlay = overlay;
        ModalLoop loop(device, style);
        attachOnClock(loop, clock);
        const std::int64_t start = clock.now();
        loop.overlayMoving = [&] { return clock.now() >= start + 2000 && clock.now() < start + 3000; };
        std::vector<Pass> passes;
        loop.beforeEvents = [&] { passes.push_back({clock.now(), false}); };
        loop.drawUnder = [&] { passes.back().drawn = true; };
        EXPECT_TRUE(loop.run([&] { return clock.now() >= start + 4000; }));
        const int moving = framesBetween(passes, start + 2000, start + 3000);
        if (overlay)
            EXPECT_GE(moving, 25) << "every pass while it moves";
        else
            EXPECT_LE(moving, 2) << "one frame a second";
        clock.advance(1);
    }
}

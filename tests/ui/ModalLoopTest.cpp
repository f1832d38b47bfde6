// The modal loop on the null driver, with its services played by the test.

#include "ui/ModalLoop.h"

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

// The screen manager's event dispatch, help window, user agreement, element details view and a message box
// answering through the event queue, on the null driver.

#include "tests/support/ScreenTestSupport.h"

#include "app/UserAgreement.h"
#include "instruments/Menu.h"
#include "tests/support/UiTestSupport.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/MessageWindow.h"

#include "instruments/DetailsPanel.h"
#include "ui/EventReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altivue {
namespace {

using test::journal;
using test::mouseEvent;
using test::recordingSection;
using test::ScreenFixture;

// The menu's part of the dispatch, recorded like the panels'.
class RecordingMenu : public Menu {
public:
    RecordingMenu(AppContext* context, bool consumes) : Menu(context, false), consumes_(consumes) {}
    bool onEvent(const irr::SEvent&) override {
        journal.push_back("menu:event");
        return !consumes_;
    }

private:
    bool consumes_;
};

irr::SEvent keyEvent() {
    irr::SEvent key = test::blankEvent(irr::EET_KEY_INPUT_EVENT);
    key.KeyInput.Key = irr::KEY_KEY_A;
    key.KeyInput.PressedDown = true;
    return key;
}

irr::SEvent clickOf(irr::gui::IGUIElement* caller) {
    irr::SEvent click = test::blankEvent(irr::EET_GUI_EVENT);
    click.GUIEvent.Caller = caller;
    click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    return click;
}

// Two full-screen panels on page 0, "low" below "top", one on page 1, and a recording menu.
struct DispatchFixture : ScreenFixture {
    explicit DispatchFixture(bool topConsumes = false, bool menuConsumes = false) {
        load("PanelCount = 3\n" + recordingSection(0, "low", 0) +
             recordingSection(1, "top", 0, topConsumes ? "Consumes = 1\n" : "") + recordingSection(2, "other", 1));
        screen->menu.reset(new RecordingMenu(app.context.get(), menuConsumes));
    }
    std::vector<std::string> dispatch(const irr::SEvent& event) {
        journal.clear();
        screen->handleEvent(event);
        return journal;
    }
};

using Journal = std::vector<std::string>;

TEST(ScreenDispatch, MenuThenGuiThenThePanelsOfThePageFromLastToFirst) {
    const irr::SEvent key = keyEvent();
    const irr::SEvent press = mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 600, 400);
    const struct {
        bool topConsumes;
        bool menuConsumes;
        irr::SEvent event;
        Journal expected;
    } cases[] = {
        {false, false, key, {"menu:event", "top:event", "low:event"}},
        {false, false, press, {"menu:event", "top:event", "low:event"}},
        {true, false, key, {"menu:event", "top:event"}},
        {false, true, press, {"menu:event"}},
    };
    for (const auto& c : cases) {
        DispatchFixture f(c.topConsumes, c.menuConsumes);
        EXPECT_EQ(f.dispatch(c.event), c.expected) << c.topConsumes << c.menuConsumes;
    }

    // A visible GUI element under the pointer takes mouse events after the menu; an invisible one does not.
    DispatchFixture f;
    irr::gui::IGUIButton* button =
        f.app.device->getGUIEnvironment()->addButton(irr::core::recti(10, 10, 50, 50), nullptr, -1, L"x");
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 50, 50)), Journal{"menu:event"});
    EXPECT_EQ(f.dispatch(key), (Journal{"menu:event", "top:event", "low:event"}));
    button->setVisible(false);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 30, 30)),
              (Journal{"menu:event", "top:event", "low:event"}));
}

TEST(ScreenDispatch, WhileThePanelSetupIsOpenTouchesStopAfterTheMenuButKeysGoOn) {
    DispatchFixture f;
    f.screen->setSetupActive(true);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 600, 400)), Journal{"menu:event"});
    EXPECT_EQ(f.dispatch(keyEvent()), (Journal{"menu:event", "top:event", "low:event"}));
    f.screen->setSetupActive(false);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 600, 400)),
              (Journal{"menu:event", "top:event", "low:event"}));
}

TEST(ScreenDispatch, ATapOnTheMessageBoxDismissesItWithEveryMessageBeforeAnyoneElseSeesIt) {
    DispatchFixture f;
    int key1 = 0;
    int key2 = 0;
    f.screen->setMessage(&key1, "External power lost.", 3, -1);
    f.screen->setMessage(&key2, "Low Battery: 15%", 2, -1);
    f.screen->drawOverlay();
    ASSERT_TRUE(f.screen->isMessageBoxShown());
    const irr::core::recti box = f.screen->getMessageBoxRect();
    const irr::core::position2di inside = box.getCenter();
    const Journal everyone = {"menu:event", "top:event", "low:event"};

    // A press outside and a release inside dismiss nothing; both go on.
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 5, 5)), everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, inside.X, inside.Y)), everyone);
    EXPECT_TRUE(f.screen->isMessageBoxShown());

    // A press on the box's border goes on; the move away is swallowed; the release anywhere dismisses.
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, box.UpperLeftCorner.X, box.UpperLeftCorner.Y)),
              everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_MOUSE_MOVED, 5, 5)), Journal{});
    EXPECT_EQ(f.dispatch(keyEvent()), everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 5, 5)), Journal{});
    EXPECT_FALSE(f.screen->isMessageBoxShown());
    EXPECT_TRUE(f.screen->getMessages().empty());
    // The engine's GUI sees touches there again.
    EXPECT_FALSE(f.app.context->eventReceiver->OnEvent(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, inside.X, inside.Y)));

    // The box comes before an overlay instrument under it: the tap dismisses the box and toggles nothing.
    f.screen->setMessage(&key1, "External power lost.", 3, -1);
    f.screen->drawOverlay();
    f.screen->showAttitudeOverlay(true, &box);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, inside.X, inside.Y)), everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, inside.X, inside.Y)), Journal{});
    EXPECT_FALSE(f.screen->isMessageBoxShown());
    EXPECT_FALSE(f.screen->isOverlayMinimised());
}

TEST(ScreenDispatch, PressAndReleaseOnTheOverlayInstrumentsMinimisesThem) {
    DispatchFixture f;
    const irr::core::recti attitude(100, 100, 200, 200);
    const irr::core::recti compass(200, 100, 300, 200);
    f.screen->showAttitudeOverlay(true, &attitude);
    f.screen->showCompassOverlay(true, &compass);
    const Journal everyone = {"menu:event", "top:event", "low:event"};

    // Pressed on one instrument, released on the other: the release toggles and goes no further.
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 150, 150)), everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 250, 150)), Journal{});
    ASSERT_TRUE(f.screen->isOverlayMinimised());
    // W = 1023, H = 767, a = H * 7 / 64 = 83: both in the lower right corner.
    EXPECT_EQ(f.screen->getAttitudeOverlayRect(), irr::core::recti(940, 684, 1023, 767));
    EXPECT_EQ(f.screen->getCompassOverlayRect(), irr::core::recti(857, 684, 940, 767));

    // Pressed on an instrument and released elsewhere: nothing toggles.
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 1000, 700)), everyone);
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 500, 300)), everyone);
    EXPECT_TRUE(f.screen->isOverlayMinimised());

    // The minimised instruments answer where they are now.
    f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 900, 700));
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 900, 700)), Journal{});
    EXPECT_FALSE(f.screen->isOverlayMinimised());
    EXPECT_EQ(f.screen->getAttitudeOverlayRect(), attitude);

    // Hidden instruments take nothing.
    f.screen->showAttitudeOverlay(false, nullptr);
    f.screen->showCompassOverlay(false, nullptr);
    f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 150, 150));
    EXPECT_EQ(f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 150, 150)), everyone);
}

TEST(ScreenDispatch, BackKeyClosesTheHelpWindowAndRestoresTheBackTarget) {
    DispatchFixture f;
    EventReceiver& receiver = *f.app.context->eventReceiver;
    irr::gui::IGUIButton* cancel =
        f.app.device->getGUIEnvironment()->addButton(irr::core::recti(0, 0, 10, 10), nullptr, -1, L"Cancel");
    receiver.setBackTarget(cancel);

    f.screen->getHelpView()->loadFile("PanelSetup.hti");
    f.screen->showHelpWindow();
    EXPECT_TRUE(f.screen->isHelpWindowVisible());
    EXPECT_EQ(receiver.getBackTarget(), f.screen->getHelpOkButton());
    // While it is shown the overlay instruments count in the upper right corner, shown or not:
    // y1 = H / 16 + 15 = 62, y2 = W / 6 + 62.9375 = 232.
    EXPECT_EQ(f.screen->getAttitudeOverlayRect(), irr::core::recti(838, 62, 1008, 232));
    EXPECT_EQ(f.screen->getCompassOverlayRect(), irr::core::recti(667, 62, 838, 232));
    f.dispatch(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 900, 100));
    f.dispatch(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 700, 100));
    EXPECT_TRUE(f.screen->isOverlayMinimised());

    test::typeKey(f.app.device, irr::KEY_ESCAPE, 27);
    f.app.device->limitFrames(20);
    const std::int64_t before = f.app.device->getFrameCount();
    journal.clear();
    f.screen->runHelpWindow();
    EXPECT_LT(f.app.device->getFrameCount() - before, 20);
    EXPECT_FALSE(f.screen->isHelpWindowVisible());
    EXPECT_EQ(receiver.getBackTarget(), cancel);
    // The Ok click itself goes on to the menu and the panels.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "menu:event"), journal.end());
    EXPECT_EQ(f.screen->getHelpView()->getDocument().getCurrentPage(), "PanelSetup.hti");
}

TEST(ScreenDispatch, AgreementManualOpensTheHelpIndexAndItsOkBringsTheAgreementBack) {
    {
        test::AppFixture app;
        ScreenManager& screen = *app.context->screenManager;
        screen.getHelpView()->loadFile("PanelSetup.hti");
        app.context->eventReceiver->OnEvent(clickOf(screen.getUserAgreement()->getManualButton()));
        app.device->limitFrames(3);
        EXPECT_FALSE(screen.runEulaDialog());
        EXPECT_TRUE(screen.isHelpWindowVisible());
        EXPECT_EQ(screen.getHelpView()->getDocument().getCurrentPage(), "index.hti");
        EXPECT_EQ(app.context->eventReceiver->getBackTarget(), screen.getHelpOkButton());
    }
    test::AppFixture app;
    ScreenManager& screen = *app.context->screenManager;
    UserAgreement& agreement = *screen.getUserAgreement();
    EventReceiver& receiver = *app.context->eventReceiver;
    receiver.OnEvent(clickOf(agreement.getManualButton()));
    receiver.OnEvent(clickOf(screen.getHelpOkButton()));
    receiver.OnEvent(clickOf(agreement.getAgreeButton()));
    app.device->limitFrames(20);
    EXPECT_TRUE(screen.runEulaDialog());
    EXPECT_FALSE(screen.isHelpWindowVisible());
    EXPECT_FALSE(agreement.getWindow()->isVisible());
    // The back key closed nothing during the dialog, and still does not.
    EXPECT_EQ(receiver.getBackTarget(), nullptr);
}

TEST(ScreenDispatch, ElementDetailsShowTheOverlayOnTheRightAndRestoreTheScreenAfter) {
    DispatchFixture f;
    // The view's Ok, queued before it opens, closes it at its first pass (no element has this index).
    irr::SEvent ok{};
    ok.EventType = irr::EET_GUI_EVENT;
    ok.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    ok.GUIEvent.Caller = f.screen->getDetailsPanel()->getOkButton();
    f.app.context->eventReceiver->OnEvent(ok);
    f.screen->showElementDetails(12345);
    EXPECT_TRUE(f.screen->getDetailsPanel()->isClosed());
    // Every panel hid its controls first.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "low:hide"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "other:hide"), 1);
    // y1 = H / 2 + H / 16 + 15 = 445, y2 = W / 6 + 445.9375 = 615.
    EXPECT_EQ(f.screen->getAttitudeOverlayRect(), irr::core::recti(848, 445, 1018, 615));
    EXPECT_EQ(f.screen->getCompassOverlayRect(), irr::core::recti(677, 445, 848, 615));
    EXPECT_FALSE(f.screen->isAttitudeOverlayShown());
    EXPECT_FALSE(f.screen->isCompassOverlayShown());
    EXPECT_TRUE(f.screen->getMenu()->getBarButton(Menu::kMainButton)->isVisible());
}

TEST(ScreenDispatch, MessageBoxAnswersThroughTheQueueAndNoPanelUnderItSeesTheTouch) {
    enum class Action { First, Second, Back };
    const struct {
        Action action;
        irr::gui::EGUI_EVENT_TYPE answer;
    } cases[] = {
        {Action::First, irr::gui::EGET_MESSAGEBOX_YES},
        {Action::Second, irr::gui::EGET_MESSAGEBOX_NO},
        {Action::Back, irr::gui::EGET_MESSAGEBOX_NO},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        f.load("PanelCount = 1\n" + recordingSection(0, "under", 0));
        // Without the menu, which keeps the back key for itself.
        f.screen->menu.reset();
        irr::IrrlichtDevice* device = f.app.device;
        auto* box = new CMBox(device, L"Do you really want to delete the selected aircraft?", L"Yes", L"No", -1, -1,
                              true, 0.75f, 0.75f);
        // Each input arrives in a frame of its own and is handled in the next, as the main loop does it.
        std::vector<irr::gui::EGUI_EVENT_TYPE> answers;
        int others = 0;
        EventReceiver& receiver = *f.app.context->eventReceiver;
        const auto handleFrame = [&] {
            while (receiver.hasEvents()) {
                const irr::SEvent event = receiver.popEvent();
                if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.Caller == box)
                    answers.push_back(event.GUIEvent.EventType);
                if (event.EventType != irr::EET_MOUSE_INPUT_EVENT) ++others;
                f.screen->handleEvent(event);
            }
        };
        if (c.action == Action::Back) {
            test::typeKey(device, irr::KEY_ESCAPE, 27);
            handleFrame();
        } else {
            irr::gui::IGUIButton* button = c.action == Action::First ? box->getFirstButton() : box->getSecondButton();
            const irr::core::position2di p = button->getAbsolutePosition().getCenter();
            device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, p.X, p.Y));
            handleFrame();
            device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, p.X, p.Y));
            handleFrame();
        }
        EXPECT_EQ(answers, std::vector<irr::gui::EGUI_EVENT_TYPE>{c.answer});
        EXPECT_FALSE(containsElement(device->getGUIEnvironment()->getRootGUIElement(), box));
        // Only the events that are no touches reached the panel under the box.
        EXPECT_EQ(static_cast<int>(journal.size()), others);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "under:event"), others);
    }
}

}  // namespace
}  // namespace altivue

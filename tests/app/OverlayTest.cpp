// The overlay's timed messages, their box and the top elements, on the null driver with a manual clock.

#include "tests/support/ScreenTestSupport.h"

#include "core/Clock.h"
#include "core/Text.h"
#include "tests/support/UiTestSupport.h"
#include "ui/CHyperTextElement.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace altivue {
namespace {

using test::ScreenFixture;

TEST(TimedMessages, AreKeptByTheirPoster) {
    ManualClock clock(1000);
    ScopedManualClock manual(clock);
    ScreenFixture f;
    ScreenManager& screen = *f.screen;
    int power = 0;
    int battery = 0;
    screen.setMessage(&power, "External power lost.", 3, -1);
    clock.advance(250);
    screen.setMessage(&battery, "Low Battery: 15%", 2, 5000);
    ASSERT_EQ(screen.getMessages().size(), 2u);
    EXPECT_EQ(screen.getMessage(&power)->start, 1000u);

    clock.advance(100);
    screen.setMessage(&power, "again", 1, 200);
    const TimedMessage* message = screen.getMessage(&power);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "again");
    EXPECT_EQ(message->level, 1);
    EXPECT_EQ(message->duration, 200);
    EXPECT_EQ(message->start, 1350u);
    EXPECT_EQ(screen.getMessages().size(), 2u);

    screen.clearMessage(&power);
    screen.clearMessage(&clock);
    EXPECT_EQ(screen.getMessage(&power), nullptr);
    EXPECT_NE(screen.getMessage(&battery), nullptr);
}

TEST(TimedMessages, BoxJoinsThemAndTakesTheColourOfTheHighestLevel) {
    using Posted = std::vector<std::pair<irr::s32, std::string>>;  // level and text, by key order
    const struct {
        Posted posted;
        const wchar_t* text;
        irr::u32 color;
    } cases[] = {
        {{{1, "a"}}, L"a", 0xffc8c8c8},
        {{{2, "a"}}, L"a", 0xffffff00},
        {{{3, "a"}}, L"a", 0xffff0000},
        {{{0, "a"}}, L"a", 0xff00ff00},
        {{{4, "a"}}, L"a", 0xff00ff00},
        {{{-1, "a"}}, L"a", 0xff00ff00},
        {{{1, "Low Battery"}, {3, "External power lost."}}, L"Low Battery\nExternal power lost.", 0xffff0000},
        {{{2, "a"}, {1, "b"}}, L"a\nb", 0xffffff00},
        // An empty text still counts for the level and for its line.
        {{{3, ""}, {1, "x"}}, L"\nx", 0xffff0000},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        int keys[2] = {};
        for (std::size_t i = 0; i < c.posted.size(); ++i)
            f.screen->setMessage(&keys[i], c.posted[i].second, c.posted[i].first, -1);
        f.screen->drawOverlay();
        ASSERT_TRUE(f.screen->isMessageBoxShown());
        EXPECT_EQ(f.screen->getMessageBoxText(), c.text);
        EXPECT_EQ(f.screen->getMessageBoxColor().color, c.color) << static_cast<int>(c.posted.size());
    }

    // When the alarm goes, the box turns to the colour of what is left.
    ScreenFixture f;
    int info = 0;
    int alarm = 0;
    f.screen->setMessage(&info, "GPS", 1, -1);
    f.screen->setMessage(&alarm, "Pull up", 3, -1);
    f.screen->drawOverlay();
    f.screen->clearMessage(&alarm);
    f.screen->drawOverlay();
    EXPECT_EQ(f.screen->getMessageBoxText(), L"GPS");
    EXPECT_EQ(f.screen->getMessageBoxColor().color, 0xffc8c8c8u);
}

// A line wider than the screen is broken between words so that the whole box stays on the screen; short lines
// and the line breaks of the messages stay as they are.
TEST(TimedMessages, ALongLineIsBrokenBetweenWordsToStayOnTheScreen) {
    ScreenFixture f;
    irr::gui::IGUIFont* font = f.app.device->getGUIEnvironment()->getSkin()->getFont();
    ASSERT_NE(font, nullptr);
    // Twice the screen's width in the skin's font, whatever its size.
    std::string longLine = "Full screen is not available on this display:";
    while (font->getDimension(toWide(longLine).c_str()).Width < 2 * 1023) longLine += " the window is as large";
    int first = 0;
    int second = 0;
    f.screen->setMessage(&first, "Short", 2, -1);
    f.screen->setMessage(&second, longLine, 2, -1);
    f.screen->drawOverlay();
    ASSERT_TRUE(f.screen->isMessageBoxShown());
    const std::wstring text = f.screen->getMessageBoxText();
    std::vector<std::wstring> lines;
    for (std::size_t start = 0, end; start <= text.size(); start = end + 1) {
        end = std::min(text.find(L'\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_GE(lines.size(), 3u) << std::string(text.begin(), text.end());
    EXPECT_EQ(lines[0], L"Short");
    std::wstring joined;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_LE(font->getDimension(lines[i].c_str()).Width, 0.85 * 1023) << i;
        EXPECT_FALSE(lines[i].empty());
        joined += (i > 1 ? L" " : L"") + lines[i];
    }
    EXPECT_EQ(joined, std::wstring(longLine.begin(), longLine.end()));
    const irr::core::recti box = f.screen->getMessageBoxRect();
    EXPECT_GE(box.UpperLeftCorner.X, 0);
    EXPECT_LE(box.LowerRightCorner.X, 1023);
}

TEST(TimedMessages, LiveForTheirDurationOrUntilCleared) {
    ManualClock clock(5000);
    ScopedManualClock manual(clock);
    ScreenFixture f;
    int forever = 0;
    int instant = 0;
    int half = 0;
    f.screen->setMessage(&forever, "forever", 1, -1);
    f.screen->setMessage(&instant, "instant", 1, 0);
    f.screen->setMessage(&half, "half", 1, 500);
    const auto shown = [&f] {
        f.screen->drawOverlay();
        std::vector<std::string> texts;
        for (const auto& entry : f.screen->getMessages()) texts.push_back(entry.second.text);
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(shown(), (Texts{"forever", "half", "instant"}));
    clock.advance(1);
    EXPECT_EQ(shown(), (Texts{"forever", "half"}));
    clock.advance(499);
    EXPECT_EQ(shown(), (Texts{"forever", "half"}));
    clock.advance(1);
    EXPECT_EQ(shown(), Texts{"forever"});

    // Setting a message again starts its time anew.
    f.screen->setMessage(&half, "half again", 2, 500);
    clock.advance(400);
    f.screen->setMessage(&half, "half again", 2, 500);
    clock.advance(400);
    EXPECT_EQ(shown(), (Texts{"forever", "half again"}));
    clock.advance(3600000);
    EXPECT_EQ(shown(), Texts{"forever"});
    f.screen->clearMessage(&forever);
    EXPECT_EQ(shown(), Texts{});
}

TEST(TimedMessages, BoxStaysOpaqueWhileMessagesExistAndFadesInItsLastSecond) {
    ManualClock clock(10000);
    ScopedManualClock manual(clock);
    ScreenFixture f;
    int key = 0;
    f.screen->setMessage(&key, "Going to maps...", 3, -1);
    for (int frame = 0; frame < 30; ++frame) {
        f.screen->drawOverlay();
        ASSERT_EQ(f.screen->getMessageBoxColor().getAlpha(), 255u) << frame;
        clock.advance(100);
    }

    // Shown last at 12900 and cleared at 13000: the box fades for 1000 ms from the clearing, not from the last
    // frame, which on a still page may be a second old; each frame's alpha is round(remaining seconds x the
    // previous alpha).
    f.screen->clearMessage(&key);
    const struct {
        irr::s64 at;
        bool shown;
        irr::u32 alpha;
    } frames[] = {{13400, true, 153}, {13650, true, 54}, {13900, true, 5}, {14000, true, 0}, {14001, false, 0}};
    for (const auto& frame : frames) {
        clock.set(frame.at);
        f.screen->drawOverlay();
        EXPECT_EQ(f.screen->isMessageBoxShown(), frame.shown) << frame.at;
        if (frame.shown) {
            EXPECT_EQ(f.screen->getMessageBoxColor().getAlpha(), frame.alpha) << frame.at;
        }
    }
}

TEST(TimedMessages, BoxSitsLowInTheMiddleAndHidesTouchesFromTheGui) {
    ScreenFixture f;
    int key = 0;
    f.screen->setMessage(&key, "Warning: Simulation active", 3, -1);
    f.screen->drawOverlay();
    irr::gui::IGUIFont* font = f.app.device->getGUIEnvironment()->getSkin()->getFont();
    const irr::core::dimension2du size = font->getDimension(L"Warning: Simulation active");
    const irr::s32 hw = static_cast<irr::s32>(size.Width) / 2;
    const irr::s32 hh = static_cast<irr::s32>(size.Height) / 2;
    // Centred across the 1023 x 767 screen, the box 1.1 times the text, its bottom 4 pixels above the menu's bar
    // (0.94 H = 720.98) when nothing lies there.
    const double y = 720.98 - 1.1 * hh - 4;
    const auto at = [](double value) { return static_cast<irr::s32>(value); };
    EXPECT_EQ(f.screen->getMessageTextRect(), irr::core::recti(at(511.5 - hw), at(y - hh), at(511.5 + hw), at(y + hh)));
    EXPECT_EQ(f.screen->getMessageBoxRect(),
              irr::core::recti(at(511.5 - 1.1 * hw), at(y - 1.1 * hh), at(511.5 + 1.1 * hw), at(y + 1.1 * hh)));
    const irr::core::recti box = f.screen->getMessageBoxRect();
    EventReceiver& receiver = *f.app.context->eventReceiver;
    EXPECT_TRUE(receiver.OnEvent(
        test::mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, box.LowerRightCorner.X, box.LowerRightCorner.Y)));
    EXPECT_FALSE(receiver.OnEvent(
        test::mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, box.LowerRightCorner.X + 1, box.LowerRightCorner.Y)));
}

// The box never covers a visible control: it moves up past the buttons of a dialog in its place, and a
// hidden dialog's buttons do not count.
TEST(TimedMessages, BoxLeavesTheControlsOfWindowsUncovered) {
    ScreenFixture f;
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    irr::gui::IGUIWindow* dialog = gui->addWindow(irr::core::recti(0, 0, 1023, 767));
    std::vector<irr::gui::IGUIElement*> controls = {
        gui->addButton(irr::core::recti(100, 640, 900, 720), dialog, -1, L"Ok"),
        gui->addCheckBox(false, irr::core::recti(400, 560, 440, 620), dialog),
        gui->addButton(irr::core::recti(100, 500, 900, 560), dialog, -1, L"Help"),
        gui->addEditBox(L"", irr::core::recti(300, 470, 700, 520), true, dialog),
    };
    int key = 0;
    f.screen->setMessage(&key, "Warning: Bad gps / Low pose accuracy.\nSecond line", 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    for (irr::gui::IGUIElement* control : controls)
        EXPECT_FALSE(box.isRectCollided(control->getAbsoluteClippingRect())) << box.UpperLeftCorner.Y;
    EXPECT_LT(box.LowerRightCorner.Y, 470);

    // Hidden, the dialog's controls leave the lowest place free again.
    dialog->setVisible(false);
    f.screen->drawOverlay();
    EXPECT_GT(f.screen->getMessageBoxRect().LowerRightCorner.Y, 700);
}

// After its last message the box fades for a second: a window opened meanwhile gets its buttons uncovered
// (touches on the box never reach what lies under it).
TEST(TimedMessages, AFadingBoxMovesOffTheButtonsOfAWindowOpenedMeanwhile) {
    ManualClock clock(5000);
    ScopedManualClock manual(clock);
    ScreenFixture f;
    int key = 0;
    f.screen->setMessage(&key, "No data installed.\nUse an account to download chart/terrain data.", 1, 100);
    f.screen->drawOverlay();
    const irr::core::recti lowest = f.screen->getMessageBoxRect();
    clock.advance(200);
    f.screen->drawOverlay();
    ASSERT_TRUE(f.screen->getMessages().empty());
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    irr::gui::IGUIWindow* dialog = gui->addWindow(irr::core::recti(0, 0, 1023, 767));
    irr::gui::IGUIElement* ok = gui->addButton(lowest, dialog, -1, L"Ok");
    f.screen->drawOverlay();
    EXPECT_TRUE(f.screen->isMessageBoxShown()) << "still fading";
    EXPECT_FALSE(f.screen->getMessageBoxRect().isRectCollided(ok->getAbsoluteClippingRect()));
}

// A window's captions and totals are readings: the box goes where it hides none of them (an update window's
// captions, a flight plan's "Total distance"), and none of a hypertext view either.
TEST(TimedMessages, BoxLeavesTheTextsOfWindowsUncovered) {
    ScreenFixture f;
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    for (irr::gui::IGUIElement* child : gui->getRootGUIElement()->getChildren()) child->setVisible(false);
    irr::gui::IGUIWindow* dialog = gui->addWindow(irr::core::recti(0, 0, 1023, 767));
    std::vector<irr::gui::IGUIElement*> texts = {
        gui->addStaticText(L"Total distance: 123 NM", irr::core::recti(100, 640, 900, 715), false, true, dialog),
        gui->addStaticText(L"Elevation Data (Europe)", irr::core::recti(100, 540, 900, 640), false, true, dialog),
    };
    texts.push_back(new CHyperTextElement(f.app.device, irr::core::recti(100, 440, 900, 540), "", 100, 40,
                                          f.app.context->getFullPath("media/doc"), dialog, nullptr, -1));
    texts.back()->drop();
    int key = 0;
    f.screen->setMessage(&key, "THRESHOLD POSITION UNKNOWN:\nusing extrapolated position", 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    for (irr::gui::IGUIElement* text : texts)
        EXPECT_FALSE(box.isRectCollided(text->getAbsoluteClippingRect())) << box.UpperLeftCorner.Y;
    EXPECT_LE(box.LowerRightCorner.Y, 440);
}

// A menu at the right, its last button down by the bar, over a page that is readings everywhere: the box keeps
// the lowest place, moved to the left edge, instead of going up over the middle of the page.
TEST(TimedMessages, BoxKeepsTheLowestPlaceBesideAMenuAtOneSide) {
    ScreenFixture f;
    f.load("PanelCount = 2\n" + test::recordingSection(0, "view", 0, "", "0 0 0.5 0.94") +
           test::recordingSection(1, "map", 0, "", "0.5 0 1 0.94"));
    f.screen->drawPanels();
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    for (irr::gui::IGUIElement* child : gui->getRootGUIElement()->getChildren()) child->setVisible(false);
    irr::gui::IGUIWindow* menu = gui->addWindow(irr::core::recti(698, 0, 1022, 718));
    irr::gui::IGUIElement* manual = gui->addButton(irr::core::recti(8, 640, 316, 710), menu, -1, L"Manual");
    int key = 0;
    f.screen->setMessage(
        &key, "No data installed. Use an account to download chart/terrain data. Warning: Bad gps / Low pose accuracy.",
        3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    ASSERT_GT(box.getWidth(), 2 * (706 - 511)) << "reaches the menu when centred";
    EXPECT_FALSE(box.isRectCollided(manual->getAbsoluteClippingRect()));
    EXPECT_GT(box.LowerRightCorner.Y, 700) << box.UpperLeftCorner.Y;
    EXPECT_LT(box.UpperLeftCorner.X, 10);

    // Without the menu it is centred again.
    menu->setVisible(false);
    f.screen->drawOverlay();
    EXPECT_NEAR(f.screen->getMessageBoxRect().getCenter().X, 511, 1);
}

// A page's controls under a dialog that covers the screen are hidden: the box still finds the place above the
// dialog's own buttons instead of giving up and covering them.
TEST(TimedMessages, ControlsHiddenUnderAWindowDoNotCount) {
    ScreenFixture f;
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    // The page below: a text area filling the screen down to the menu bar.
    gui->addEditBox(L"", irr::core::recti(0, 0, 1022, 718), true);
    irr::gui::IGUIWindow* dialog = gui->addWindow(irr::core::recti(0, 0, 1023, 767));
    irr::gui::IGUIElement* ok = gui->addButton(irr::core::recti(300, 700, 720, 758), dialog, -1, L"Ok");
    irr::gui::IGUIElement* items = gui->addEditBox(L"", irr::core::recti(10, 116, 1013, 379), true, dialog);
    int key = 0;
    f.screen->setMessage(&key, "No data installed.\nUse an account to download chart/terrain data.\nThird line", 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    EXPECT_FALSE(box.isRectCollided(ok->getAbsoluteClippingRect())) << box.UpperLeftCorner.Y;
    EXPECT_FALSE(box.isRectCollided(items->getAbsoluteClippingRect())) << box.UpperLeftCorner.Y;
}

// The squares that recording panels with Square = 1 draw into, as a round dial does.
irr::core::recti drawnSquare(const irr::core::recti& viewport) {
    const irr::s32 side = std::min(viewport.getWidth(), viewport.getHeight());
    return irr::core::recti(viewport.getCenter() - irr::core::position2di(side / 2, side / 2),
                            irr::core::dimension2di(side, side));
}

// Six dials in two rows beside a column of value panels: the box goes into the gap between the rows, where it
// covers no reading; over the help window, which hides them, the lowest place is free again.
TEST(TimedMessages, BoxLeavesTheReadingsOfThePageUncovered) {
    ScreenFixture f;
    std::string config = "PanelCount = 7\n" + test::recordingSection(0, "values", 0, "", "0 0 0.12 0.93");
    for (int i = 0; i < 6; ++i) {
        const double sx = 0.12 + (i % 3) * 0.293;
        const double sy = (i / 3) * 0.52;
        config += test::recordingSection(i + 1, "dial" + std::to_string(i), 0, "Square = 1\n",
                                         (doubleToString(sx) + " " + doubleToString(sy) + " " +
                                          doubleToString(sx + 0.293) + " " + doubleToString(sy + 0.42))
                                             .c_str());
    }
    f.load(config);
    ASSERT_EQ(f.screen->getPanelCount(), 7);
    f.screen->drawPanels();
    // Only the page's panels: the GUI elements the start left visible are put away.
    for (irr::gui::IGUIElement* child : f.app.device->getGUIEnvironment()->getRootGUIElement()->getChildren())
        child->setVisible(false);
    int key = 0;
    f.screen->setMessage(&key, "Warning: Bad gps / Low pose accuracy.\nNo data installed.", 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    EXPECT_FALSE(box.isRectCollided(f.screen->getPanelViewport(0)));
    for (int i = 1; i < 7; ++i)
        EXPECT_FALSE(box.isRectCollided(drawnSquare(f.screen->getPanelViewport(i))))
            << i << " " << box.UpperLeftCorner.Y << ".." << box.LowerRightCorner.Y;

    // Over the help window the lowest place is free again.
    f.screen->showHelpWindow();
    f.screen->drawOverlay();
    EXPECT_GT(f.screen->getMessageBoxRect().LowerRightCorner.Y, 700);
}

// Two rows of readings across the page with a gap a few pixels taller than a three-line box (the dials of an
// instrument page): the box finds the gap wherever it lies, instead of covering the top of the lower row.
TEST(TimedMessages, BoxFindsAGapJustTallerThanItself) {
    const char* const text = "Warning: Bad gps / Low pose accuracy.\nNo data installed.\nThird line";
    irr::s32 boxHeight = 0;
    {
        ScreenFixture f;
        int key = 0;
        f.screen->setMessage(&key, text, 3, -1);
        f.screen->drawOverlay();
        boxHeight = f.screen->getMessageBoxRect().getHeight();
    }
    ASSERT_GT(boxHeight, 20);
    for (const double gapTop : {0.30, 0.33, 0.37, 0.41, 0.45}) {
        ScreenFixture f;
        const double gapBottom = gapTop + (boxHeight + 4) / 767.0;
        f.load("PanelCount = 2\n" +
               test::recordingSection(0, "upper", 0, "", ("0 0 1 " + doubleToString(gapTop)).c_str()) +
               test::recordingSection(1, "lower", 0, "", ("0 " + doubleToString(gapBottom) + " 1 0.94").c_str()));
        f.screen->drawPanels();
        for (irr::gui::IGUIElement* child : f.app.device->getGUIEnvironment()->getRootGUIElement()->getChildren())
            child->setVisible(false);
        int key = 0;
        f.screen->setMessage(&key, text, 3, -1);
        f.screen->drawOverlay();
        const irr::core::recti box = f.screen->getMessageBoxRect();
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(box.isRectCollided(f.screen->getPanelViewport(i)))
                << "gap at " << gapTop << ": box " << box.UpperLeftCorner.Y << ".." << box.LowerRightCorner.Y
                << ", panel " << i << " " << f.screen->getPanelViewport(i).UpperLeftCorner.Y << ".."
                << f.screen->getPanelViewport(i).LowerRightCorner.Y;
    }
}

// A gap narrower than the box in the skin's font: the text takes a smaller size of the font set in which the box
// fits the gap, rather than hide a reading.
TEST(TimedMessages, BoxTakesASmallerFontToFitAGap) {
    const char* const text = "Warning: Bad gps / Low pose accuracy.\nNo data installed.\nThird line";
    int key = 0;
    irr::s32 skinHeight = 0;
    {
        ScreenFixture f;
        f.screen->loadFonts("BPG_ArialBold", 0);
        f.screen->setMessage(&key, text, 3, -1);
        f.screen->drawOverlay();
        skinHeight = f.screen->getMessageBoxRect().getHeight();
    }
    ScreenFixture f;
    const double gapTop = 0.35, gapBottom = gapTop + 0.85 * skinHeight / 767.0;
    f.load("PanelCount = 2\n" + test::recordingSection(0, "upper", 0, "", ("0 0 1 " + doubleToString(gapTop)).c_str()) +
           test::recordingSection(1, "lower", 0, "", ("0 " + doubleToString(gapBottom) + " 1 0.94").c_str()));
    f.screen->loadFonts("BPG_ArialBold", 0);
    f.screen->drawPanels();
    for (irr::gui::IGUIElement* child : f.app.device->getGUIEnvironment()->getRootGUIElement()->getChildren())
        child->setVisible(false);
    const irr::s32 loads = f.screen->getFontSet(false)->getLoadCount();
    f.screen->setMessage(&key, text, 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    EXPECT_LT(box.getHeight(), skinHeight);
    EXPECT_GT(box.getHeight(), skinHeight / 2) << "still readable";
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(box.isRectCollided(f.screen->getPanelViewport(i))) << i;
    // The size is loaded once, for the box only: a font loaded again adds its glyphs to the engine once more.
    for (int frame = 0; frame < 5; ++frame) {
        f.screen->setMessage(&key, frame % 2 ? text : "Second text\nin three\nlines", 3, -1);
        f.screen->drawOverlay();
    }
    EXPECT_EQ(f.screen->getFontSet(false)->getLoadCount(), loads + 1);
}

// Where every place covers a reading, the box takes the one covering the least: above, a dial narrower than the
// box; below, a map across the whole width.
TEST(TimedMessages, BoxCoversTheLeastOfTheReadingsWhenNoPlaceIsFree) {
    ScreenFixture f;
    f.load("PanelCount = 2\n" + test::recordingSection(0, "dial", 0, "Square = 1\n", "0 0 1 0.25") +
           test::recordingSection(1, "map", 0, "", "0 0.25 1 0.94"));
    f.screen->drawPanels();
    int key = 0;
    f.screen->setMessage(&key, "Warning: Bad gps / Low pose accuracy. No data installed. Use an account.", 3, -1);
    f.screen->drawOverlay();
    const irr::core::recti box = f.screen->getMessageBoxRect();
    const irr::core::recti dial = drawnSquare(f.screen->getPanelViewport(0));
    ASSERT_GT(box.getWidth(), dial.getWidth());
    EXPECT_LE(box.LowerRightCorner.Y, f.screen->getPanelViewport(1).UpperLeftCorner.Y)
        << box.UpperLeftCorner.Y << ".." << box.LowerRightCorner.Y;
}

// A map over the whole page: the box may cover the map but not its small readouts (the distance at the foot of
// the map, where the lowest place would be), wherever they sit along the foot.
TEST(TimedMessages, BoxLeavesThePanelsReadoutsUncovered) {
    for (const char* readout : {"450 690 600 718", "0 690 150 718", "870 690 1022 718"}) {
        ScreenFixture f;
        f.load("PanelCount = 1\n" +
               test::recordingSection(0, "map", 0, std::string("Readout = ") + readout + "\n", "0 0 1 0.94"));
        f.screen->drawPanels();
        for (irr::gui::IGUIElement* child : f.app.device->getGUIEnvironment()->getRootGUIElement()->getChildren())
            child->setVisible(false);
        int key = 0;
        f.screen->setMessage(&key, "THRESHOLD POSITION UNKNOWN - Approach guidance without threshold", 3, -1);
        f.screen->drawOverlay();
        const irr::core::recti box = f.screen->getMessageBoxRect();
        irr::s32 r[4];
        std::sscanf(readout, "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]);
        EXPECT_FALSE(box.isRectCollided(irr::core::recti(r[0], r[1], r[2], r[3])))
            << readout << ": box " << box.UpperLeftCorner.X << "," << box.UpperLeftCorner.Y << ".."
            << box.LowerRightCorner.X << "," << box.LowerRightCorner.Y;
    }
}

// A tapped-away message that its poster keeps repeating unchanged within its time stays away; a new text,
// or the same text after a pause longer than its time, shows again.
TEST(TimedMessages, ATappedAwayMessageStaysAwayWhileRepeatedUnchanged) {
    ManualClock clock(1000);
    ScopedManualClock manual(clock);
    ScreenFixture f;
    int fusion = 0;
    const std::string warning = "Warning: Bad gps / Low pose accuracy.";
    f.screen->setMessage(&fusion, warning, 3, 2000);
    f.screen->drawOverlay();
    const irr::core::position2di inside = f.screen->getMessageBoxRect().getCenter();
    f.screen->handleEvent(test::mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, inside.X, inside.Y));
    f.screen->handleEvent(test::mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, inside.X, inside.Y));
    ASSERT_TRUE(f.screen->getMessages().empty());
    for (int pass = 0; pass < 5; ++pass) {
        clock.advance(500);
        f.screen->setMessage(&fusion, warning, 3, 2000);
        f.screen->drawOverlay();
        EXPECT_TRUE(f.screen->getMessages().empty()) << pass;
        EXPECT_FALSE(f.screen->isMessageBoxShown()) << pass;
    }
    clock.advance(500);
    f.screen->setMessage(&fusion, "Another warning", 3, 2000);
    EXPECT_EQ(f.screen->getMessages().size(), 1u);
    f.screen->clearMessage(&fusion);
    f.screen->setMessage(&fusion, warning, 3, 2000);
    f.screen->drawOverlay();
    f.screen->handleEvent(test::mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, inside.X, inside.Y));
    f.screen->handleEvent(test::mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, inside.X, inside.Y));
    ASSERT_TRUE(f.screen->getMessages().empty());
    clock.advance(2001);
    f.screen->setMessage(&fusion, warning, 3, 2000);
    EXPECT_EQ(f.screen->getMessages().size(), 1u);
}

TEST(Overlay, KeepsTopElementsInsideTheScreenAndForgetsThoseThatLeftTheGui) {
    ScreenFixture f;
    irr::gui::IGUIEnvironment* gui = f.app.device->getGUIEnvironment();
    irr::gui::IGUIWindow* popup = gui->addWindow(irr::core::recti(900, 700, 1100, 800));
    irr::gui::IGUIWindow* gone = gui->addWindow(irr::core::recti(0, 0, 50, 50));
    f.screen->addTopElement(popup);
    f.screen->addTopElement(gone);
    gone->remove();
    f.screen->drawOverlay();
    // Moved left by 77 and up by 33 into the 1023 x 767 screen, keeping its size.
    EXPECT_EQ(popup->getRelativePosition(), irr::core::recti(823, 667, 1023, 767));
    EXPECT_EQ(f.screen->getTopElements(), std::vector<irr::gui::IGUIElement*>{popup});
}

}  // namespace
}  // namespace altivue

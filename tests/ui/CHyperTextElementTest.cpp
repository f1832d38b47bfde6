// The viewer element on the null driver: buttons, font size steps, dragging, scrolling and links, driven
// through the GUI environment as the engine delivers input.

#include "tests/ui/HyperTextTestSupport.h"
#include "ui/CHyperTextElement.h"

using namespace altivue;
using namespace altivue::test;

namespace {

std::string lines(int count) {
    std::string text = "\\T\"";
    for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::string("line") + std::to_string(i);
    return text + "\"\\n";
}

class HyperTextViewer : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        fonts = makeFontSet({10, 12, 14}, {10, 20, 30});
    }

    CHyperTextElement* makeViewer(const std::string& markup, const irr::core::recti& rect, irr::s32 buttonHeight = 0,
                                  irr::s32 largestButtonWidth = 1000,
                                  const std::optional<std::string>& basePath = std::nullopt) {
        auto* viewer = new CHyperTextElement(device, rect, markup.data(), static_cast<irr::s32>(markup.size()),
                                             largestButtonWidth, buttonHeight, basePath, nullptr, nullptr, -1);
        viewer->drop();  // the GUI root holds it
        viewer->setFontSet(fonts);
        return viewer;
    }
    // One frame of the GUI, as a dialog loop draws it.
    void frame() {
        draws.clear();
        environment->drawAll();
    }
    void mouse(irr::EMOUSE_INPUT_EVENT kind, irr::s32 x, irr::s32 y, bool leftDown) {
        device->getCursorControl()->setPosition(x, y);
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.ButtonStates = leftDown ? irr::EMBSM_LEFT : 0;
        environment->postEventFromUser(event);
    }
    void click(irr::gui::IGUIElement* element) {
        const irr::core::vector2di centre = element->getAbsolutePosition().getCenter();
        mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, centre.X, centre.Y, true);
        mouse(irr::EMIE_LMOUSE_LEFT_UP, centre.X, centre.Y, false);
    }
    // Height of the font that drew the first text of the last frame.
    int drawnFontHeight() const { return draws.empty() ? -1 : draws.front().fontHeight; }
    const FontDraw* drawnText(const std::wstring& text) const {
        for (const FontDraw& d : draws) {
            if (d.text == text) return &d;
        }
        return nullptr;
    }

    FontSet* fonts = nullptr;
};

TEST_F(HyperTextViewer, ButtonsShareTheWidthAboveTheDocument) {
    struct Case {
        irr::s32 width;
        irr::s32 largest;
        irr::s32 lefts[5];
        irr::s32 rights[5];
    };
    const Case cases[] = {
        {400, 200, {0, 84, 168, 252, 336}, {64, 148, 232, 316, 400}},
        {400, 50, {0, 70, 140, 210, 280}, {50, 120, 190, 260, 400}},
    };
    for (const Case& c : cases) {
        CHyperTextElement* viewer = makeViewer(lines(1), {10, 20, 10 + c.width, 320}, 30, c.largest);
        EXPECT_EQ(viewer->getDocumentArea(), irr::core::recti(10, 50, 10 + c.width, 320));
        const wchar_t* captions[] = {L"<", L">", L"+", L"-", L"1"};
        for (int i = 0; i < CHyperTextElement::kButtonCount; ++i) {
            irr::gui::IGUIButton* button = viewer->getButton(i);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getRelativePosition(), irr::core::recti(c.lefts[i], 0, c.rights[i], 30)) << i;
            EXPECT_EQ(std::wstring(button->getText()), captions[i]);
            EXPECT_EQ(button->getID(), -1);
        }
        viewer->remove();
    }
    CHyperTextElement* plain = makeViewer(lines(1), {10, 20, 410, 320}, 0);
    EXPECT_EQ(plain->getDocumentArea(), irr::core::recti(10, 20, 410, 320));
    EXPECT_EQ(plain->getButton(0), nullptr);
    EXPECT_TRUE(plain->getChildren().empty());
}

TEST_F(HyperTextViewer, FontSizeButtonsStopAtTheLargestAndSmallestSize) {
    CHyperTextElement* viewer = makeViewer(lines(1), {0, 0, 400, 300}, 30);
    frame();
    EXPECT_EQ(drawnFontHeight(), 10);
    for (int i = 0; i < 5; ++i) click(viewer->getButton(2));  // "+"
    frame();
    EXPECT_EQ(drawnFontHeight(), 30);
    EXPECT_EQ(viewer->getDocument().getFontOffset(), 2);
    click(viewer->getButton(3));  // "-": one size smaller at once
    frame();
    EXPECT_EQ(drawnFontHeight(), 20);
    for (int i = 0; i < 4; ++i) click(viewer->getButton(3));
    frame();
    EXPECT_EQ(drawnFontHeight(), 10);
    click(viewer->getButton(2));
    frame();
    EXPECT_EQ(drawnFontHeight(), 20);
    click(viewer->getButton(4));  // "1": the font set's own size
    frame();
    EXPECT_EQ(drawnFontHeight(), 10);
    EXPECT_EQ(viewer->getDocument().getFontOffset(), 0);
}

TEST_F(HyperTextViewer, DraggingScrollsByTheDistanceUntilTheEndOfTheContent) {
    // 20 lines of 10 pixels in a view of 100 (the pane less 3 pixels at each side).
    CHyperTextElement* viewer = makeViewer(lines(20), {0, 0, 206, 106});
    frame();
    struct Step {
        irr::s32 toY;  // finger position after pressing at y 100
        irr::f32 scroll;
        const wchar_t* line;  // a line in view and where its top lands
        irr::s32 top;
    };
    const Step steps[] = {
        {60, 0.2f, L"line4", 3},
        {0, 0.5f, L"line19", 93},    // up by content minus view: the end at the bottom of the view
        {-80, 0.5f, L"line19", 93},  // further changes nothing
        {150, 0.0f, L"line0", 3},    // down past the start
    };
    mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 100, true);
    for (const Step& s : steps) {
        mouse(irr::EMIE_MOUSE_MOVED, 100, s.toY, true);
        EXPECT_FLOAT_EQ(viewer->getDocument().getScrollPosition(), s.scroll) << s.toY;
        frame();
        const FontDraw* line = drawnText(s.line);
        ASSERT_NE(line, nullptr) << s.toY;
        EXPECT_EQ(line->position.UpperLeftCorner.Y, s.top) << s.toY;
    }
    mouse(irr::EMIE_LMOUSE_LEFT_UP, 100, 150, false);
    // A new buffer starts at the top.
    mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 100, true);
    mouse(irr::EMIE_MOUSE_MOVED, 100, 0, true);
    mouse(irr::EMIE_LMOUSE_LEFT_UP, 100, 0, false);
    EXPECT_GT(viewer->getDocument().getScrollPosition(), 0.0f);
    const std::string other = lines(30);
    viewer->loadBuffer(other.data(), static_cast<irr::s32>(other.size()));
    EXPECT_EQ(viewer->getDocument().getScrollPosition(), 0.0f);
}

TEST_F(HyperTextViewer, AShortDocumentDoesNotScroll) {
    CHyperTextElement* viewer = makeViewer(lines(3), {0, 0, 206, 106});
    frame();
    mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 100, true);
    for (irr::s32 y : {90, 20, -300, 200}) {
        mouse(irr::EMIE_MOUSE_MOVED, 100, y, true);
        EXPECT_EQ(viewer->getDocument().getScrollPosition(), 0.0f) << y;
    }
}

TEST_F(HyperTextViewer, ALinkOpensOnlyOnAClickNotAfterADrag) {
    TempFolder folder;
    folder.write("next.hti", R"(\T"next page"\n)");
    const std::string start = "\\R\\L\"next.hti\"\\\\T\"Go\"\\n\\n\\\\T\"start page\"\\n\\n";
    // The link's face spans (3 + 94 - 10 - 6, 3) .. (3 + 94 + 10 + 6, 3 + 10 + 12) in a 200 wide view.
    const irr::core::vector2di onLink(100, 10);
    struct Case {
        irr::s32 dragTo;  // y the finger moves to before it comes back and lifts over the link
        bool opens;
    };
    const Case cases[] = {{10, true}, {14, true}, {16, false}, {60, false}};  // 5 % of 100 is 5 pixels
    for (const Case& c : cases) {
        CHyperTextElement* viewer = makeViewer(start, {0, 0, 206, 106}, 0, 0, folder.path);
        frame();
        mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, onLink.X, onLink.Y, true);
        frame();
        mouse(irr::EMIE_MOUSE_MOVED, onLink.X, c.dragTo, true);
        frame();
        mouse(irr::EMIE_MOUSE_MOVED, onLink.X, onLink.Y, true);
        frame();
        mouse(irr::EMIE_LMOUSE_LEFT_UP, onLink.X, onLink.Y, false);
        frame();
        EXPECT_EQ(drawnText(L"Loading...") != nullptr, c.opens) << c.dragTo;
        frame();
        EXPECT_EQ(viewer->getDocument().getCurrentPage(), c.opens ? "next.hti" : "") << c.dragTo;
        EXPECT_EQ(drawnText(L"next page") != nullptr, c.opens) << c.dragTo;
        viewer->remove();
    }
}

// On a loaded machine a whole click can fall between two frames: it opens the link all the same.
TEST_F(HyperTextViewer, AClickBetweenTwoFramesOpensTheLink) {
    TempFolder folder;
    folder.write("next.hti", R"(\T"next page"\n)");
    CHyperTextElement* viewer = makeViewer(R"(\L"next.hti"\\T"Go"\n\n)", {0, 0, 206, 106}, 0, 0, folder.path);
    frame();
    mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 10, true);
    mouse(irr::EMIE_LMOUSE_LEFT_UP, 100, 10, false);
    device->getCursorControl()->setPosition(300, 300);  // the pointer moved on before the next frame
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(viewer->getDocument().getCurrentPage(), "next.hti");
}

TEST_F(HyperTextViewer, WheelStepsScrollAnEighthOfTheViewUntilTheEnd) {
    // 20 lines of 10 pixels in a view of 100: each step is 12.5 pixels, the end at half the content.
    CHyperTextElement* viewer = makeViewer(lines(20), {0, 0, 206, 106});
    frame();
    const struct {
        irr::f32 steps;
        irr::f32 scroll;
    } cases[] = {{-1, 0.0625f}, {-2, 0.1875f}, {1, 0.125f}, {-10, 0.5f}, {20, 0.0f}};
    for (const auto& c : cases) {
        viewer->scrollByWheel(c.steps);
        EXPECT_FLOAT_EQ(viewer->getDocument().getScrollPosition(), c.scroll) << c.steps;
    }
}

TEST_F(HyperTextViewer, ReleasingBesideTheLinkOpensNothing) {
    TempFolder folder;
    folder.write("next.hti", R"(\T"next page"\n)");
    CHyperTextElement* viewer = makeViewer(R"(\L"next.hti"\\T"Go"\n\n)", {0, 0, 206, 106}, 0, 0, folder.path);
    frame();
    mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 100, 10, true);
    frame();
    device->getCursorControl()->setPosition(150, 10);  // the finger slid off without a move event
    mouse(irr::EMIE_LMOUSE_LEFT_UP, 150, 10, false);
    frame();
    frame();
    EXPECT_EQ(drawnText(L"Loading..."), nullptr);
    EXPECT_EQ(viewer->getDocument().getCurrentPage(), "");
}

TEST_F(HyperTextViewer, TouchesOnTheDocumentAreConsumedTheButtonsGetTheirs) {
    CHyperTextElement* viewer = makeViewer(lines(1), {0, 0, 400, 300}, 30);
    auto answer = [&](irr::s32 x, irr::s32 y) {
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.ButtonStates = irr::EMBSM_LEFT;
        return viewer->OnEvent(event);
    };
    EXPECT_TRUE(answer(200, 150));
    EXPECT_TRUE(answer(400, 30));  // edges belong to the area
    EXPECT_FALSE(answer(200, 29));
    EXPECT_FALSE(answer(401, 150));
    // The engine hands a press on a button to the button, which then reports its click.
    click(viewer->getButton(2));
    EXPECT_EQ(viewer->getDocument().getFontOffset(), 1);
}

TEST_F(HyperTextViewer, HistoryButtonsAndLoadFile) {
    TempFolder folder;
    folder.write("a.hti", R"(\T"page a"\n)");
    folder.write("b.hti", R"(\T"page b"\n)");
    auto* viewer = new CHyperTextElement(device, {0, 0, 400, 300}, "a.hti", 1000, 30, folder.path, nullptr, nullptr, 7);
    viewer->drop();
    viewer->setFontSet(fonts);
    EXPECT_EQ(viewer->getType(), irr::gui::EGUIET_ELEMENT);
    EXPECT_EQ(viewer->getID(), 7);
    viewer->loadFile("b.hti");
    frame();
    EXPECT_NE(drawnText(L"page b"), nullptr);
    click(viewer->getButton(0));  // "<"
    frame();
    EXPECT_NE(drawnText(L"page a"), nullptr);
    click(viewer->getButton(1));  // ">"
    frame();
    EXPECT_NE(drawnText(L"page b"), nullptr);
    // Hidden, it draws nothing.
    viewer->setVisible(false);
    frame();
    EXPECT_TRUE(draws.empty());
}

}  // namespace

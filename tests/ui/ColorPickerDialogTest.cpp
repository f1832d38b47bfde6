/*
 * Checks the colour picker's geometry, the link between its colour, edit boxes and sliders, and
 * its hold on the focus, on a playback app whose screen size fixes the expected pixels. A picker
 * is given a colour, opened with or without alpha, and then driven by GUI events passed straight
 * to onEvent. Changed elements update the colour at once, while OK or Cancel closes the picker and
 * sets whether it was accepted. The picker can be opened again after closing.
 */
#include "ui/ColorPickerDialog.h"

#include "core/Text.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/UiTestSupport.h"
#include "ui/EventReceiver.h"

#include <gtest/gtest.h>

#include <string>

namespace altivue {
namespace {

using namespace irr;
using Component = ColorPickerDialog::Component;

// Copies the text into a string so that the comparisons look at the characters and not at the
// pointers.
std::wstring textOf(gui::IGUIElement* element) {
    return element->getText();
}

TEST(ColorPickerDialog, WindowTakesThreeQuartersOfALargeScreenAndAllOfASmallOne) {
    const struct {
        u32 width, height;
        // The window is the screen centre plus and minus half its size, each half truncated. 615 /
        // 2 = 307 around 400 gives 93 to 707; a height of 249 gives 124 around 124, so 0 to 248
        // and one row is lost.
        core::recti window;
    } cases[] = {
        // f = int(800 * 0.76875) = 615, l = 300; halves truncate.
        {800, 600, core::recti(93, 150, 707, 450)},
        {614, 249, core::recti(0, 0, 614, 248)},
        {600, 200, core::recti(0, 0, 600, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        test::PlaybackApp app(video::EDT_NULL, c.width, c.height);
        ColorPickerDialog picker(app.context.get(), 0xffffffff);
        EXPECT_FALSE(picker.isOpen());
        picker.open(true);
        EXPECT_EQ(picker.getWindow()->getAbsolutePosition(), c.window);
    }
}

TEST(ColorPickerDialog, RowsAndPreviewFollowTheWindow) {
    test::PlaybackApp app;
    ColorPickerDialog picker(app.context.get(), 0xffffffff);
    picker.open(true);
    // f = 615, l = 300, m = 260: rows at 10, 65, 121, 177 (integer fractions of m), labels from f/3.
    const s32 tops[] = {10, 65, 121, 177};
    for (int i = 0; i < ColorPickerDialog::kComponentCount; ++i) {
        const auto component = static_cast<Component>(i);
        EXPECT_EQ(picker.getLabel(component)->getRelativePosition().UpperLeftCorner, core::position2di(205, tops[i]));
        EXPECT_EQ(picker.getEditBox(component)->getRelativePosition().UpperLeftCorner.X, 256);
        // The bottom edge is taken from the slider itself, so its height is left unchecked. The
        // sides match 615 / 2 = 307 and 615 * 11 / 12 = 563, truncated.
        EXPECT_EQ(
            picker.getSlider(component)->getRelativePosition(),
            core::recti(307, tops[i], 563, picker.getSlider(component)->getRelativePosition().LowerRightCorner.Y));
        EXPECT_EQ(picker.getSlider(component)->getMax(), 255);
    }
    // The two buttons span the second and the fourth fifth of the width: 615 / 5 = 123, so 123 to
    // 246 and 369 to 492.
    EXPECT_EQ(picker.getCancelButton()->getRelativePosition(), core::recti(123, 232, 246, 270));
    EXPECT_EQ(picker.getOkButton()->getRelativePosition(), core::recti(369, 232, 492, 270));
    // From (x1 + dx / 12, y1 + 10) to (x1 + dx / 4, y1 + 10 + (4 (y2 - y1) - 160) / 7).
    EXPECT_EQ(picker.getPreviewRect(), core::recti(93 + 51, 160, 93 + 153, 160 + 148));
}

TEST(ColorPickerDialog, ComponentsFollowEditBoxesAndSliders) {
    test::PlaybackApp app;
    ColorPickerDialog picker(app.context.get(), 0xffffffff);
    picker.setColor(0x00000080);
    picker.open(false);
    // Without alpha the colour is opaque and the alpha row is hidden.
    EXPECT_EQ(picker.getColor(), 0xff000080u);
    EXPECT_EQ(textOf(picker.getEditBox(ColorPickerDialog::kRed)), L"0");
    EXPECT_EQ(textOf(picker.getEditBox(ColorPickerDialog::kBlue)), L"128");
    EXPECT_EQ(picker.getSlider(ColorPickerDialog::kBlue)->getPos(), 128);
    EXPECT_FALSE(picker.getEditBox(ColorPickerDialog::kAlpha)->isVisible());
    EXPECT_FALSE(picker.getSlider(ColorPickerDialog::kAlpha)->isVisible());
    EXPECT_EQ(app.context->eventReceiver->getBackTarget(), picker.getCancelButton());

    gui::IGUIScrollBar* green = picker.getSlider(ColorPickerDialog::kGreen);
    // Setting the position from code sends no event, so the change is reported by hand. 200 is
    // 0xc8, the green byte expected below.
    green->setPos(200);
    picker.onEvent(test::guiEvent(green, gui::EGET_SCROLL_BAR_CHANGED));
    EXPECT_EQ(textOf(picker.getEditBox(ColorPickerDialog::kGreen)), L"200");
    EXPECT_EQ(picker.getColor(), 0xff00c880u);

    const struct {
        const wchar_t* typed;
        u32 red;
        s32 slider;
    } typing[] = {{L"300", 44, 255}, {L"17", 17, 17}, {L"-1", 255, 0}, {L"x", 0, 0}, {L" 42abc", 42, 42}};
    gui::IGUIEditBox* red = picker.getEditBox(ColorPickerDialog::kRed);
    for (const auto& t : typing) {
        SCOPED_TRACE(toNarrow(t.typed));
        red->setText(t.typed);
        picker.onEvent(test::guiEvent(red, gui::EGET_EDITBOX_CHANGED));
        EXPECT_EQ((picker.getColor() >> 16) & 0xff, t.red);
        // The mask drops the red byte, leaving alpha, green and blue to compare.
        EXPECT_EQ(picker.getColor() & 0xff00ffff, 0xff00c880u & 0xff00ffff) << "the other components stay";
        EXPECT_EQ(picker.getSlider(ColorPickerDialog::kRed)->getPos(), t.slider);
    }

    // Cancel keeps the changes in the colour but does not accept them.
    picker.onEvent(test::guiEvent(picker.getCancelButton(), gui::EGET_BUTTON_CLICKED));
    EXPECT_FALSE(picker.isOpen());
    EXPECT_FALSE(picker.wasAccepted());
    // Red is 0x2a, the 42 from the last typed row, so the order of the typing table matters here.
    EXPECT_EQ(picker.getColor(), 0xff2ac880u);

    picker.setColor(0x10203040);
    picker.open(true);
    // Opened with alpha, the picker keeps the given alpha byte, 0x10 or 16, where open(false)
    // above forced it to 255.
    EXPECT_EQ(picker.getColor(), 0x10203040u);
    EXPECT_TRUE(picker.getEditBox(ColorPickerDialog::kAlpha)->isVisible());
    EXPECT_EQ(textOf(picker.getEditBox(ColorPickerDialog::kAlpha)), L"16");
    // The window stands in as a caller that is neither OK nor Cancel.
    picker.onEvent(test::guiEvent(picker.getWindow(), gui::EGET_BUTTON_CLICKED));
    EXPECT_TRUE(picker.isOpen()) << "other buttons are ignored";
    picker.onEvent(test::guiEvent(picker.getOkButton(), gui::EGET_BUTTON_CLICKED));
    EXPECT_FALSE(picker.isOpen());
    EXPECT_TRUE(picker.wasAccepted());
}

TEST(ColorPickerDialog, KeepsTheFocusWhileOpen) {
    test::PlaybackApp app;
    ColorPickerDialog picker(app.context.get(), 0xffffffff);
    gui::IGUIButton* outside = app.gui()->addButton(core::recti(0, 0, 50, 50));
    picker.open(true);
    EXPECT_EQ(app.gui()->getFocus(), picker.getWindow());
    app.gui()->setFocus(outside);
    // The focus is taken back during draw, so an outside element can hold it until the next frame.
    picker.draw();
    EXPECT_EQ(app.gui()->getFocus(), picker.getWindow());
    app.gui()->setFocus(picker.getSlider(ColorPickerDialog::kBlue));
    picker.draw();
    EXPECT_EQ(app.gui()->getFocus(), picker.getSlider(ColorPickerDialog::kBlue)) << "its own elements keep it";
    picker.onEvent(test::guiEvent(picker.getOkButton(), gui::EGET_BUTTON_CLICKED));
    app.gui()->setFocus(outside);
    picker.draw();
    EXPECT_EQ(app.gui()->getFocus(), outside) << "a closed picker takes nothing";
}

}  // namespace
}  // namespace altivue

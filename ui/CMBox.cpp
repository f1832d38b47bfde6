/*
 * Shows a text in a window sized to fit it, and turns a button click or the back key into one
 * reply to the parent. The constructor measures the text with measureWrappedText, caps it by the
 * given screen fractions and derives the window and button rectangles from the result. Clicks
 * travel from a button up through the window to OnEvent, which hands the matching button to
 * answer. That call normally destroys the box, so no member may be used after it. OnPostRender
 * corrects the window's place after each drawn frame.
 */
#include "ui/CMBox.h"

#include "ui/Button.h"
#include "ui/Keys.h"

#include <algorithm>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

bool isBreak(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n';
}

}  // namespace

// Fills lines greedily: at each break it measures from the line start, and on overflow it ends the
// line at the previous break. With 10 pixels per character and maxWidth 50, "ab cd ef" keeps "ab
// cd" (50 is not over 50), overflows at the end of the text (80) and leaves "ef" for a second
// line, giving width 50 and two line heights. Without a font the result is 0 by 0.
core::dimension2du measureWrappedText(IGUIFont* font, const core::stringw& text, s32 maxWidth) {
    s32 widest = 0;
    s32 totalHeight = 0;
    auto measure = [&](s32 from, s32 to) {
        if (!font) return core::dimension2du(0, 0);
        return font->getDimension(text.subString(from, to - from).c_str());
    };
    auto addLine = [&](s32 from, s32 to) {
        const core::dimension2du d = measure(from, to);
        widest = std::max(widest, static_cast<s32>(d.Width));
        totalHeight += static_cast<s32>(d.Height);
    };
    const s32 length = static_cast<s32>(text.size());
    s32 lineStart = 0;
    s32 lastBreak = -1;
    // The end of the text ends the last line like a break character, so that its last word wraps too.
    for (s32 i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        if (!atEnd && !isBreak(text[i])) continue;
        // Nothing is left to measure, as with an empty text or one ending in a line feed, so no
        // empty last line is counted.
        if (atEnd && lineStart >= length) break;
        if (static_cast<s32>(measure(lineStart, i).Width) > maxWidth) {
            // A last break before lineStart belongs to an earlier line. The current line then
            // holds a single word that is too wide, and it ends at i.
            const s32 end = lastBreak >= lineStart ? lastBreak : i;
            addLine(lineStart, end);
            lineStart = end + 1;
            // A line feed met here ends no line of its own.
        } else if (!atEnd && text[i] == L'\n') {
            addLine(lineStart, i);
            lineStart = i + 1;
        }
        lastBreak = i;
    }
    // Adds the rest that no break has closed, such as the last word after a wrap at the end of the
    // text.
    if (lineStart < length) addLine(lineStart, length);
    return core::dimension2du(static_cast<u32>(widest), static_cast<u32>(totalHeight));
}

CMBox::CMBox(IrrlichtDevice* device, const core::stringw& text, const wchar_t* firstCaption,
             const wchar_t* secondCaption, s32 firstId, s32 secondId, bool modal, f32 widthFraction, f32 heightFraction)
    : IGUIElement(EGUIET_ELEMENT, device->getGUIEnvironment(), nullptr, -1,
                  core::recti(0, 0, static_cast<s32>(device->getVideoDriver()->getScreenSize().Width),
                              static_cast<s32>(device->getVideoDriver()->getScreenSize().Height))),
      environment_(device->getGUIEnvironment()),
      driver_(device->getVideoDriver()),
      screenWidth_(static_cast<s32>(driver_->getScreenSize().Width)),
      screenHeight_(static_cast<s32>(driver_->getScreenSize().Height)) {
    // The GUI tree owns the box from here on: answering removes it from the tree, which destroys it, and
    // a box that is never answered goes when the GUI is cleared.
    environment_->getRootGUIElement()->addChild(this);
    // Gives up the reference from new; the one taken by addChild keeps the box alive.
    drop();
    const s32 W = screenWidth_;
    const s32 H = screenHeight_;
    IGUIFont* font = environment_->getSkin()->getFont(EGDF_DEFAULT);

    // The 20 pixels are the 10 pixel margins left and right of the text. On an 800 by 480 screen
    // with both fractions 0.5, the text may take 400 - 20 = 380 by 240 - 45 - 30 = 165 pixels,
    // where 30 is the button height, H / 16.
    const s32 maxTextWidth = static_cast<s32>(W * widthFraction + 0.5f) - 20;
    const s32 maxTextHeight =
        static_cast<s32>(static_cast<f32>(static_cast<s32>(H * heightFraction + 0.5f) - 45) - H * 0.0625f);
    const core::dimension2du wrapped = measureWrappedText(font, text, maxTextWidth);
    const s32 textWidth = std::min(static_cast<s32>(wrapped.Width), maxTextWidth);
    const s32 textHeight = std::min(static_cast<s32>(wrapped.Height), maxTextHeight);

    // The 25 pixels are 10 above the text, 5 between text and buttons and 10 below the buttons, so
    // this sum must match the rectangles below.
    const f32 halfHeight = (textHeight + 25 + H * 0.0625f) * 0.5f;
    const f32 centreY = static_cast<f32>(H / 2);
    const core::recti windowRect(W / 2 - (textWidth + 20) / 2, static_cast<s32>(centreY - halfHeight),
                                 W / 2 + (textWidth + 20) / 2, static_cast<s32>(centreY + halfHeight));
    window_ = environment_->addWindow(windowRect, modal, L"", this, -1);
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);

    textElement_ = environment_->addStaticText(text.c_str(), core::recti(10, 10, textWidth + 10, textHeight + 10),
                                               false, true, window_, -1, false);

    // Half the text width less 5 leaves at least 10 pixels between two buttons. For a text 300
    // wide on an 800 wide screen each gets 145: the second spans 10 to 155, the first 165 to 310.
    const s32 buttonWidth = static_cast<s32>(std::min(static_cast<f32>(textWidth / 2 - 5), W * 0.3f));
    const s32 top = textHeight + 15;
    const s32 bottom = static_cast<s32>(top + H * 0.0625f);
    if (firstCaption && secondCaption) {
        secondButton_ =
            addButton(environment_, core::recti(10, top, buttonWidth + 10, bottom), window_, secondId, secondCaption);
        firstButton_ = addButton(environment_, core::recti(textWidth + 10 - buttonWidth, top, textWidth + 10, bottom),
                                 window_, firstId, firstCaption);
    } else if (firstCaption) {
        const s32 c = textWidth / 2 + 10;
        firstButton_ = addButton(environment_, core::recti(c - buttonWidth / 2, top, c + buttonWidth / 2, bottom),
                                 window_, firstId, firstCaption);
    }

    // Key events start at the focused element and climb through its parents, so focus on the
    // window lets the back key reach OnEvent. The loop then raises the window and each ancestor
    // among its siblings, up to the root.
    environment_->setFocus(window_);
    for (IGUIElement* e = window_; e->getParent(); e = e->getParent()) e->getParent()->bringToFront(e);
}

CMBox::~CMBox() {
    // The window comes last: it holds the other parts, and removing it first could destroy them
    // while their pointers are still to be used.
    IGUIElement* parts[] = {textElement_, firstButton_, secondButton_, window_};
    for (IGUIElement* part : parts)
        if (part) part->remove();
}

bool CMBox::OnEvent(const SEvent& event) {
    if (event.EventType == EET_KEY_INPUT_EVENT && event.KeyInput.Key == KEY_BROWSER_BACK &&
        !event.KeyInput.PressedDown) {
        // With two buttons, back counts as the second one. Without buttons this passes null, which
        // closes the box without a reply.
        answer(secondButton_ ? secondButton_ : firstButton_);
        return true;
    }
    if (event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == EGET_BUTTON_CLICKED) {
        if (firstButton_ && event.GUIEvent.Caller == firstButton_) {
            answer(firstButton_);
            return true;
        }
        if (secondButton_ && event.GUIEvent.Caller == secondButton_) {
            answer(secondButton_);
            return true;
        }
    }
    return Parent ? Parent->OnEvent(event) : false;
}

void CMBox::answer(IGUIButton* button) {
    // The reply is delivered directly to the parent while the box and its button still exist, so a
    // handler can compare Caller and read the button's id. The box must survive that call, because
    // the lines after it still use it.
    if (button && Parent) {
        SEvent reply;
        reply.EventType = EET_GUI_EVENT;
        reply.GUIEvent.Caller = this;
        reply.GUIEvent.Element = button;
        reply.GUIEvent.EventType = button == firstButton_ ? EGET_MESSAGEBOX_YES : EGET_MESSAGEBOX_NO;
        Parent->OnEvent(reply);
    }
    setVisible(false);
    remove();  // the tree held the last reference: the box is gone now
}

void CMBox::OnPostRender(u32 timeMs) {
    IGUIElement::OnPostRender(timeMs);
    if (!window_) return;
    const core::recti root = environment_->getRootGUIElement()->getAbsolutePosition();
    core::recti r = window_->getRelativePosition();
    // A window wider than the root loses half the excess on each side: 840 on an 800 wide root
    // moves both edges in by 20. The height is looked at only in a frame where the width is not
    // too large.
    const s32 excessWidth = r.getWidth() - root.getWidth();
    const s32 excessHeight = r.getHeight() - root.getHeight();
    if (excessWidth > 0) {
        r.UpperLeftCorner.X += excessWidth / 2;
        r.LowerRightCorner.X -= excessWidth / 2;
    } else if (excessHeight > 0) {
        r.UpperLeftCorner.Y += excessHeight / 2;
        r.LowerRightCorner.Y -= excessHeight / 2;
    }
    // Comparing relative with absolute coordinates works because the box lies at the screen
    // origin. A window from -30 to 270 gets shiftX 30 and lands at 0 to 300.
    s32 shiftX = 0;
    if (r.UpperLeftCorner.X < root.UpperLeftCorner.X) shiftX += root.UpperLeftCorner.X - r.UpperLeftCorner.X;
    if (r.LowerRightCorner.X > root.LowerRightCorner.X) shiftX -= r.LowerRightCorner.X - root.LowerRightCorner.X;
    s32 shiftY = 0;
    if (r.UpperLeftCorner.Y < root.UpperLeftCorner.Y) shiftY += root.UpperLeftCorner.Y - r.UpperLeftCorner.Y;
    if (r.LowerRightCorner.Y > root.LowerRightCorner.Y) shiftY -= r.LowerRightCorner.Y - root.LowerRightCorner.Y;
    r += core::position2di(shiftX, shiftY);
    window_->setRelativePosition(r);
}

}  // namespace altivue

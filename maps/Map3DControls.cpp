// The controls of the 3D view: the mouse orbits the camera, a column of five buttons at the panel's right edge
// zooms, centres, opens the layer options and the help, and hides after three seconds without use.

#include "maps/Map3D.h"

#include "core/Clock.h"
#include "maps/MapContext.h"
#include "ui/Button.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cstdlib>

namespace altivue {

using irr::core::recti;

namespace {

// The test is for more than this many milliseconds since the last use, so the buttons go at the
// first checkInactivity call after 3000 ms, not by a timer of their own.
constexpr std::int64_t kControlsTimeoutMs = 3000;
// Degrees turned by a drag as long as the viewport is wide. Vertical drags are divided by the
// width too, so equal pixel distances turn equal angles: 400 pixels in an 800 pixel wide viewport
// give 22.5 degrees either way.
constexpr float kDragDegrees = 45.0f;
// The position in this array is the index into buttons_ and the row from the top, so texts, styles
// and the button constants used in onButton must be reordered together.
const wchar_t* const kButtonTexts[Map3D::kButtonCount] = {L"+", L"Center", L"-", L"Options", L"Help"};
const char* const kButtonStyles[Map3D::kButtonCount] = {"blueVis", "yellowVis", "blueVis", "brownVis", "greyVis"};
// Entry i labels the box that shows kOptionSwitches[i]. Both arrays are walked by the same index,
// so an entry moved in one must move in the other, or a box would change a different switch than
// its label says.
const wchar_t* const kOptionTexts[Map3D::kSwitchCount] = {
    L"Terrain & Obstacles", L"Low Obstacles", L"Private Airports", L"Heliports",       L"Closed Airports",
    L"UL/Gliderports",      L"Low IFR Fixes", L"High IFR Fixes",   L"standalone Fixes"};

// The switch each check box of the options window shows, top to bottom.
std::uint8_t Map3DSwitches::*const kOptionSwitches[Map3D::kSwitchCount] = {
    &Map3DSwitches::terrain,   &Map3DSwitches::lowObstacles, &Map3DSwitches::privateAirports,
    &Map3DSwitches::heliports, &Map3DSwitches::closed,       &Map3DSwitches::glider,
    &Map3DSwitches::lowIFR,    &Map3DSwitches::highIFR,      &Map3DSwitches::standAlone};

irr::s32 styleIndex(MapContext* context, const char* name) {
    return context->skin ? context->skin->getStyleIndex(name) : -1;
}

}  // namespace

// Creates the buttons and the options window once, all hidden. The buttons' 10 by 10 rectangle is
// a placeholder that layoutButtons replaces before it shows them. The other methods use these
// pointers without a check, so this has to run first.
void Map3D::buildControls() {
    for (int i = 0; i < kButtonCount; ++i) {
        buttons_[i] = addButton(guiEnvironment_, recti(0, 0, 10, 10), nullptr, styleIndex(context_, kButtonStyles[i]),
                                kButtonTexts[i]);
        buttons_[i]->setVisible(false);
    }

    const irr::s32 rowHeight = static_cast<irr::s32>(screenHeight_ * 0.0625);
    const irr::s32 innerWidth = screenWidth_ * 5 / 12;
    const irr::s32 width = innerWidth + 20;
    // Eleven rows: the title, nine check boxes and the buttons, with 5 pixels between rows and 10
    // at top and bottom. With a screen height of 800 a row is 50 and the window 620 high; the
    // ninth box ends at 555, the buttons span 560 to 610.
    const irr::s32 height = rowHeight * 11 + 70;
    const irr::s32 left = (screenWidth_ - width) / 2;
    const irr::s32 top = (screenHeight_ - height) / 2;
    optionsRect_ = recti(left, top, left + width, top + height);
    optionsWindow_ = guiEnvironment_->addWindow(optionsRect_, false, L"", nullptr, -1);
    optionsWindow_->getCloseButton()->setVisible(false);
    optionsWindow_->setDraggable(false);
    optionsWindow_->setDrawTitlebar(false);
    optionsTitle_ = guiEnvironment_->addStaticText(
        L"3D-Map Render Options:", recti(10, 10, innerWidth + 10, rowHeight + 10), false, true, optionsWindow_);
    optionsTitle_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    for (int i = 1; i <= kSwitchCount; ++i)
        optionBoxes_[i - 1] = guiEnvironment_->addCheckBox(
            false,
            recti(10, i * rowHeight + 10 + 5 * i, static_cast<irr::s32>(innerWidth * 0.5 + 10),
                  (i + 1) * rowHeight + 10 + 5 * i),
            optionsWindow_, -1, kOptionTexts[i - 1]);
    const irr::s32 buttonTop = rowHeight * 10 + 60;
    const irr::s32 buttonBottom = rowHeight * 11 + 60;
    // The three buttons share the inner width in thirds with 10 pixel gaps; 5/36 of the screen is
    // a third of the 5/12 taken for innerWidth. On a 1200 pixel wide screen they span 10 to 171,
    // 181 to 338 and 348 to 510.
    optionsButtons_[kOptionsCancel] =
        addButton(guiEnvironment_, recti(10, buttonTop, screenWidth_ * 5 / 36 + 5, buttonBottom), optionsWindow_,
                  styleIndex(context_, "redNormal"), L"Cancel");
    optionsButtons_[kOptionsHelp] =
        addButton(guiEnvironment_, recti(screenWidth_ * 5 / 36 + 15, buttonTop, innerWidth * 2 / 3 + 5, buttonBottom),
                  optionsWindow_, -1, L"Help");
    optionsButtons_[kOptionsOk] =
        addButton(guiEnvironment_, recti(innerWidth * 2 / 3 + 15, buttonTop, innerWidth + 10, buttonBottom),
                  optionsWindow_, styleIndex(context_, "greenNormal"), L"Ok");
    if (context_->screen) context_->screen->addTopElement(optionsWindow_);
    optionsWindow_->setVisible(false);
}

void Map3D::onPageChanged() {
    hideControls();
}

// Also closes the options window, dropping ticks not confirmed with Ok; openOptions reloads the
// boxes from the switches. With tapTurnEnabled_ cleared, the tap that brings the buttons back does
// not turn the camera towards the tapped point.
void Map3D::hideControls() {
    controlsVisible_ = false;
    for (irr::gui::IGUIButton* button : buttons_) button->setVisible(false);
    tapTurnEnabled_ = false;
    optionsWindow_->setVisible(false);
}

// The column is 15 % of the screen wide but at most 30 % of the viewport, which matters for narrow
// panels. onMouse computes the same width to keep drags from starting on the column, so change
// both together.
void Map3D::layoutButtons() {
    const irr::s32 buttonWidth = static_cast<irr::s32>(std::min(screenWidth_ * 0.15, viewport_.getWidth() * 0.3));
    const irr::s32 rowHeight = viewport_.getHeight() / 5;
    const irr::s32 right = viewport_.LowerRightCorner.X;
    for (int i = 0; i < kButtonCount; ++i) {
        const irr::s32 top = viewport_.UpperLeftCorner.Y + i * rowHeight;
        // The last button takes what the division by five leaves over: at a height of 503 four
        // rows are 100 high and the last 103.
        const irr::s32 bottom = i + 1 == kButtonCount ? viewport_.LowerRightCorner.Y : top + rowHeight;
        buttons_[i]->setRelativePosition(recti(right - buttonWidth, top, right, bottom));
        buttons_[i]->setVisible(true);
    }
}

// Restarts the inactivity time and lays the buttons out again at each call, so they follow a
// viewport that has changed meanwhile.
void Map3D::showControls() {
    controlsVisible_ = true;
    lastInteraction_ = getMilliseconds();
    layoutButtons();
}

void Map3D::checkInactivity() {
    if (!controlsVisible_ || getMilliseconds() - lastInteraction_ <= kControlsTimeoutMs) return;
    controlsVisible_ = false;
    // A drag still held is abandoned: its live offset is dropped and the committed angles stay as
    // they were before it.
    dragElevation_ = dragAzimuth_ = 0.0f;
    dragging_ = false;
    hideControls();
}

bool Map3D::guiHasFocus() const {
    irr::gui::IGUIElement* focus = guiEnvironment_->getFocus();
    if (!focus || focus == guiEnvironment_->getRootGUIElement()) return false;
    // A click on one of the panel's own buttons leaves the focus there; that does not hold the camera.
    return std::find(std::begin(buttons_), std::end(buttons_), focus) == std::end(buttons_);
}

// The result is false for clicks on zoom in, zoom out and centre, and true for everything else.
bool Map3D::onEvent(const irr::SEvent& event) {
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) return onMouse(event.MouseInput);
    if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED)
        return onButton(event.GUIEvent.Caller);
    return true;
}

// Turns the camera in two parts: a move sets the live offsets dragAzimuth_ and dragElevation_,
// measured from the press, and the release adds the turn to azimuth_ and elevation_.
bool Map3D::onMouse(const irr::SEvent::SMouseInput& mouse) {
    if (guiHasFocus() || !singleTouch_) return true;
    const irr::s32 x = mouse.X;
    const irr::s32 y = mouse.Y;
    const irr::s32 vx = viewport_.UpperLeftCorner.X;
    const irr::s32 vy = viewport_.UpperLeftCorner.Y;
    const float vw = static_cast<float>(std::max(1, viewport_.getWidth()));
    const irr::s32 vh = viewport_.getHeight();
    const irr::s32 buttonWidth = static_cast<irr::s32>(std::min(screenWidth_ * 0.15, viewport_.getWidth() * 0.3));
    const bool inside = x > vx && x < viewport_.LowerRightCorner.X && y > vy && y < viewport_.LowerRightCorner.Y;
    const bool leftPress = mouse.Event == irr::EMIE_LMOUSE_PRESSED_DOWN;
    // A release is excluded explicitly, so it can't start a drag whatever button state the event
    // carries.
    const bool leftDown = leftPress || (mouse.isLeftPressed() && mouse.Event != irr::EMIE_LMOUSE_LEFT_UP);

    if ((leftPress && inside) || (inside && controlsVisible_)) showControls();
    if (leftPress) {
        pressX_ = x - vx;
        pressY_ = y - vy;
    }
    // Cleared for each event that gets here; a move sets the offsets anew below, and a release
    // commits the same turn, which would otherwise count twice.
    dragElevation_ = dragAzimuth_ = 0.0f;
    if (!controlsVisible_ || pilotView_) return true;

    const irr::s32 rx = x - vx;
    const irr::s32 ry = y - vy;
    // The event that starts the drag turns nothing itself; the turn begins with the next one.
    if (!dragging_) {
        if (leftDown && inside && x < viewport_.LowerRightCorner.X - buttonWidth) dragging_ = true;
        return true;
    }
    switch (mouse.Event) {
        case irr::EMIE_MOUSE_MOVED:
            lastDragX_ = rx;
            lastDragY_ = ry;
            // Pressed at 400 and now at 600 in an 800 pixel wide viewport: -(400 - 600) / 800 * 45
            // = 11.25 degrees.
            dragAzimuth_ = -(pressX_ - rx) / vw * kDragDegrees;
            dragElevation_ = -(pressY_ - ry) / vw * kDragDegrees;
            break;
        case irr::EMIE_LMOUSE_LEFT_UP: {
            const float tolerance = 0.02f * vh;
            const bool tap = std::abs(rx - pressX_) <= tolerance && std::abs(ry - pressY_) <= tolerance;
            // A tap turns by its distance from the middle: at 200 of 800 pixels the azimuth grows
            // by (400 - 200) / 800 * 45 = 11.25 degrees. The first tap after the buttons appear
            // takes the other branch, which turns by its tiny movement, and enables this one for
            // the next.
            if (tap && tapTurnEnabled_) {
                azimuth_ += (vw / 2 - rx) / vw * kDragDegrees;
                elevation_ += (vh / 2.0f - ry) / vw * kDragDegrees;
            } else {
                azimuth_ -= (pressX_ - rx) / vw * kDragDegrees;
                elevation_ -= (pressY_ - ry) / vw * kDragDegrees;
            }
            tapTurnEnabled_ = true;
            dragging_ = false;
            lastDragX_ = lastDragY_ = -1;
            break;
        }
        case irr::EMIE_LMOUSE_PRESSED_DOWN:
            // A press while a drag is still marked: the drag that was lost is committed.
            azimuth_ -= (pressX_ - lastDragX_) / vw * kDragDegrees;
            elevation_ -= (pressY_ - lastDragY_) / vw * kDragDegrees;
            break;
        default:
            break;
    }
    return true;
}

// The boxes are filled from the switches at each opening, so Cancel needs to do no more than hide
// the window. Giving the window the focus makes guiHasFocus hold the camera meanwhile.
void Map3D::openOptions() {
    optionsWindow_->setRelativePosition(optionsRect_);
    optionsWindow_->setVisible(true);
    if (context_->eventReceiver) context_->eventReceiver->setBackTarget(optionsButtons_[kOptionsCancel]);
    guiEnvironment_->setFocus(optionsWindow_);
    for (int i = 0; i < kSwitchCount; ++i) optionBoxes_[i]->setChecked(switches_.*kOptionSwitches[i] != 0);
}

// Zoom and centre return early, which keeps the buttons shown and restarts their time; other
// clicks go on to the end, where the buttons are hidden.
bool Map3D::onButton(irr::gui::IGUIElement* caller) {
    const std::int64_t now = getMilliseconds();
    if (caller == buttons_[kZoomIn]) {
        if (!pilotView_) zoomOffset_ -= settings_.planeWidth;
        lastInteraction_ = now;
        return false;
    }
    if (caller == buttons_[kZoomOut]) {
        zoomOffset_ += settings_.planeWidth;
        lastInteraction_ = now;
        return false;
    }
    if (caller == buttons_[kCenter]) {
        elevation_ = azimuth_ = dragElevation_ = dragAzimuth_ = 0.0f;
        lastInteraction_ = now;
        return false;
    }
    if (caller == buttons_[kOptions]) {
        openOptions();
    } else if (caller == optionsButtons_[kOptionsCancel]) {
        optionsWindow_->setVisible(false);
    } else if (caller == optionsButtons_[kOptionsOk]) {
        for (int i = 0; i < kSwitchCount; ++i) switches_.*kOptionSwitches[i] = optionBoxes_[i]->isChecked() ? 1 : 0;
        optionsWindow_->setVisible(false);
    } else if (caller == optionsButtons_[kOptionsHelp]) {
        if (context_->screen) context_->screen->showHelp("Map3DOptions.hti");
    } else if (caller == buttons_[kHelp]) {
        if (context_->screen) context_->screen->showHelp("Map3D.hti");
    }
    // hideControls would not do here, as it would close the options window just opened. Clearing
    // controlsVisible_ also makes checkInactivity return early, so the window isn't closed by the
    // timeout.
    if (controlsVisible_) {
        controlsVisible_ = false;
        tapTurnEnabled_ = false;
        for (irr::gui::IGUIButton* button : buttons_) button->setVisible(false);
    }
    return true;
}

}  // namespace altivue

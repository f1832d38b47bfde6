// The 2D map's reactions to the user: panning, tapping, pinch zoom, the button column, the options window,
// the Create window, the display presets and the screen's notifications.

#include "maps/Map2D.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/IChartElementFactory.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "maps/MapContext.h"
#include "maps/MapProcedures.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using irr::core::recti;
using irr::core::vector2df;
using irr::core::vector2di;

namespace {

// The options window's layer check boxes in MapLayerFlags order, with their texts.
const wchar_t* const kLayerTexts[MapLayerFlags::kCount] = {L"Terrain & Obstacles",
                                                           L"Low Obstacles",
                                                           L"ChartElements",
                                                           L"Descriptions",
                                                           L"Private Airports",
                                                           L"Heliports",
                                                           L"UL/Gliderports",
                                                           L"Closed Airports",
                                                           L"Succeeding Procedures",
                                                           L"Low IFR Fixes",
                                                           L"High IFR Fixes",
                                                           L"Airspaces below [ft]:",
                                                           L"Irrelevant (blacklisted) airspaces",
                                                           L"Marks (Flags)",
                                                           L"Corresponding airways"};

// The values index kLayerTexts, layerRects and MapLayerFlags::at alike, so a new layer must take
// the same place in all of them. A shift in one would let a check box switch another layer than
// its text says.
enum LayerIndex {
    kTerrain,
    kLowObstacles,
    kChartElements,
    kDescriptions,
    kPrivate,
    kHeliports,
    kGlider,
    kClosed,
    kSucceeding,
    kLowIfr,
    kHighIfr,
    kAirspaces,
    kIrrelevant,
    kMarks,
    kAirways
};

// Without a skin the index is -1, the value createControls also passes for the options window's
// Help button, which names no style.
irr::s32 styleIndex(Skin* skin, const char* name) {
    return skin ? skin->getStyleIndex(name) : -1;
}

}  // namespace

// Builds the button column and both windows, everything hidden. The windows are sized once from
// the whole screen, while the buttons get their real places from layoutControls each time they are
// shown. hideButtons and hideControls check their pointers for null, so they can run before this.
void Map2D::createControls() {
    irr::gui::IGUIEnvironment* gui = device_->getGUIEnvironment();
    Skin* skin = context_->skin;
    // Kept because onGui compares the ID of the Direct button with procStyle_ to choose between
    // the procedure dialog and a direct-to.
    directStyle_ = styleIndex(skin, "direct2Normal");
    procStyle_ = styleIndex(skin, "proc2Normal");
    struct ButtonSpec {
        const wchar_t* text;
        const char* style;
    };
    // The rows follow the order of the button constants (kDirect, kInfo and so on), since the loop
    // stores them by position. A button inserted in only one of the two lists would shift the
    // texts and styles of those after it.
    const ButtonSpec specs[kButtonCount] = {
        {L"", "direct2Normal"},   {L"Info", "greyVis"},     {L"Create", "greyVis"},
        {L"+", "blueVis"},        {L"Center", "yellowVis"}, {L"-", "blueVis"},
        {L"Options", "brownVis"}, {L"Help", "greyVis"},     {L"Select next", "greyVis"}};
    for (int i = 0; i < kButtonCount; ++i) {
        // The one pixel rectangle is a placeholder until layoutControls runs.
        buttons_[i] = addButton(gui, recti(0, 0, 1, 1), nullptr, styleIndex(skin, specs[i].style), specs[i].text);
        buttons_[i]->setVisible(false);
    }

    const irr::s32 W = static_cast<irr::s32>(screenSize_.Width), H = static_cast<irr::s32>(screenSize_.Height);
    // K is the content width and P the height of a row. On a screen of 1200 x 800, K is 500 and P
    // is 50: the window is 520 wide, from x 340 to 860, and its last row ends at 14 * 50 + 75 =
    // 775.
    const irr::s32 K = 5 * W / 12, P = static_cast<irr::s32>(H * 0.0625);
    const double h = 0.5 * K;
    auto t = [](double v) { return static_cast<irr::s32>(v); };
    optionsWindow_ = gui->addWindow(recti(W / 2 - (K + 20) / 2, 0, W / 2 + (K + 20) / 2, H), false, L"");
    optionsWindow_->setDrawTitlebar(false);
    // Irrlicht's own close button removes the window from the GUI, which would leave
    // optionsWindow_ and the option controls pointing at removed elements. Hidden, it leaves only
    // ways that make the window invisible and keep it for the next opening.
    optionsWindow_->getCloseButton()->setVisible(false);
    irr::gui::IGUIWindow* o = optionsWindow_;
    gui->addStaticText(L"2D-Map Render Options:", recti(10, 10, K + 10, P + 10), false, true, o)
        ->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    options_.nose = gui->addCheckBox(true, recti(10, P + 15, t(h + 10), 2 * P + 15), o, -1, L"Nose, length [NM]:");
    options_.noseLength = gui->addEditBox(L"10", recti(t(0.75 * K + 10), P + 15, K + 10, 2 * P + 15), true, o);
    // The places are in LayerIndex order, not from top to bottom: the last entry, the airways,
    // sits at 8 * P + 50, right under the two IFR fix boxes it depends on and above the airspaces.
    const recti layerRects[MapLayerFlags::kCount] = {
        recti(10, 2 * P + 20, t(h + 5), 3 * P + 20),
        recti(t(h + 15), 2 * P + 20, K + 10, 3 * P + 20),
        recti(10, t(3 * P + 27.5), t(h + 5), t(4 * P + 27.5)),
        recti(t(h + 15), t(3 * P + 27.5), K + 10, t(4 * P + 27.5)),
        recti(10, t(4 * P + 32.5), t(h + 5), t(5 * P + 32.5)),
        recti(t(h + 15), t(4 * P + 32.5), K + 10, t(5 * P + 32.5)),
        recti(10, t(5 * P + 37.5), t(h + 5), t(6 * P + 37.5)),
        recti(t(h + 15), t(5 * P + 37.5), K + 10, t(6 * P + 37.5)),
        recti(10, 6 * P + 40, t(0.6 * K + 10), 7 * P + 40),
        recti(10, 7 * P + 45, t(h), 8 * P + 45),
        recti(t(h), 7 * P + 45, K - 10, 8 * P + 45),
        recti(10, 9 * P + 55, t(0.75 * K + 10), 10 * P + 55),
        recti(10, 10 * P + 60, K + 10, 11 * P + 60),
        recti(10, 11 * P + 65, t(h + 10), 12 * P + 65),
        recti(10, 8 * P + 50, t(0.6 * K + 10), 9 * P + 50),
    };
    for (int i = 0; i < MapLayerFlags::kCount; ++i)
        options_.layer[i] = gui->addCheckBox(false, layerRects[i], o, -1, kLayerTexts[i]);
    // Same row as the check box of kAirspaces, whose text ends in a colon and reads on into this
    // number.
    options_.airspacesBelow =
        gui->addEditBox(L"10000", recti(t(0.75 * K + 10), 9 * P + 55, K + 10, 10 * P + 55), true, o);
    gui->addStaticText(L"Background Chart:", recti(10, 12 * P + 70, t(h + 10), 13 * P + 70), false, true, o)
        ->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    options_.background = gui->addComboBox(recti(t(h + 10), 12 * P + 70, K + 10, 13 * P + 70), o);
    // The position of an item is the value of backgroundKind_, so fillOptions and acceptOptions
    // pass it through unchanged. Reordering the items changes the meaning of the stored value.
    for (const wchar_t* item : {L"VFR", L"Low IFR", L"High IFR", L"None"}) options_.background->addItem(item);
    options_.background->setMaxSelectionRows(static_cast<irr::u32>(std::max(1, P)));
    options_.cancel = addButton(gui, recti(10, 13 * P + 75, 5 * W / 36 + 5, 14 * P + 75), o,
                                styleIndex(skin, "redNormal"), L"Cancel");
    options_.help = addButton(gui, recti(5 * W / 36 + 15, 13 * P + 75, 2 * K / 3 + 5, 14 * P + 75), o, -1, L"Help");
    options_.ok = addButton(gui, recti(2 * K / 3 + 15, 13 * P + 75, K + 10, 14 * P + 75), o,
                            styleIndex(skin, "greenNormal"), L"Ok");
    optionsWindow_->setVisible(false);
    if (context_->screen) context_->screen->addTopElement(optionsWindow_);

    // Nine rows of a sixteenth of the screen height make 0.5625 * H; the 45 are the margins and
    // the gaps. At a height of 800 the window is 495 high and Close ends at 490.
    const double cw = 0.3 * W, ch = 0.5625 * H + 45;
    createWindow_ = gui->addWindow(
        recti(t(W / 2 - 0.15 * W), t(H / 2 - ch / 2), t(W / 2 + 0.15 * W), t(H / 2 + ch / 2)), false, L"");
    createWindow_->setDrawTitlebar(false);
    createWindow_->getCloseButton()->setVisible(false);
    irr::gui::IGUIWindow* c = createWindow_;
    const irr::s32 right = t(cw - 5);
    create_.type = gui->addComboBox(recti(5, 10, right, t(0.0625 * H + 10)), c);
    create_.type->setMaxSelectionRows(static_cast<irr::u32>(std::max(1, t(0.0625 * H))));
    if (IChart* chart = getChart()) {
        // Type 3 comes first, so it is the one preselected. The list position therefore differs
        // from the type, and types without a factory shift it further; the type is stored as the
        // item's data, and createElement reads that back. Without a chart at this moment the list
        // stays empty.
        for (int type : {3, 0, 1, 2, 4, 5, 6, 7})
            if (IChartElementFactory* f = chart->getElementFactory(type))
                create_.type->addItem(f->getDisplayName().c_str(), static_cast<irr::u32>(type));
    }
    gui->addStaticText(L"Create at:", recti(5, t(0.0625 * H + 15), right, t(0.125 * H + 15)), false, true, c)
        ->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_LOWERRIGHT);
    // This box and the next work as a pair of radio buttons: onGui sets one to the opposite of the
    // other, and openCreateWindow starts from the marked position.
    create_.marked =
        gui->addCheckBox(true, recti(5, t(0.125 * H + 20), right, t(0.1875 * H + 20)), c, -1, L"marked position");
    create_.aircraft = gui->addCheckBox(false, recti(5, t(0.1875 * H + 25), right, t(0.25 * H + 25)), c, -1,
                                        L"current aircraft's position");
    create_.position = gui->addStaticText(L"Position:\nn/A\nn/A", recti(5, t(0.25 * H + 30), right, t(0.4375 * H + 30)),
                                          false, true, c);
    create_.create = addButton(gui, recti(5, t(0.4375 * H + 35), right, t(0.5 * H + 35)), c,
                               styleIndex(skin, "greenNormal"), L"Create");
    create_.close = addButton(gui, recti(5, t(0.5 * H + 40), right, t(0.5625 * H + 40)), c,
                              styleIndex(skin, "redNormal"), L"Close");
    createWindow_->setVisible(false);
    if (context_->screen) context_->screen->addTopElement(createWindow_);
}

// Puts Direct at the top left and the others in a column at the right edge of the viewport. Their
// width must agree with the column computed in onMouse, which keeps drags from starting there.
void Map2D::layoutControls() {
    // The smaller of the two limits counts: on a screen 1200 wide with a panel of 400, the column
    // is 120 wide and not 180.
    const irr::s32 t = static_cast<irr::s32>(std::min(0.15 * screenSize_.Width, 0.3 * viewport_.getWidth()));
    const irr::s32 f = viewport_.getHeight() / 8;
    const irr::s32 L = viewport_.UpperLeftCorner.X, T = viewport_.UpperLeftCorner.Y, R = L + viewport_.getWidth();
    buttons_[kDirect]->setRelativePosition(recti(L, T, L + t, T + f));
    const int rows[] = {kSelectNext, kInfo, kCreate, kZoomIn, kCenter, kZoomOut, kOptions};
    for (int row = 0; row < 7; ++row)
        buttons_[rows[row]]->setRelativePosition(recti(R - t, T + row * f, R, T + (row + 1) * f));
    // Help runs down to the viewport's edge instead of a fixed height, to take up what the
    // division by 8 loses. At a height of 605 a row is 75 and Help gets 80.
    buttons_[kHelp]->setRelativePosition(recti(R - t, T + 7 * f, R, viewport_.LowerRightCorner.Y));
}

// Lays the buttons out anew each time, so they follow a viewport that has changed since. Select
// next is not shown from here, as it is not one of the fixed buttons.
void Map2D::showControls() {
    controlsShown_ = true;
    lastInteraction_ = getMilliseconds();
    layoutControls();
    for (int which : {kZoomIn, kZoomOut, kOptions, kHelp, kCenter, kDirect, kInfo, kCreate})
        buttons_[which]->setVisible(true);
}

// Touches neither controlsShown_ nor Select next; the callers clear the flag themselves before
// they call it.
void Map2D::hideButtons() {
    for (int which : {kZoomIn, kZoomOut, kOptions, kHelp, kCenter, kDirect, kInfo, kCreate})
        if (buttons_[which]) buttons_[which]->setVisible(false);
}

// The full reset: besides the buttons it closes the options window without accepting its entries
// and clears tapRecentres_, so that the next tap only brings the controls back.
void Map2D::hideControls() {
    controlsShown_ = false;
    hideButtons();
    if (buttons_[kSelectNext]) buttons_[kSelectNext]->setVisible(false);
    selectNextCount_ = 0;
    tapRecentres_ = false;
    if (optionsWindow_) optionsWindow_->setVisible(false);
}

void Map2D::onPageChanged() {
    hideControls();
    redrawRequested_ = true;
    dropTilesDrawnOver();
}

// leafElements notices a change by itself only when a leaf's count or the chart differs. An
// element moved or edited in place changes neither, so its old position would stay in dotPlaces_
// without this call.
void Map2D::onChartElementsChanged() {
    redrawRequested_ = true;
    clearLabels();
    dotPlaces_.clear();
    // The count is the sum of the cached places and is checked against kMaxDotPlaces, so it has to
    // be zeroed together with the cache.
    dotPlaceCount_ = 0;
}

void Map2D::onProcedureChanged() {
    redrawRequested_ = true;
}

// Preset 0 brings back the configured layers, 1 to 4 replace all switches by a fixed set. Any
// other number leaves the layers alone, though a redraw is still requested.
void Map2D::applyPreset(int preset) {
    redrawRequested_ = true;
    if (preset == 0) {
        layers_ = configuredLayers_;
        return;
    }
    if (preset < 1 || preset > 4) return;
    // On-sets of presets 1 to 4; every other switch is turned off.
    static const std::vector<int> on[4] = {
        {kTerrain, kChartElements, kDescriptions, kPrivate, kGlider, kSucceeding, kAirspaces},
        {kTerrain, kChartElements, kDescriptions, kSucceeding, kAirspaces},
        {kTerrain, kChartElements, kDescriptions, kSucceeding, kLowIfr, kAirways},
        {kTerrain, kChartElements, kDescriptions, kSucceeding, kHighIfr, kAirways},
    };
    // Everything goes off first, so nothing survives from the former choice. Preset 3, for
    // example, ends with the low IFR fixes and airways on and the high IFR fixes off, whatever was
    // set before.
    for (int i = 0; i < MapLayerFlags::kCount; ++i) layers_.at(i) = false;
    for (int i : on[preset - 1]) layers_.at(i) = true;
}

bool Map2D::onEvent(const irr::SEvent& event) {
    switch (event.EventType) {
        case irr::EET_MOUSE_INPUT_EVENT:
            onMouse(event.MouseInput);
            return true;
        case irr::EET_GUI_EVENT:
            return onGui(event.GUIEvent);
        default:
            return true;
    }
}

bool Map2D::isInputBlocked() const {
    // Typing into an edit box, or working in the map's own windows, takes the input. The map's buttons and
    // other windows (the menu) keep the focus after a click and do not.
    irr::gui::IGUIElement* focus = device_->getGUIEnvironment()->getFocus();
    // The focus can rest on an element whose window has been closed: acceptOptions hides the
    // window without moving the focus. Without this check an edit box in a hidden window would go
    // on blocking the map.
    for (irr::gui::IGUIElement* e = focus; e; e = e->getParent())
        if (!e->isVisible()) return false;
    if (!focus) return false;
    if (focus->getType() == irr::gui::EGUIET_EDIT_BOX) return true;
    for (irr::gui::IGUIElement* e = focus; e; e = e->getParent())
        if (e == optionsWindow_ || e == createWindow_) return true;
    return false;
}

// Handles the pinch only; panning and taps with one finger come through onMouse. The two share
// singleTouch_, which makes onMouse ignore its events from the moment a second finger lands until
// both are lifted.
void Map2D::onTouch(int id, TouchPhase phase, const vector2di& point) {
    if (id < 0 || id > 1 || isInputBlocked()) return;
    const irr::s32 L = viewport_.UpperLeftCorner.X, T = viewport_.UpperLeftCorner.Y;
    switch (phase) {
        case kTouchDown:
            if (point.X < L || point.X >= L + viewport_.getWidth() || point.Y < T ||
                point.Y >= T + viewport_.getHeight())
                return;
            touchPoints_[id] = point;
            // Distance and scale are taken again at each touch down, so a pinch is measured from
            // the moment its second finger lands. With one finger down the value is not used.
            pinchStartDistance_ = touchPoints_[0].getDistanceFrom(touchPoints_[1]);
            touchDown_[id] = true;
            pinchStartScale_ = scale_;
            singleTouch_ = !(touchDown_[0] && touchDown_[1]);
            return;
        case kTouchMoved:
            if (!(touchDown_[0] && touchDown_[1])) return;
            touchPoints_[id] = point;
            if (pinchStartDistance_ > 0) {
                const double d = touchPoints_[0].getDistanceFrom(touchPoints_[1]);
                // The scale changes by half the relative change of the distance: from 200 to 300
                // pixels gives a factor of 1.25, from 200 to 100 gives 0.75. It is applied to the
                // scale at the start of the pinch, not to the current one, so the steps do not add
                // up.
                setScaleChecked(pinchStartScale_ * ((d - pinchStartDistance_) * 0.5 / pinchStartDistance_ + 1));
            }
            return;
        case kTouchUp:
            // Has to be tested before touchDown_ is cleared below. The first of two fingers to
            // lift ends the pinch and drops any drag, so that the pinch leaves no pan behind; the
            // last finger goes to the other branch.
            if (touchDown_[0] && touchDown_[1]) {
                redrawRequested_ = true;
                earliestRebuild_ = getSeconds() + rebuildDelay();
                clearLabels();
                selectNextCount_ = 0;
                tapRecentres_ = false;
                dragging_ = false;
                lastDrag_ = vector2di(-1, -1);
            } else {
                tapRecentres_ = true;
            }
            touchDown_[id] = false;
            // Stays false while one finger of a pinch is still down, so the remaining finger does
            // not start to drag the map. Only when both are up do mouse events count again.
            if (!singleTouch_) singleTouch_ = !touchDown_[0] && !touchDown_[1];
            return;
    }
}

// A press in the panel shows the controls and, left of the button column, starts a drag. Moves
// then change only the temporary dragOffset_; the release either recentres the map on a tap or
// adds the way to panOffset_. The first tap with the controls hidden only shows them, as
// tapRecentres_ is cleared at its press and set at its release.
void Map2D::onMouse(const irr::SEvent::SMouseInput& mouse) {
    if (isInputBlocked() || !singleTouch_) return;
    if (mouse.Event == irr::EMIE_MOUSE_WHEEL) {
        // The wheel zooms like the buttons while the pointer lies over the panel.
        if (viewport_.isPointInside(vector2di(mouse.X, mouse.Y))) {
            if (mouse.Wheel > 0)
                zoomIn();
            else if (mouse.Wheel < 0)
                zoomOut();
        }
        return;
    }
    const irr::s32 L = viewport_.UpperLeftCorner.X, T = viewport_.UpperLeftCorner.Y;
    const irr::s32 width = std::max(1, viewport_.getWidth()), height = std::max(1, viewport_.getHeight());
    const vector2di local(mouse.X - L, mouse.Y - T);
    const double now = getSeconds();
    const bool pressed = mouse.Event == irr::EMIE_LMOUSE_PRESSED_DOWN;
    if (pressed) {
        if (!controlsShown_) {
            selectNextCount_ = 0;
            tapRecentres_ = false;
            dragging_ = false;
            lastDrag_ = vector2di(-1, -1);
        }
        pressPoint_ = local;
        pressTime_ = now;
    }
    irr::gui::IGUIButton* next = buttons_[kSelectNext];
    // Select next is cut out while visible, so that a click on it neither starts a drag nor counts
    // as a touch of the map.
    const bool inside =
        mouse.X > L && mouse.X < L + width && mouse.Y > T && mouse.Y < T + height &&
        !(next && next->isVisible() && next->getAbsolutePosition().isPointInside(vector2di(mouse.X, mouse.Y)));
    // Only a press brings hidden controls up. Once they are shown, each event inside, even a plain
    // move, renews lastInteraction_ through showControls.
    if ((pressed && inside) || (!pressed && controlsShown_ && inside)) showControls();
    // Cleared on each event and set again only by a move during a drag. On release the way goes
    // into panOffset_, and a remaining dragOffset_ would count it twice.
    dragOffset_ = Vector2d(0, 0);
    if (!controlsShown_) return;
    const double lonPerPixel = spans_.X / width, latPerPixel = spans_.Y / height;
    if (dragging_) {
        if (pressed) {
            panOffset_.X += (pressPoint_.X - lastDrag_.X) * 0.5 * lonPerPixel;
            panOffset_.Y += (lastDrag_.Y - pressPoint_.Y) * 0.5 * latPerPixel;
            selectNextCount_ = 0;
        } else if (mouse.Event == irr::EMIE_MOUSE_MOVED) {
            lastDrag_ = local;
            // The map follows half the way of the pointer. With 0.0025 degrees a pixel, a drag of
            // 100 pixels to the left shifts the view by 0.125 degrees to the east.
            dragOffset_ = Vector2d((pressPoint_.X - lastDrag_.X) * 0.5 * lonPerPixel,
                                   (lastDrag_.Y - pressPoint_.Y) * 0.5 * latPerPixel);
            // A move without the left button held ends the drag, so the map does not keep
            // following the pointer if the release did not arrive here.
            dragging_ = mouse.isLeftPressed();
            // Pushed on with each move, so that rebuilding waits until the drag has come to rest.
            earliestRebuild_ = now + rebuildDelay();
        } else if (mouse.Event == irr::EMIE_LMOUSE_LEFT_UP) {
            const vector2di p = local;
            // A tap stays within 1.5 percent of the panel height, 9 pixels at 600, and lasts less
            // than a second. Anything longer or farther is a drag.
            const bool tap = p.getDistanceFrom(pressPoint_) <= 0.015 * height && now - pressTime_ < 1.0;
            if (tap) {
                if (tapRecentres_) {
                    // Unlike a drag, a tap counts in full: in a panel 800 wide, a tap at x 600
                    // moves the centre 200 pixels' worth of longitude to the east, so the tapped
                    // point becomes the centre.
                    panOffset_.X -= (static_cast<irr::s32>(width * 0.5) - p.X) * lonPerPixel;
                    panOffset_.Y -= (p.Y - static_cast<irr::s32>(height * 0.5)) * latPerPixel;
                    selectNextCount_ = 0;
                }
            } else {
                panOffset_.X += (pressPoint_.X - p.X) * 0.5 * lonPerPixel;
                panOffset_.Y += (p.Y - pressPoint_.Y) * 0.5 * latPerPixel;
                selectNextCount_ = 0;
            }
            tapRecentres_ = true;
            dragging_ = false;
            lastDrag_ = vector2di(-1, -1);
            earliestRebuild_ = now + rebuildDelay();
        }
        return;
    }
    const irr::s32 column = static_cast<irr::s32>(std::min(0.15 * screenSize_.Width, 0.3 * width));
    if (mouse.isLeftPressed() && inside) {
        // Not only a press gets here but any event with the left button held inside the panel. In
        // the button column no drag starts, so that pressing a button does not move the map.
        dragging_ = mouse.X < L + width - column;
        if (dragging_) {
            selectNextCount_ = 0;
            lastDrag_ = local;
        }
    } else {
        dragging_ = false;
    }
}

// Only greys out the boxes that depend on another one. Their check marks stay, and acceptOptions
// stores them as well, so a layer comes back as it was when its parent is switched on again.
void Map2D::refreshOptionStates() {
    auto checked = [this](int i) { return options_.layer[i]->isChecked(); };
    options_.layer[kLowObstacles]->setEnabled(checked(kTerrain));
    options_.noseLength->setEnabled(options_.nose->isChecked());
    for (int i : {kDescriptions, kPrivate, kHeliports, kClosed, kGlider})
        options_.layer[i]->setEnabled(checked(kChartElements));
    options_.layer[kAirways]->setEnabled(checked(kLowIfr) || checked(kHighIfr));
}

void Map2D::updateCreatePosition() {
    const Vector2d p = create_.marked->isChecked() ? markedPosition_ : aircraftPosition_;
    // The space after the degree sign is needed before the E: without it the compiler would read
    // the E as a further digit of the hexadecimal escape.
    create_.position->setText(
        toWide("Position:\n" + formatNumber(4, p.X) + "\xb0 E\n" + formatNumber(4, p.Y) + "\xb0 N").c_str());
}

// Runs at each opening of the window and overwrites what an earlier, cancelled visit left in the
// controls. That is why Cancel has nothing to undo.
void Map2D::fillOptions() {
    options_.nose->setChecked(drawNose_);
    options_.noseLength->setText(intToWideString(noseLength_).c_str());
    MapLayerFlags flags = layers_;
    for (int i = 0; i < MapLayerFlags::kCount; ++i) options_.layer[i]->setChecked(flags.at(i));
    options_.airspacesBelow->setText(intToWideString(airspacesBelow_).c_str());
    options_.background->setSelected(std::clamp(backgroundKind_, 0, 3));
    options_.layer[kLowObstacles]->setEnabled(options_.layer[kTerrain]->isChecked());
    options_.noseLength->setEnabled(options_.nose->isChecked());
}

void Map2D::acceptOptions() {
    drawNose_ = options_.nose->isChecked();
    noseLength_ = wideStringToInt(options_.noseLength->getText());
    for (int i = 0; i < MapLayerFlags::kCount; ++i) layers_.at(i) = options_.layer[i]->isChecked();
    airspacesBelow_ = wideStringToInt(options_.airspacesBelow->getText());
    // A combo box with nothing selected reports -1, which becomes 0, the first item.
    backgroundKind_ = std::clamp(options_.background->getSelected(), 0, 3);
    optionsWindow_->setVisible(false);
    redrawRequested_ = true;
}

void Map2D::openCreateWindow() {
    // Without a position record aircraftPosition_ keeps its last value.
    if (const Position_Data* record = ownShipOf(context_->sensorManager.get()).position().record())
        aircraftPosition_ = Vector2d(record->longitude, record->latitude);
    // The marked position is the centre of the panel at the moment of opening; it is stored as a
    // geographic position and does not follow later pans.
    markedPosition_ = screenToGeo(vector2df(static_cast<irr::f32>(static_cast<irr::s32>(viewport_.getWidth() * 0.5)),
                                            static_cast<irr::s32>(viewport_.getHeight() * 0.5)),
                                  kMapView);
    createWindow_->setVisible(true);
    create_.aircraft->setChecked(false);
    create_.marked->setChecked(true);
    // Comes after the check boxes are set, because it reads them to choose which position to show.
    updateCreatePosition();
}

// The window closes in any case, also when no type is selected or the chart or its factory is
// absent and nothing is created.
void Map2D::createElement() {
    const irr::s32 selected = create_.type->getSelected();
    IChart* chart = getChart();
    if (selected >= 0 && chart) {
        const std::int32_t type = static_cast<std::int32_t>(create_.type->getItemData(static_cast<irr::u32>(selected)));
        if (IChartElementFactory* factory = chart->getElementFactory(type)) {
            const Vector2d at = create_.marked->isChecked() ? markedPosition_ : aircraftPosition_;
            factory->editElement(chart, true, 0, &at);
        }
    }
    createWindow_->setVisible(false);
}

// A lighter hideControls for the end of a button click: it leaves the options window alone, which
// the Options button has just opened.
void Map2D::afterWindowButton() {
    if (!controlsShown_) return;
    controlsShown_ = false;
    hideButtons();
    selectNextCount_ = 0;
    tapRecentres_ = false;
}

bool Map2D::onGui(const irr::SEvent::SGUIEvent& gui) {
    if (gui.EventType == irr::gui::EGET_CHECKBOX_CHANGED) {
        refreshOptionStates();
        // Setting the other box to the opposite keeps exactly one of the two on. Unchecking the
        // marked position thus selects the aircraft's position.
        if (gui.Caller == create_.marked || gui.Caller == create_.aircraft) {
            auto* changed = static_cast<irr::gui::IGUICheckBox*>(gui.Caller);
            (changed == create_.marked ? create_.aircraft : create_.marked)->setChecked(!changed->isChecked());
            updateCreatePosition();
        }
        return true;
    }
    if (gui.EventType != irr::gui::EGET_BUTTON_CLICKED) return true;
    irr::gui::IGUIElement* caller = gui.Caller;
    if (caller == buttons_[kZoomIn]) {
        zoomIn();
        return false;
    }
    if (caller == buttons_[kZoomOut]) {
        zoomOut();
        return false;
    }
    // Drops both the settled pan and the running drag, since either one alone would leave the view
    // off its centre. Like the zoom buttons it returns early and so leaves the controls visible.
    if (caller == buttons_[kCenter]) {
        selectNextCount_ = 0;
        panOffset_ = Vector2d(0, 0);
        dragOffset_ = Vector2d(0, 0);
        earliestRebuild_ = getSeconds() + rebuildDelay();
        return false;
    }
    if (caller == buttons_[kSelectNext]) {
        ++selectNextCount_;
        lastInteraction_ = getMilliseconds();
        return true;
    }
    if (caller == buttons_[kDirect]) {
        const std::int32_t index = getSelectedIndex();
        IChart* chart = getChart();
        // The procedure dialog needs the procedure style, a selected element and a chart. If one
        // of them is absent, the click falls through to a direct-to the centre of the view.
        if (buttons_[kDirect]->getID() == procStyle_ && index != -1 && chart && procedures_) {
            procedures_->showProcedureDialog(chart->getElement(index), index);
        } else if (procedures_) {
            const Vector2d at =
                screenToGeo(vector2df(static_cast<irr::f32>(static_cast<irr::s32>(viewport_.getWidth() * 0.5)),
                                      static_cast<irr::s32>(viewport_.getHeight() * 0.5)),
                            kMapView);
            procedures_->directTo(at.X, at.Y);
        }
        return true;
    }
    // Stays true for each button named in the chain below, and the controls are then hidden at the
    // end. Only an unknown caller leaves them as they are.
    bool handled = true;
    if (caller == buttons_[kInfo]) {
        if (!selection_.empty()) {
            // With the flag cleared here, afterWindowButton returns at once, so selectNextCount_
            // is not reset and the element chosen with Select next remains the one in question.
            controlsShown_ = false;
            tapRecentres_ = false;
            if (context_->screen) {
                context_->screen->hidePanelControls();
                context_->screen->showElementDetails(getSelectedIndex());
            }
        }
    } else if (caller == buttons_[kOptions]) {
        optionsWindow_->setVisible(true);
        if (context_->eventReceiver) context_->eventReceiver->setBackTarget(options_.cancel);
        // With the focus on its window isInputBlocked holds the map still behind it. The window
        // has to be visible for that, as a hidden one does not block.
        device_->getGUIEnvironment()->setFocus(optionsWindow_);
        fillOptions();
    } else if (caller == options_.cancel) {
        optionsWindow_->setVisible(false);
    } else if (caller == options_.help) {
        if (context_->screen) context_->screen->showHelp("Map2DOptions.hti");
    } else if (caller == buttons_[kHelp]) {
        if (context_->screen) context_->screen->showHelp("Map2D.hti");
    } else if (caller == options_.ok) {
        acceptOptions();
    } else if (caller == buttons_[kCreate]) {
        openCreateWindow();
    } else if (caller == create_.create) {
        createElement();
    } else if (caller == create_.close) {
        createWindow_->setVisible(false);
    } else {
        handled = false;
    }
    if (handled) afterWindowButton();
    return true;
}

}  // namespace altivue

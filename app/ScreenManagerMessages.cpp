// The screen's overlays: timed messages and their box, the attitude and compass overlays, page previews.

#include "app/ScreenManager.h"

#include "platform/Platform.h"

#include "app/AppContext.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/Menu.h"
#include "ui/CHyperTextElement.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"
#include "ui/MessageWindow.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace altivue {

namespace {

const irr::video::SColor kMessageBlack(0xff000000);

// The box of the timed messages: shown for a second after the last change, centred across the screen, as low
// as it can sit above the menu's bar without covering a control of a window or panel.
constexpr irr::s32 kMessageBoxDurationMs = 1000;
constexpr irr::f32 kMessageBoxCentreX = 0.5f;
constexpr double kMenuBarTop = 0.94;
constexpr irr::s32 kMessageBoxMargin = 4;
// Where the box would hide a reading in the skin's font, its text may shrink to this part of the font's height
// to fit a free place.
constexpr double kSmallestMessageFont = 0.65;

bool isControl(irr::gui::EGUI_ELEMENT_TYPE type) {
    using namespace irr::gui;
    switch (type) {
        case EGUIET_BUTTON:
        case EGUIET_CHECK_BOX:
        case EGUIET_COMBO_BOX:
        case EGUIET_EDIT_BOX:
        case EGUIET_LIST_BOX:
        case EGUIET_SCROLL_BAR:
        case EGUIET_SPIN_BOX:
        case EGUIET_TABLE:
            return true;
        default:
            return false;
    }
}

// Elements whose text is read: static texts, lists and the hypertext views.
bool isReading(irr::gui::IGUIElement* element) {
    using namespace irr::gui;
    switch (element->getType()) {
        case EGUIET_STATIC_TEXT:
            return element->getText() && element->getText()[0] != 0;
        case EGUIET_LIST_BOX:
        case EGUIET_TABLE:
            return true;
        default:
            return dynamic_cast<CHyperTextElement*>(element) != nullptr;
    }
}

// The part of an element that is touched or read. A list's area below its last row holds nothing to touch or
// read: a box over it leaves the captions above the list clear (the data update window's).
irr::core::recti usedArea(irr::gui::IGUIElement* element) {
    irr::core::recti area = element->getAbsoluteClippingRect();
    if (element->getType() != irr::gui::EGUIET_LIST_BOX) return area;
    const auto* list = static_cast<irr::gui::IGUIListBox*>(element);
    const irr::s32 x = element->getAbsolutePosition().getCenter().X;
    if (list->getItemCount() == 0) return irr::core::recti(area.UpperLeftCorner, area.UpperLeftCorner);
    for (irr::s32 y = area.LowerRightCorner.Y - 1; y >= area.UpperLeftCorner.Y; --y)
        if (list->getItemAt(x, y) >= 0) {
            area.LowerRightCorner.Y = y + 1;
            break;
        }
    return area;
}

// The visible controls and texts under element, in drawing order; a window hides the ones drawn before it
// inside its area, so those do not count.
void collectControls(irr::gui::IGUIElement* element, std::vector<irr::core::recti>& controls,
                     std::vector<irr::core::recti>& texts) {
    for (irr::gui::IGUIElement* child : element->getChildren()) {
        if (!child->isVisible()) continue;
        if (child->getType() == irr::gui::EGUIET_WINDOW) {
            const irr::core::recti area = child->getAbsoluteClippingRect();
            const auto inside = [&area](const irr::core::recti& r) {
                return area.isPointInside(r.UpperLeftCorner) && area.isPointInside(r.LowerRightCorner);
            };
            controls.erase(std::remove_if(controls.begin(), controls.end(), inside), controls.end());
            texts.erase(std::remove_if(texts.begin(), texts.end(), inside), texts.end());
        }
        const irr::core::recti used = usedArea(child);
        if (isControl(child->getType()) && used.getArea() > 0) controls.push_back(used);
        if (isReading(child) && used.getArea() > 0) texts.push_back(used);
        collectControls(child, controls, texts);
    }
}

// The heights at which a box of half height halfHeight may stand, from the lowest upwards: steps of a quarter box,
// and the places where its edge touches the edge of an obstacle, so that a gap between two rows of readings
// that is just large enough is found.
std::vector<double> boxHeights(double lowest, double halfHeight, const std::vector<irr::core::recti>& controls,
                               const std::vector<irr::core::recti>& readings) {
    std::vector<double> heights;
    for (double y = lowest; y - halfHeight >= 0; y -= std::max(1.0, halfHeight / 2)) heights.push_back(y);
    for (const auto* obstacles : {&controls, &readings})
        for (const irr::core::recti& r : *obstacles)
            for (const double y : {r.UpperLeftCorner.Y - halfHeight - 1, r.LowerRightCorner.Y + halfHeight + 1})
                if (y < lowest && y - halfHeight >= 0) heights.push_back(std::floor(y));
    std::sort(heights.begin(), heights.end(), std::greater<double>());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    return heights;
}

// The part of the screen's width a line of the box may take; the box adds a tenth around its text.
constexpr double kMessageLineWidth = 0.85;

// Breaks each line wider than width at its last space that fits, so that a long message stays on the screen; a
// word wider than width keeps a line of its own.
std::wstring wrapToWidth(const std::wstring& text, irr::gui::IGUIFont* font, irr::u32 width) {
    std::wstring out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring line = text.substr(start, end - start);
        while (font->getDimension(line.c_str()).Width > width) {
            std::size_t cut = line.rfind(L' ');
            while (cut != std::wstring::npos && cut > 0 &&
                   font->getDimension(line.substr(0, cut).c_str()).Width > width)
                cut = line.rfind(L' ', cut - 1);
            if (cut == std::wstring::npos || cut == 0) cut = line.find(L' ');
            if (cut == std::wstring::npos) break;
            out += line.substr(0, cut) + L"\n";
            line.erase(0, cut + 1);
        }
        out += line;
        if (end < text.size()) out += L"\n";
        start = end + 1;
    }
    return out;
}

irr::gui::IGUIFont* skinFont(irr::gui::IGUIEnvironment* gui) {
    irr::gui::IGUISkin* skin = gui->getSkin();
    return skin ? skin->getFont() : nullptr;
}

}  // namespace

void ScreenManager::setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) {
    const irr::u32 now = static_cast<irr::u32>(getMilliseconds());
    const auto dismissed = dismissed_.find(key);
    if (dismissed != dismissed_.end()) {
        // A message of limited time tapped away stays away while its poster repeats it unchanged before it would
        // have expired.
        TimedMessage& old = dismissed->second;
        if (old.text == text && old.duration >= 0 &&
            getTimeDiff(now, old.start) <= static_cast<irr::u32>(old.duration)) {
            old.start = now;
            old.duration = durationMs;
            return;
        }
        dismissed_.erase(dismissed);
    }
    TimedMessage& message = messages_[key];
    message.text = text;
    message.level = level;
    message.start = now;
    message.duration = durationMs;
}

void ScreenManager::clearMessage(const void* key) {
    // As when the last one expires, the box fades from now.
    if (messages_.erase(key) && messages_.empty() && box_.shown) box_.start = static_cast<irr::u32>(getMilliseconds());
    dismissed_.erase(key);
}

const TimedMessage* ScreenManager::getMessage(const void* key) const {
    const auto found = messages_.find(key);
    return found == messages_.end() ? nullptr : &found->second;
}

void ScreenManager::drawOverlay() {
    keepTopElementsInside();
    if (menu) menu->drawChartElementPreview();
    drawTimedMessages();
    drawMessageBox();
    drawOverlayInstrument(compassOverlay_.get(), compass_);
    drawOverlayInstrument(attitudeOverlay_.get(), attitude_);
}

void ScreenManager::drawMenuPagePreviews() {
    if (menu) menu->drawPagePreviews();
}

void ScreenManager::keepTopElementsInside() {
    irr::gui::IGUIElement* root = gui_->getRootGUIElement();
    const irr::core::recti bounds = root->getRelativePosition();
    auto kept = topElements_.begin();
    for (irr::gui::IGUIElement* element : topElements_) {
        // containsElement only compares the pointer, so an element deleted meanwhile is safe to test.
        if (!containsElement(root, element)) continue;
        irr::core::recti rect = element->getRelativePosition();
        element->setRelativePosition(fitRectInside(rect, bounds));
        *kept++ = element;
    }
    topElements_.erase(kept, topElements_.end());
}

void ScreenManager::drawTimedMessages() {
    if (messages_.empty()) return;
    const irr::u32 now = static_cast<irr::u32>(getMilliseconds());
    for (auto it = messages_.begin(); it != messages_.end();) {
        const TimedMessage& message = it->second;
        if (message.duration >= 0 && getTimeDiff(now, message.start) > static_cast<irr::u32>(message.duration))
            it = messages_.erase(it);
        else
            ++it;
    }
    // The box fades from the frame that finds its last message gone: the frame before may be a second old on a
    // still page, which would leave no fade at all.
    if (messages_.empty()) {
        if (box_.shown) box_.start = now;
        return;
    }
    std::string text;
    irr::s32 highest = 0;
    for (const auto& entry : messages_) {
        if (&entry != &*messages_.begin()) text += "\n";
        text += entry.second.text;
        highest = std::max(highest, entry.second.level);
    }
    showMessageBox(text, getMessageLevelColor(highest), kMessageBlack, kMessageBoxDurationMs, kMessageBoxCentreX, -1);
}

void ScreenManager::showMessageBox(const std::string& text, irr::video::SColor boxColor, irr::video::SColor textColor,
                                   irr::s32 duration, irr::f32 cx, irr::f32 cy) {
    if (text.empty()) return;
    irr::gui::IGUIFont* font = skinFont(gui_);
    box_.text = toWide(text);
    if (font && screenWidth_ > 0)
        box_.text = wrapToWidth(box_.text, font, static_cast<irr::u32>(kMessageLineWidth * screenWidth_));
    box_.textSize = font ? font->getDimension(box_.text.c_str()) : irr::core::dimension2du(0, 0);
    const double x = cx * screenWidth_;
    box_.clearOfControlsX = cy < 0 ? x : -1.0;
    if (cy < 0) {
        placeClearOfControls(x);
    } else {
        box_.useFont = false;
        box_.fontFor.clear();
        placeMessageBox(x, cy * screenHeight_);
    }
    box_.start = static_cast<irr::u32>(getMilliseconds());
    box_.duration = duration;
    box_.boxColor = boxColor;
    box_.textColor = textColor;
    box_.shown = true;
    // The engine's GUI elements under the box must not see the touches meant for it.
    if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setSwallowRect(&box_.boxRect);
}

void ScreenManager::placeClearOfControls(double x) {
    irr::gui::IGUIFont* skin = skinFont(gui_);
    const irr::core::dimension2du skinSize = skin ? skin->getDimension(box_.text.c_str()) : box_.textSize;
    const BoxPlace place =
        messageBoxCentre(x, static_cast<irr::s32>(skinSize.Width) / 2, static_cast<irr::s32>(skinSize.Height) / 2);
    const bool known = box_.fontFor == box_.text && box_.fontX == place.x && box_.fontY == place.y &&
                       box_.fontCovered == place.covered;
    if (!known) {
        // The walk through the sizes is made once for a text and its place, not in every frame.
        box_.fontFor = box_.text;
        box_.fontX = place.x;
        box_.fontY = place.y;
        box_.fontCovered = place.covered;
        box_.useFont = false;
        box_.fontTextSize = skinSize;
        box_.fontPlaceX = place.x;
        box_.fontPlaceY = place.y;
        if (place.covered > 0) chooseSmallerMessageFont(x, skinSize);
    }
    box_.textSize = box_.fontTextSize;
    placeMessageBox(box_.fontPlaceX, box_.fontPlaceY);
}

void ScreenManager::chooseSmallerMessageFont(double x, const irr::core::dimension2du& skinSize) {
    if (!fontSet_ || fontSizeIndex_ < 1 || fontSizeIndex_ >= fontSet_->getSizeCount()) return;
    // Sizes are judged by their height against the skin's size, without loading them: a font loaded again after
    // the set let it go would add its glyphs to the engine's sprite bank once more.
    const double skinHeight = fontSet_->getHeight(fontSizeIndex_);
    for (irr::s32 index = fontSizeIndex_ - 1; index >= 0; --index) {
        const double scale = fontSet_->getHeight(index) / skinHeight;
        if (scale < kSmallestMessageFont) return;
        const auto half = [scale](irr::u32 length) { return static_cast<irr::s32>(length * scale) / 2; };
        const BoxPlace free = messageBoxCentre(x, half(skinSize.Width), half(skinSize.Height));
        if (free.covered != 0) continue;
        if (box_.fontIndex != index) setMessageBoxFont(fontSet_->getFont(index), index);
        if (!box_.font) return;
        box_.useFont = true;
        box_.fontTextSize = box_.font->getDimension(box_.text.c_str());
        box_.fontPlaceX = free.x;
        box_.fontPlaceY = free.y;
        return;
    }
}

void ScreenManager::setMessageBoxFont(irr::gui::IGUIFont* font, irr::s32 index) {
    // The set may let a size go from its cache while the box still shows in it.
    if (font) font->grab();
    if (box_.font) box_.font->drop();
    box_.font = font;
    box_.fontIndex = font ? index : -1;
    if (font) return;
    // Chosen again at the next frame.
    box_.useFont = false;
    box_.fontFor.clear();
}

irr::gui::IGUIFont* ScreenManager::messageBoxFont() const {
    return box_.useFont && box_.font ? box_.font : skinFont(gui_);
}

void ScreenManager::placeMessageBox(double x, double y) {
    const irr::s32 hw = static_cast<irr::s32>(box_.textSize.Width) / 2;
    const irr::s32 hh = static_cast<irr::s32>(box_.textSize.Height) / 2;
    box_.boxRect = irr::core::recti(static_cast<irr::s32>(x - 1.1 * hw), static_cast<irr::s32>(y - 1.1 * hh),
                                    static_cast<irr::s32>(x + 1.1 * hw), static_cast<irr::s32>(y + 1.1 * hh));
    box_.textRect = irr::core::recti(static_cast<irr::s32>(x - hw), static_cast<irr::s32>(y - hh),
                                     static_cast<irr::s32>(x + hw), static_cast<irr::s32>(y + hh));
}

ScreenManager::BoxPlace ScreenManager::messageBoxCentre(double x, irr::s32 hw, irr::s32 hh) const {
    std::vector<irr::core::recti> controls;
    std::vector<irr::core::recti> readings = visibleReadings();
    // The texts of windows and views are readings too (captions, totals, details).
    collectControls(gui_->getRootGUIElement(), controls, readings);
    // A panel's small readouts (a map's distance) are kept clear like controls.
    if (!isHelpWindowVisible())
        for (const PlacedPanel& placed : panels_)
            if (placed.page == currentPage_) placed.panel->getReadouts(controls);
    const double lowest = kMenuBarTop * screenHeight_ - 1.1 * hh - kMessageBoxMargin;
    const auto boxAt = [&](double cx, double cy) {
        return irr::core::recti(static_cast<irr::s32>(cx - 1.1 * hw), static_cast<irr::s32>(cy - 1.1 * hh),
                                static_cast<irr::s32>(cx + 1.1 * hw), static_cast<irr::s32>(cy + 1.1 * hh));
    };
    // The lowest place also at the screen's edges: beside a dialog at one side (the main menu) the box keeps
    // it at the other.
    std::vector<double> lowestXs = {x};
    const double left = kMessageBoxMargin + 1.1 * hw, right = screenWidth_ - kMessageBoxMargin - 1.1 * hw;
    if (left <= right) lowestXs.insert(lowestXs.end(), {left, right});
    const std::vector<double> centred = {x};
    // Upwards from the lowest place: among the places that cover no control, the first that covers no reading,
    // else the one covering the least reading area.
    std::pair<double, double> best{x, lowest};
    irr::s64 bestCovered = -1;
    for (const double y : boxHeights(lowest, 1.1 * hh, controls, readings)) {
        for (const double cx : y == lowest ? lowestXs : centred) {
            const irr::core::recti box = boxAt(cx, y);
            if (std::any_of(controls.begin(), controls.end(),
                            [&box](const irr::core::recti& control) { return control.isRectCollided(box); }))
                continue;
            irr::s64 covered = 0;
            for (const irr::core::recti& reading : readings) {
                irr::core::recti overlap = reading;
                overlap.clipAgainst(box);
                if (overlap.isValid()) covered += static_cast<irr::s64>(overlap.getArea());
            }
            // Less by more than a row and a column: boxes rounded a pixel apart count as equal.
            if (bestCovered < 0 || covered + box.getWidth() + box.getHeight() < bestCovered) {
                best = {cx, y};
                bestCovered = covered;
            }
            if (covered == 0) return {best.first, best.second, 0};
        }
    }
    // No place clear of the controls counts as covering everything.
    return {best.first, best.second, bestCovered < 0 ? std::numeric_limits<irr::s64>::max() : bestCovered};
}

std::vector<irr::core::recti> ScreenManager::visibleReadings() const {
    std::vector<irr::core::recti> readings;
    if (isHelpWindowVisible()) return readings;
    for (const PlacedPanel& placed : panels_)
        if (placed.page == currentPage_) readings.push_back(placed.drawn);
    return readings;
}

void ScreenManager::hideMessageBox() {
    box_.shown = false;
    box_.pressInside = false;
    if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setSwallowRect(nullptr);
}

void ScreenManager::drawMessageBox() {
    if (!box_.shown) return;
    const irr::u32 age = getTimeDiff(static_cast<irr::u32>(getMilliseconds()), box_.start);
    if (static_cast<irr::s64>(age) > box_.duration) {
        hideMessageBox();
        return;
    }
    // A box left fading after its last message went keeps clear of a window opened meanwhile (while messages
    // exist, drawTimedMessages has placed it in this frame already).
    if (messages_.empty() && box_.clearOfControlsX >= 0.0) placeClearOfControls(box_.clearOfControlsX);
    // The last second fades the box out; each frame's alpha is taken from the previous frame's.
    const irr::u32 alpha = box_.boxColor.getAlpha();
    const double remaining = (box_.duration - static_cast<irr::s32>(age)) / 1000.0;
    if (remaining <= 1.0) box_.boxColor.setAlpha(static_cast<irr::u32>(remaining * alpha + 0.5));

    irr::video::SColor fill = box_.boxColor;
    fill.setAlpha(alpha);
    driver_->draw2DRectangle(fill, box_.boxRect);
    const irr::core::recti& r = box_.boxRect;
    driver_->draw2DRectangleOutline(irr::core::recti(r.UpperLeftCorner.X + 1, r.UpperLeftCorner.Y + 1,
                                                     r.LowerRightCorner.X - 2, r.LowerRightCorner.Y - 2),
                                    irr::video::SColor(alpha, 0, 0, 0));
    if (irr::gui::IGUIFont* font = messageBoxFont()) {
        irr::video::SColor textColor = box_.textColor;
        textColor.setAlpha(alpha);
        font->draw(box_.text.c_str(), box_.textRect, textColor, true, true);
    }
}

bool ScreenManager::counts(const IPanel* instrument, const OverlayInstrument& state) const {
    return instrument && (state.shown || isHelpWindowVisible());
}

irr::core::recti ScreenManager::currentRect(const OverlayInstrument& state) const {
    if (overlayMinimised_) return state.minimisedRect;
    return isHelpWindowVisible() ? state.helpRect : state.normalRect;
}

void ScreenManager::drawOverlayInstrument(IPanel* instrument, const OverlayInstrument& state) {
    if (!counts(instrument, state)) return;
    irr::core::recti rect = currentRect(state);
    instrument->render(rect);
}

void ScreenManager::setOverlayFrameColors() {
    irr::gui::IGUISkin* skin = gui_->getSkin();
    const irr::video::SColor background = skin->getColor(irr::gui::EGDC_3D_HIGH_LIGHT);
    const irr::video::SColor outline = skin->getColor(irr::gui::EGDC_BUTTON_TEXT);
    if (attitudeOverlay_) attitudeOverlay_->setFrameColors(background, &outline);
    if (compassOverlay_) compassOverlay_->setFrameColors(background, &outline);
}

void ScreenManager::showAttitudeOverlay(bool show, const irr::core::recti* rect) {
    attitude_.shown = show;
    setOverlayFrameColors();
    if (rect) attitude_.normalRect = *rect;
}

void ScreenManager::showCompassOverlay(bool show, const irr::core::recti* rect) {
    compass_.shown = show;
    setOverlayFrameColors();
    if (rect) compass_.normalRect = *rect;
}

void ScreenManager::drawPagePreview(const irr::core::recti& r, irr::s32 offset) {
    irr::s32 page = (currentPage_ + offset) % pageCount_;
    if (page < 0) page += pageCount_;
    const double width = r.getWidth();
    const double height = r.getHeight();
    for (const PlacedPanel& placed : panels_) {
        if (placed.page != page || !placed.panel->factory) continue;
        const irr::core::recti& v = placed.viewport;
        const irr::core::recti scaled(
            static_cast<irr::s32>(r.UpperLeftCorner.X + width * v.UpperLeftCorner.X / screenWidth_),
            static_cast<irr::s32>(r.UpperLeftCorner.Y + height * v.UpperLeftCorner.Y / screenHeight_),
            static_cast<irr::s32>(r.UpperLeftCorner.X + width * v.LowerRightCorner.X / screenWidth_),
            static_cast<irr::s32>(r.UpperLeftCorner.Y + height * v.LowerRightCorner.Y / screenHeight_));
        placed.panel->factory->drawPreview(scaled);
    }
}

}  // namespace altivue

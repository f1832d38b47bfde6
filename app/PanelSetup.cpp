/*
 * Lets the user rearrange the panels of data/config.ini in a window with two lists and a live
 * preview. The free functions keep the panel sections numbered from P0 without gaps, close up
 * pages emptied by an edit, and convert viewport fractions to pixels. The PanelSetup class calls
 * them on a private copy of the file that open() loads. Mouse events are first only noted by
 * onMouseEvent; placeSelected applies them to the selected panel when the frame is drawn. Only
 * accept() saves the copy, after which run() requests the rebuild of the display.
 */
#include "app/PanelSetup.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/IPanelFactory.h"
#include "ui/InputSystem.h"
#include "ui/MessageWindow.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

const char* const kConfigPath = "data/config.ini";
const char* const kPanelSetupHelp = "PanelSetup.hti";
// Section name in use only while movePanelToTop runs; it holds the moved panel while the others
// are renumbered.
const char* const kMovingSection = "tmp";
// Least time between two mouse samples in milliseconds, about 30 samples a second.
constexpr std::int64_t kMoveSampleMs = 33;

// A value of the file held to [low, high], with a log line when it was not.
template <class T>
T clampLogged(const std::string& section, const char* key, T value, T low, T high) {
    const T clamped = value < low ? low : value > high ? high : value;
    if (clamped != value)
        logMessage("config.ini: " + (section.empty() ? std::string() : "[" + section + "] ") + key + " out of range, " +
                   "clamped to " + doubleToString(static_cast<double>(clamped)) + "\n");
    return clamped;
}

// NaN compares false with both limits and would pass through clampLogged unchanged, so it is
// turned into 0 first.
double readFraction(const IniFile& ini, const std::string& section, const char* key) {
    const double value = toDouble(ini.peekValue(section, key));
    return clampLogged(section, key, std::isnan(value) ? 0.0 : value, -kMaxViewportFraction, kMaxViewportFraction);
}

// The page as written in the file, so that readPanelPlacement can log a value out of range; the
// editing functions use pageOf, which clamps silently.
std::int32_t rawPageOf(const IniFile& ini, std::int32_t index) {
    return toInt(ini.peekValue(panelSection(index), "Page"));
}

std::int32_t pageOf(const IniFile& ini, std::int32_t index) {
    return std::clamp(rawPageOf(ini, index), 0, kMaxPanelPage);
}

void setPage(IniFile& ini, std::int32_t index, std::int32_t page) {
    ini.setValue(panelSection(index), "Page", intToString(page));
}

// Adds `by` to the page of each panel that lies above `page`. With -1 it closes the gap of an
// emptied page; called with page -1 and by 1 it moves all panels up and frees page 0.
void shiftPagesAbove(IniFile& ini, std::int32_t page, std::int32_t by) {
    const std::int32_t count = readPanelCount(ini);
    for (std::int32_t i = 0; i < count; ++i)
        if (pageOf(ini, i) > page) setPage(ini, i, pageOf(ini, i) + by);
}

core::recti truncated(double x1, double y1, double x2, double y2) {
    return core::recti(static_cast<s32>(x1), static_cast<s32>(y1), static_cast<s32>(x2), static_cast<s32>(y2));
}

// Zones of a viewport's rectangle along one axis.
enum Zone { kLow, kMiddle, kHigh };

// The limits themselves belong to the outer zones, and kLow wins when both limits coincide in a
// very narrow viewport.
Zone zoneOf(s32 value, s32 low, s32 high) {
    return value <= low ? kLow : value >= high ? kHigh : kMiddle;
}

}  // namespace

std::string panelSection(std::int32_t index) {
    return "P" + intToString(index);
}

std::int32_t readPanelCount(const IniFile& ini) {
    return ini.readCount("", "PanelCount", ini.getNumberedSectionLimit("P"));
}

// The result is in ascending section order. The panel list, the viewports and the preview all
// follow this order, so a position in one is valid in the others.
std::vector<std::int32_t> findPagePanels(const IniFile& ini, std::int32_t page) {
    std::vector<std::int32_t> sections;
    const std::int32_t count = readPanelCount(ini);
    for (std::int32_t i = 0; i < count; ++i)
        if (pageOf(ini, i) == page) sections.push_back(i);
    return sections;
}

std::vector<PanelViewport> readViewports(const IniFile& ini, const std::vector<std::int32_t>& sections) {
    std::vector<PanelViewport> viewports;
    for (std::int32_t index : sections) {
        const std::string section = panelSection(index);
        viewports.push_back({readFraction(ini, section, "ViewPortSX"), readFraction(ini, section, "ViewPortSY"),
                             readFraction(ini, section, "ViewPortTX"), readFraction(ini, section, "ViewPortTY")});
    }
    return viewports;
}

// Scales by the full width and height, unlike viewportRect: on a screen 800 wide, a right edge of
// 1.0 gives 800 here and 799 there.
PanelPlacement readPanelPlacement(const IniFile& ini, std::int32_t index, s32 width, s32 height) {
    const PanelViewport v = readViewports(ini, {index}).front();
    PanelPlacement placement;
    placement.viewport = truncated(v.sx * width, v.sy * height, v.tx * width, v.ty * height);
    placement.page = clampLogged(panelSection(index), "Page", rawPageOf(ini, index), 0, kMaxPanelPage);
    return placement;
}

std::int32_t readFontOffset(const IniFile& ini) {
    return clampLogged(std::string(), "fontOffset", toInt(ini.peekValue("", "fontOffset")), -kMaxFontOffset,
                       kMaxFontOffset);
}

// One more than the highest page in use, and at least 1 without panels, so that onButton can
// divide by it. Panels on pages 0 and 3 give 4, the empty pages between them included.
std::int32_t countPages(const IniFile& ini) {
    std::int32_t pages = 1;
    const std::int32_t count = readPanelCount(ini);
    for (std::int32_t i = 0; i < count; ++i) pages = std::max(pages, pageOf(ini, i) + 1);
    return pages;
}

// True when the page had no panel left and the pages above it moved down by one. Callers need the
// result or a fresh page count, because page numbers above `page` have then changed.
bool removePageIfEmpty(IniFile& ini, std::int32_t page) {
    if (!findPagePanels(ini, page).empty()) return false;
    shiftPagesAbove(ini, page, -1);
    return true;
}

// The new panel takes the number after the last one and starts in the upper left quarter of page
// 0. Other keys already in that section stay, which addPanel relies on: the factory has written
// its settings there before.
std::int32_t appendPanel(IniFile& ini, std::int32_t factoryIndex, const std::string& factoryName) {
    const std::int32_t index = readPanelCount(ini);
    const std::string section = panelSection(index);
    ini.setValue(section, "FactoryName", factoryName);
    ini.setValue(section, "FactoryIndex", intToString(factoryIndex));
    ini.setValue(section, "Page", "0");
    ini.setValue(section, "ViewPortSX", "0.0");
    ini.setValue(section, "ViewPortSY", "0.0");
    ini.setValue(section, "ViewPortTX", "0.5");
    ini.setValue(section, "ViewPortTY", "0.5");
    ini.setValue("", "PanelCount", intToString(index + 1));
    return index;
}

void removePanel(IniFile& ini, std::int32_t index, std::int32_t page) {
    const std::int32_t count = readPanelCount(ini);
    ini.removeSection(panelSection(index));
    // Ascending order matters, since each section takes the name that the step before has freed.
    // Removing P1 of four panels renames P2 to P1 and P3 to P2, and the count becomes 3.
    for (std::int32_t j = index + 1; j < count; ++j) ini.renameSection(panelSection(j), panelSection(j - 1));
    ini.setValue("", "PanelCount", intToString(count - 1));
    // Comes after the new count is stored, so that the search for panels on the page covers the
    // remaining sections only.
    removePageIfEmpty(ini, page);
}

// Returns the page the panel is on afterwards. If it was alone on page 1, it goes to 2, page 1 is
// closed up, and it ends on page 1 together with the panels of the old page 2. Alone on the last
// page, it stays where it was.
std::int32_t movePanelPageUp(IniFile& ini, std::int32_t index, std::int32_t page) {
    setPage(ini, index, pageOf(ini, index) + 1);
    // When the old page is gone the pages above it moved down, so the panel is on `page` again.
    return removePageIfEmpty(ini, page) ? page : page + 1;
}

std::int32_t movePanelPageDown(IniFile& ini, std::int32_t index, std::int32_t page) {
    const std::int32_t current = pageOf(ini, index);
    if (current < 1) {
        // There is no page below 0, so all panels move up by one and this one gets a new page 0 in
        // front of them. If it was alone on page 0, page 1 is now empty and is closed up, which
        // restores the old arrangement.
        shiftPagesAbove(ini, -1, 1);
        setPage(ini, index, 0);
        removePageIfEmpty(ini, 1);
    } else {
        setPage(ini, index, current - 1);
        removePageIfEmpty(ini, page);
    }
    // Closing up the old page moves only the pages above it, so the panel keeps the page it was
    // given.
    return pageOf(ini, index);
}

// The highest section is drawn last by the preview and so covers the others. Moving P1 of four
// panels goes P1 to tmp, P2 to P1, P3 to P2, tmp to P3, and returns 3. Every section in between
// gets a new number, so numbers held by the caller are out of date.
std::int32_t movePanelToTop(IniFile& ini, std::int32_t index) {
    const std::int32_t count = readPanelCount(ini);
    ini.renameSection(panelSection(index), kMovingSection);
    for (std::int32_t j = index + 1; j < count; ++j) ini.renameSection(panelSection(j), panelSection(j - 1));
    ini.renameSection(kMovingSection, panelSection(count - 1));
    return count - 1;
}

void writeViewport(IniFile& ini, std::int32_t index, const PanelViewport& viewport) {
    const std::string section = panelSection(index);
    ini.setValue(section, "ViewPortSX", doubleToString(viewport.sx));
    ini.setValue(section, "ViewPortSY", doubleToString(viewport.sy));
    ini.setValue(section, "ViewPortTX", doubleToString(viewport.tx));
    ini.setValue(section, "ViewPortTY", doubleToString(viewport.ty));
}

// Scaling by the size less one puts the fraction 1.0 on the last pixel, so that the outline of a
// full-screen panel stays visible: 799 on a screen 800 wide.
core::recti viewportRect(const PanelViewport& v, s32 width, s32 height) {
    const double w = width - 1;
    const double h = height - 1;
    return truncated(v.sx * w, v.sy * h, v.tx * w, v.ty * h);
}

// The middle tenth of the viewport in each direction, where placeSelected looks for taps. A
// viewport from 0 to 1 on a screen 1001 wide gives 450 to 550.
core::recti viewportCentre(const PanelViewport& v, s32 width, s32 height) {
    const double w = width - 1;
    const double h = height - 1;
    return truncated((0.55 * v.sx + 0.45 * v.tx) * w, (0.55 * v.sy + 0.45 * v.ty) * h, (0.45 * v.sx + 0.55 * v.tx) * w,
                     (0.45 * v.sy + 0.55 * v.ty) * h);
}

// Lines at a quarter and three quarters of each side split the viewport into nine zones. A touch
// in an outer zone moves the nearest edge, in a corner two edges, and in the middle zone the whole
// viewport. With sx 0, tx 0.5 and a width of 800 the lines lie at 99 and 299; a touch at x 350
// with dx 80 moves only the right edge, by 0.1 to 0.6. Returns whether the viewport is to be
// stored.
bool dragViewport(PanelViewport& v, s32 x, s32 y, s32 dx, s32 dy, s32 width, s32 height) {
    if (dx == 0 && dy == 0) return false;
    const double w = width - 1;
    const double h = height - 1;
    const Zone column =
        zoneOf(x, static_cast<s32>((0.75 * v.sx + 0.25 * v.tx) * w), static_cast<s32>((0.25 * v.sx + 0.75 * v.tx) * w));
    const Zone row =
        zoneOf(y, static_cast<s32>((0.75 * v.sy + 0.25 * v.ty) * h), static_cast<s32>((0.25 * v.sy + 0.75 * v.ty) * h));
    const double fx = static_cast<double>(dx) / width;
    const double fy = static_cast<double>(dy) / height;
    if (column == kMiddle && row == kMiddle) {
        // The centre is kept for taps, so small movements of the finger during a tap do not shift
        // the panel.
        if (viewportCentre(v, width, height).isPointInside(core::position2di(x, y))) return false;
        v.sx += fx;
        v.tx += fx;
        v.sy += fy;
        v.ty += fy;
        return true;
    }
    // An edge stops at the opposite one, so the viewport can shrink to nothing but never turns
    // inside out.
    if (column == kLow) v.sx = std::min(v.sx + fx, v.tx);
    if (column == kHigh) v.tx = std::max(v.tx + fx, v.sx);
    if (row == kLow) v.sy = std::min(v.sy + fy, v.ty);
    if (row == kHigh) v.ty = std::max(v.ty + fy, v.sy);
    return true;
}

void setFullScreen(PanelViewport& v) {
    v = PanelViewport{0.0, 0.0, 1.0, 1.0};
}

void setCenteredSquare(PanelViewport& v, s32 width, s32 height) {
    // The square is formed in pixels and then turned back into fractions, because equal fractions
    // of width and height are different lengths unless the screen itself is square.
    core::recti square = viewportRect(v, width, height);
    toCenteredSquare(square);
    v = PanelViewport{static_cast<double>(square.UpperLeftCorner.X) / width,
                      static_cast<double>(square.UpperLeftCorner.Y) / height,
                      static_cast<double>(square.LowerRightCorner.X) / width,
                      static_cast<double>(square.LowerRightCorner.Y) / height};
}

// Builds the window once, over the left 60 percent of the screen, and leaves it hidden until
// open(). Sizes follow the screen size at this moment.
PanelSetup::PanelSetup(AppContext* context)
    : context_(context),
      device_(context->device),
      driver_(context->device->getVideoDriver()),
      gui_(context->device->getGUIEnvironment()) {
    const core::dimension2du size = driver_->getScreenSize();
    width_ = static_cast<s32>(size.Width);
    height_ = static_cast<s32>(size.Height);
    const double W = width_;
    const double H = height_;
    const s32 c = static_cast<s32>(0.6 * W + 3);
    windowRect_ = core::recti(0, 0, c, height_ - 1);
    window_ = gui_->addWindow(windowRect_, false, L"", nullptr, -1);
    // Our own reference keeps the window alive even if the GUI environment lets go of it; the
    // destructor drops it.
    window_->grab();
    window_->setDrawTitlebar(false);
    window_->getCloseButton()->setVisible(false);

    const double row = H / 16;
    const s32 listItemHeight = static_cast<s32>(H / 16);
    gui_->addStaticText(L"available Panels:", truncated(5, 10, 0.3 * W - 2, row + 10), false, false, window_);
    factoryList_ = gui_->addListBox(truncated(5, row + 15, 0.3 * W - 2, H - 25 - 0.3125 * H), window_, -1, true);
    factoryList_->setItemHeight(listItemHeight);
    pageLabel_ = gui_->addStaticText(L"Page: 0", truncated(0.1 * W, H - 15 - 0.25 * H, 0.2 * W, H - 15 - 0.1875 * H),
                                     false, false, window_);
    pageLabel_->setTextAlignment(EGUIA_CENTER, EGUIA_CENTER);
    gui_->addStaticText(L"actual Panels:", truncated(0.3 * W + 3, 10, 0.6 * W - 2, row + 10), false, false, window_);
    panelList_ = gui_->addListBox(truncated(0.3 * W + 3, row + 15, 0.6 * W - 2, H - 30 - 0.375 * H), window_, -1, true);
    panelList_->setItemHeight(listItemHeight);

    // Without a skin, or for the plain buttons, the style is -1.
    const auto styleOf = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    const s32 bottom = height_ - 10 - height_ / 16;
    struct Spec {
        ButtonId id;
        core::recti rect;
        const wchar_t* text;
        s32 style;
    };
    // The bottom row divides the window width c into sevenths and widens each button by c / 28 on
    // both sides. For a screen 800 wide c is 483, and Cancel reaches from 52 to 155.
    const Spec specs[] = {
        {kAdd, truncated(5, H - 20 - 0.3125 * H, 0.3 * W - 2, H - 20 - 0.25 * H), L"Add", -1},
        {kPreviousPage, truncated(5, H - 15 - 0.25 * H, 0.1 * W, H - 15 - 0.1875 * H), L"<", -1},
        {kNextPage, truncated(0.2 * W, H - 15 - 0.25 * H, 0.3 * W - 2, H - 15 - 0.1875 * H), L">", -1},
        {kPageDown, truncated(0.3 * W + 3, H - 25 - 0.375 * H, 0.45 * W, H - 25 - 0.3125 * H), L"PageDown", -1},
        {kPageUp, truncated(0.45 * W, H - 25 - 0.375 * H, 0.6 * W - 2, H - 25 - 0.3125 * H), L"PageUp", -1},
        {kMoveToTop, truncated(0.3 * W + 3, H - 20 - 0.3125 * H, 0.6 * W - 2, H - 20 - 0.25 * H), L"Move to Top", -1},
        {kRemove, truncated(0.3 * W + 3, H - 15 - 0.25 * H, 0.6 * W - 2, H - 15 - 0.1875 * H), L"Remove", -1},
        {kEdit, truncated(0.3 * W + 3, H - 10 - 0.1875 * H, 0.6 * W - 2, H - 10 - 0.125 * H), L"Edit", -1},
        {kCancel, core::recti(c / 7 - c / 28, bottom, 2 * c / 7 + c / 28, height_ - 10), L"Cancel",
         styleOf("redNormal")},
        {kHelp, core::recti(3 * c / 7 - c / 28, bottom, 4 * c / 7 + c / 28, height_ - 10), L"Help", -1},
        {kOk, core::recti(5 * c / 7 - c / 28, bottom, 6 * c / 7 + c / 28, height_ - 10), L"Ok", styleOf("greenNormal")},
    };
    // Stored by id, as onButton recognises a button by comparing pointers; the order of the table
    // is free.
    for (const Spec& spec : specs) buttons_[spec.id] = addButton(gui_, spec.rect, window_, spec.style, spec.text);
    window_->setVisible(false);
}

PanelSetup::~PanelSetup() {
    // The event receiver must not keep a pointer to a button that goes away with the window. The
    // target is cleared only while it is still ours.
    if (context_->eventReceiver && context_->eventReceiver->getBackTarget() == buttons_[kCancel])
        context_->eventReceiver->setBackTarget(nullptr);
    window_->remove();
    window_->drop();
}

// Blocks in a modal loop until Cancel or a successful Ok, and returns true only if the file was
// saved.
bool PanelSetup::run() {
    open();
    ModalLoopStyle style;
    style.clearColor = background_;
    style.updateSensors = true;
    ModalLoop loop(*context_, style);
    bool downAtStart = false;
    // Taps and releases count for one pass only. The button state from before the events is kept
    // so that onMouseEvent can tell a release from a button that was up all along.
    loop.beforeEvents = [this, &downAtStart] {
        doubleTap_ = false;
        released_ = false;
        downAtStart = buttonDown_;
    };
    loop.onEvent = [this, &downAtStart](const SEvent& event) {
        // Ok or Cancel may have ended the editor earlier among the same events; what follows them
        // is ignored.
        if (!running_) return;
        if (event.EventType == EET_MOUSE_INPUT_EVENT)
            onMouseEvent(event.MouseInput, downAtStart);
        else if (event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == EGET_BUTTON_CLICKED)
            onButton(event.GUIEvent.Caller);
    };
    // The marking is drawn after the panels, otherwise they would cover it.
    loop.drawUnder = [this] {
        drawPreview();
        placeSelected();
    };
    loop.run([this] { return !running_; });
    close();
    // The display is rebuilt at the main loop's next safe point, outside the code that opened the editor.
    if (changed_) context_->screenManager->requestRebuild();
    return changed_;
}

void PanelSetup::open() {
    ScreenManager& screen = *context_->screenManager;
    window_->setVisible(true);
    context_->eventReceiver->setBackTarget(buttons_[kCancel]);
    gui_->setFocus(window_);
    window_->setRelativePosition(windowRect_);
    // The lines are added in factory order, so the selected line serves directly as the factory
    // index in addPanel.
    factoryList_->clear();
    for (int i = 0; i < screen.getPanelFactoryCount(); ++i)
        factoryList_->addItem(toWide(screen.getPanelFactory(i)->getName()).c_str());
    pageLabel_->setText(L"Page: 0");
    editPageCount_ = screen.getPageCount();
    // Read afresh at each opening, so edits that were cancelled before do not come back.
    config_ = std::make_unique<IniFile>(context_->getFullPath(kConfigPath));
    // Must be set before refill(), which lists the panels of editPage_.
    editPage_ = 0;
    refill();
    lastMoveTime_ = getMilliseconds();
    background_ = context_->skin ? context_->skin->getNamedColor("bg") : video::SColor(0xff000000);
    dx_ = dy_ = lastX_ = lastY_ = 0;
    buttonDown_ = released_ = doubleTap_ = false;
    changed_ = false;
    running_ = true;
    // Touches now belong to the preview: they reach neither the GUI hit test nor the panels.
    screen.setSetupActive(true);
}

// Discards the working copy, saved or not, and gives touches and the back target free again.
void PanelSetup::close() {
    window_->setVisible(false);
    if (context_->eventReceiver->getBackTarget() == buttons_[kCancel]) context_->eventReceiver->setBackTarget(nullptr);
    config_.reset();
    sections_.clear();
    viewports_.clear();
    context_->screenManager->setSetupActive(false);
}

void PanelSetup::onMouseEvent(const SEvent::SMouseInput& mouse, bool downAtStart) {
    buttonDown_ = mouse.isLeftPressed();
    if (downAtStart && !buttonDown_) released_ = true;
    switch (mouse.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            dx_ = dy_ = 0;
            // Makes the first movement after a press count at once, without waiting for the sample
            // interval.
            lastMoveTime_ = 0;
            lastX_ = mouse.X;
            lastY_ = mouse.Y;
            break;
        case EMIE_LMOUSE_DOUBLE_CLICK:
            doubleTap_ = true;
            break;
        case EMIE_MOUSE_MOVED: {
            const std::int64_t now = getMilliseconds();
            // A skipped movement is not lost: lastX_ and lastY_ stay, so the next sample contains
            // it. From x 100, a skipped event at 104 and a sample at 110 add 10.
            if (now - lastMoveTime_ < kMoveSampleMs) break;
            // The movement since the last sample accumulates until the preview applies it.
            lastMoveTime_ = now;
            dx_ += mouse.X - lastX_;
            dy_ += mouse.Y - lastY_;
            lastX_ = mouse.X;
            lastY_ = mouse.Y;
            break;
        }
        default:
            break;
    }
}

// Translates the selected list line into a section number, or -1 when nothing is selected. Both
// differ as soon as other pages have panels with lower numbers.
std::int32_t PanelSetup::selectedSection() const {
    const s32 line = panelList_->getSelected();
    return line >= 0 && line < static_cast<s32>(sections_.size()) ? sections_[static_cast<std::size_t>(line)] : -1;
}

// Rebuilds sections_, viewports_ and the list together, as all three are indexed by the same line.
// It has to follow every change of page or section numbers. A selectSection that is not on the
// page leaves nothing selected.
void PanelSetup::refill(std::int32_t selectSection) {
    sections_ = findPagePanels(*config_, editPage_);
    viewports_ = readViewports(*config_, sections_);
    panelList_->clear();
    for (std::int32_t index : sections_)
        panelList_->addItem(toWide(config_->peekValue(panelSection(index), "FactoryName")).c_str());
    const auto line = std::find(sections_.begin(), sections_.end(), selectSection);
    panelList_->setSelected(line == sections_.end() ? -1 : static_cast<s32>(line - sections_.begin()));
}

// Changes only the number and the label; callers go on with refill() to show the panels of the
// page.
void PanelSetup::showPage(std::int32_t page) {
    editPage_ = page;
    pageLabel_->setText((L"Page: " + intToWideString(editPage_)).c_str());
}

void PanelSetup::reopenWindow() {
    window_->setVisible(true);
    context_->eventReceiver->setBackTarget(buttons_[kCancel]);
}

void PanelSetup::onButton(const IGUIElement* caller) {
    // Fetched before any edit; the buttons that change a panel do nothing while it is -1.
    const std::int32_t selected = selectedSection();
    if (caller == buttons_[kCancel]) {
        running_ = false;
    } else if (caller == buttons_[kHelp]) {
        context_->screenManager->showHelp(kPanelSetupHelp);
    } else if (caller == buttons_[kPreviousPage]) {
        showPage(editPage_ == 0 ? editPageCount_ - 1 : editPage_ - 1);
        refill();
    } else if (caller == buttons_[kNextPage]) {
        showPage((editPage_ + 1) % editPageCount_);
        refill();
    } else if (caller == buttons_[kAdd]) {
        addPanel();
    } else if (caller == buttons_[kEdit]) {
        editPanel();
    } else if (caller == buttons_[kRemove] && selected >= 0) {
        removePanel(*config_, selected, editPage_);
        editPageCount_ = countPages(*config_);
        // If the last page was emptied its number no longer exists: page 3 of 4 becomes 3 % 3 = 0.
        // Otherwise the same number shows the page that moved down.
        showPage(editPage_ % editPageCount_);
        refill();
    } else if (caller == buttons_[kPageUp] && selected >= 0) {
        const std::int32_t page = movePanelPageUp(*config_, selected, editPage_);
        editPageCount_ = countPages(*config_);
        showPage(page);
        refill(selected);
    } else if (caller == buttons_[kPageDown] && selected >= 0) {
        const std::int32_t page = movePanelPageDown(*config_, selected, editPage_);
        editPageCount_ = countPages(*config_);
        showPage(page);
        refill(selected);
    } else if (caller == buttons_[kMoveToTop] && selected >= 0) {
        // The panel has a new section number, which refill needs to keep it selected; its page
        // does not change.
        refill(movePanelToTop(*config_, selected));
    } else if (caller == buttons_[kOk]) {
        accept();
    }
}

void PanelSetup::addPanel() {
    window_->setVisible(false);
    const s32 chosen = factoryList_->getSelected();
    IPanelFactory* factory = context_->screenManager->getPanelFactory(chosen);
    if (factory) {
        // The same number that appendPanel will use, since the count does not rise until then. The
        // factory can therefore write its settings into the section beforehand.
        const std::int32_t index = readPanelCount(*config_);
        const std::string section = panelSection(index);
        // A section beyond the panel count is no panel: the new one starts from nothing.
        config_->removeSection(section);
        if (factory->configure(*config_, section)) {
            appendPanel(*config_, chosen, factory->getName());
            // New panels are put on page 0, so that page is shown whichever one was being edited.
            // The page count needs no update, as page 0 is always counted.
            showPage(0);
            refill(index);
        } else {
            // Without a confirmed configuration nothing of the section may remain in the copy that
            // is saved later.
            config_->removeSection(section);
        }
    }
    reopenWindow();
}

void PanelSetup::editPanel() {
    window_->setVisible(false);
    const std::int32_t selected = selectedSection();
    if (selected >= 0) {
        const std::string section = panelSection(selected);
        const std::int32_t factoryIndex = toInt(config_->peekValue(section, "FactoryIndex"));
        if (IPanelFactory* factory = context_->screenManager->getPanelFactory(factoryIndex))
            factory->configure(*config_, section);
        // Reads the viewports and names again in case the factory changed them, and keeps the
        // panel selected.
        refill(selected);
    }
    reopenWindow();
}

void PanelSetup::accept() {
    showMessageScreen(device_, L"Please wait...");
    const std::string path = context_->getFullPath(kConfigPath);
    if (!config_->save(path)) {
        // The work stays in the editor, so the user can try again or cancel.
        logMessage("Error: Unable to save " + path + "\n");
        new CMBox(device_, L"Error: The panel setup could not be saved.", L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
        return;
    }
    // Set only after a successful save; changed_ makes run() request the rebuild.
    running_ = false;
    changed_ = true;
}

void PanelSetup::drawPreview() {
    ScreenManager& screen = *context_->screenManager;
    // Ascending order lets later sections cover earlier ones, which is what "Move to Top" relies
    // on.
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        const std::string section = panelSection(sections_[k]);
        IPanelFactory* factory = screen.getPanelFactory(toInt(config_->peekValue(section, "FactoryIndex")));
        if (!factory) continue;
        // The factory reads the section each frame, so that settings just edited show at once.
        factory->load(*config_, section);
        // Uses viewports_, which placeSelected changes afterwards, so a drag shows in the next
        // frame.
        factory->drawPreview(viewportRect(viewports_[k], width_, height_));
    }
}

void PanelSetup::placeSelected() {
    const s32 line = panelList_->getSelected();
    if (line < 0 || line >= static_cast<s32>(sections_.size())) {
        // Movement without a selected panel is dropped, or it would shift the panel selected next.
        dx_ = dy_ = 0;
        return;
    }
    // A reference, so edits reach the preview directly; the ini copy follows at the end.
    PanelViewport& viewport = viewports_[static_cast<std::size_t>(line)];
    const core::recti area = viewportRect(viewport, width_, height_);
    const core::recti centre = viewportCentre(viewport, width_, height_);
    const u32 level = static_cast<u32>(getBlinkPulse() * 255);
    const video::SColor marking(255, level, level, level);
    driver_->draw2DRectangleOutline(area, marking);
    driver_->draw2DRectangleOutline(centre, marking);
    const double w = width_ - 1;
    const double h = height_ - 1;
    // The same quarter lines that dragViewport uses to choose the zone. Both places must change
    // together, or the drawn lines would no longer show what a touch does.
    const s32 x1 = static_cast<s32>((0.75 * viewport.sx + 0.25 * viewport.tx) * w);
    const s32 x2 = static_cast<s32>((0.25 * viewport.sx + 0.75 * viewport.tx) * w);
    const s32 y1 = static_cast<s32>((0.75 * viewport.sy + 0.25 * viewport.ty) * h);
    const s32 y2 = static_cast<s32>((0.25 * viewport.sy + 0.75 * viewport.ty) * h);
    const core::recti& r = area;
    for (s32 x : {x1, x2})
        driver_->draw2DLine(core::position2di(x, r.UpperLeftCorner.Y), core::position2di(x, r.LowerRightCorner.Y),
                            marking);
    for (s32 y : {y1, y2})
        driver_->draw2DLine(core::position2di(r.UpperLeftCorner.X, y), core::position2di(r.LowerRightCorner.X, y),
                            marking);

    // Touches on the editor window, or made while one of its elements has the focus, do not move
    // the panel beneath it.
    const core::position2di touch(lastX_, lastY_);
    const bool counts =
        !window_->getAbsolutePosition().isPointInside(touch) && !containsElement(window_, gui_->getFocus());
    bool changed = false;
    if (counts && buttonDown_ && area.isPointInside(touch))
        changed = dragViewport(viewport, lastX_, lastY_, dx_, dy_, width_, height_);
    // Cleared on every pass, whether used or not, so that each movement is applied at most once.
    dx_ = dy_ = 0;
    if (counts && centre.isPointInside(touch)) {
        // A double tap comes before a release. Clearing buttonDown_ keeps the release of the
        // second tap from setting released_ in a later pass, which would turn the full-screen
        // panel into a square at once.
        if (doubleTap_) {
            setFullScreen(viewport);
            buttonDown_ = false;
            changed = true;
        } else if (released_) {
            setCenteredSquare(viewport, width_, height_);
            changed = true;
        }
    }
    // Written only after a change, so an untouched panel keeps its values exactly as they stood in
    // the file.
    if (changed) writeViewport(*config_, sections_[static_cast<std::size_t>(line)], viewport);
}

}  // namespace altivue

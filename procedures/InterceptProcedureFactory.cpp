/*
 * Offers one intercept procedure for a point element, runs its settings page and builds the
 * procedure from the answers. A dialog run first resets the page, then lists the airway segments
 * that end at the fix and hands the page to the modal loop. Next reduces either choice, airway or
 * typed radial, to the same three values: a course towards the fix, an offset angle and a to/from
 * flag. The procedure is created from these members, so a finished dialog has to come first. The
 * widgets are built once and reused by each dialog.
 */
#include "procedures/InterceptProcedureFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "charts/AirwayElement.h"
#include "charts/AreaTree.h"
#include "charts/IChart.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "procedures/InterceptProcedure.h"
#include "procedures/PointElementKinds.h"
#include "procedures/ProcedureContext.h"
#include "procedures/SensorInputs.h"
#include "ui/EditKind.h"
#include "ui/NumberBox.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

const char* const kInterceptHelp = "Intercept.hti";
constexpr double kSearchWidth = 74080.0;            // metres: 40 NM
// Half of kSearchWidth as latitude: 37040 m at about 111195 m per degree gives 0.3331. It needs no
// cosine, unlike the longitude half width.
constexpr double kHalfHeight = 0.3331086817884572;  // degrees: 20 NM
// Keeps the cosine that findConnectedAirways divides by above zero at the poles; at 89.9° it is
// still about 0.0017.
constexpr double kMaxCosineLatitude = 89.9;
// Ends the descent into the area tree even if its child indices form a loop.
constexpr int kMaxAreaDepth = 16;

}  // namespace

// Without a GUI the widget pointers stay null. reset and runDialog use them unchecked, so a dialog
// needs a factory that was built with a GUI.
InterceptProcedureFactory::InterceptProcedureFactory(ProcedureContext* context) : GeneralProcedureFactory(context) {
    if (!gui_) return;
    const s32 w = width_, h = height_;
    const s32 t = w / 6 + 10;
    const s32 u = h / 16;
    auto at = [](s32 x1, s32 x2, s32 y, s32 height) { return recti(x1, y, x2, y + height); };
    page_ = addPage();
    airwayBox_ = gui_->addCheckBox(true, at(10, w / 3 - 5, t, u), page_, -1, L"Airway");
    radialBox_ = gui_->addCheckBox(false, at(10, w / 3 - 5, t + u + 5, u), page_, -1, L"Radial");

    irr::gui::IGUIStaticText* connected =
        gui_->addStaticText(L"Connected Airways:", at(w / 3 + 5, 2 * w / 3 - 5, t, u), false, false, page_);
    connected->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    airwayList_ = gui_->addListBox(recti(w / 3 + 5, t + u, 2 * w / 3 - 5, h - 20 - u), page_, -1, true);
    airwayList_->setItemHeight(u);
    airwayTo_ = gui_->addCheckBox(true, at(2 * w / 3 + 5, w - 10, t + u + 5, u), page_, -1, L"To");
    airwayFrom_ = gui_->addCheckBox(false, at(2 * w / 3 + 5, w - 10, t + h / 8 + 10, u), page_, -1, L"From");
    irr::gui::IGUIStaticText* airwayOffsetLabel =
        gui_->addStaticText(L"Offset [°]: ", at(2 * w / 3 + 5, 5 * w / 6, t + 3 * h / 16 + 15, u), false, false, page_);
    airwayOffsetLabel->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    airwayOffset_ = gui_->addEditBox(L"45", at(5 * w / 6, w - 10, t + 3 * h / 16 + 15, u), true, page_, DOUBLE_EDIT);
    // The groups only list widgets to show and hide together; the page is their parent and removes
    // them with itself.
    airwayGroup_ = {connected, airwayList_, airwayTo_, airwayFrom_, airwayOffsetLabel, airwayOffset_};

    irr::gui::IGUIStaticText* radialLabel =
        gui_->addStaticText(L"Radial [°]: ", at(w / 3 + 5, w / 2, t, u), false, false, page_);
    radialLabel->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    radialBoxEdit_ = gui_->addEditBox(L"0", at(w / 2, 2 * w / 3, t, u), true, page_, DOUBLE_EDIT);
    radialTo_ = gui_->addCheckBox(true, at(w / 3 + 5, w / 2, t + u + 5, u), page_, -1, L"To");
    radialFrom_ = gui_->addCheckBox(false, at(w / 2, 2 * w / 3, t + u + 5, u), page_, -1, L"From");
    irr::gui::IGUIStaticText* radialOffsetLabel =
        gui_->addStaticText(L"Offset [°]: ", at(w / 3 + 5, w / 2, t + h / 8 + 10, u), false, false, page_);
    radialOffsetLabel->setTextAlignment(irr::gui::EGUIA_LOWERRIGHT, irr::gui::EGUIA_CENTER);
    radialOffset_ = gui_->addEditBox(L"45", at(w / 2, 2 * w / 3 - 5, t + h / 8 + 10, u), true, page_, DOUBLE_EDIT);
    radialGroup_ = {radialLabel, radialBoxEdit_, radialTo_, radialFrom_, radialOffsetLabel, radialOffset_};
    // onNext has no range check of its own and takes any number that readNumber accepts from these
    // boxes.
    const NumberRange offsets{kMinOffset, kMaxOffset, 1};
    setNumberRange(airwayOffset_, offsets);
    setNumberRange(radialOffset_, offsets);
    setNumberRange(radialBoxEdit_, NumberRange{0.0, 360.0, 1});
    buttons_ = addButtonRow(page_, L"Next");
    // Both groups occupy the middle of the page, so the radial group has to be hidden from the
    // start.
    updateGroups();
}

// The page is null when there was no GUI. Otherwise the GUI environment must still exist here.
InterceptProcedureFactory::~InterceptProcedureFactory() {
    if (page_) page_->remove();
}

// The offer is made even if no airway ends at the element, since a radial can still be typed. The
// entry points back to this factory and must not outlive it.
std::list<ProcedureEntry> InterceptProcedureFactory::getProcedures(IChartElement* element, std::uint32_t elementId) {
    if (!accepts(element)) return {};
    return {ProcedureEntry{elementId, "Intercept Airway/Radial", this, {}}};
}

bool InterceptProcedureFactory::accepts(IChartElement* element) {
    return element && isPointElement(element->getType(), false);
}

// Irrlicht sends no event when code calls setChecked, so this has to be called after each change
// of the airway or radial box.
void InterceptProcedureFactory::updateGroups() {
    for (irr::gui::IGUIElement* e : airwayGroup_) e->setVisible(airwayBox_->isChecked());
    for (irr::gui::IGUIElement* e : radialGroup_) e->setVisible(radialBox_->isChecked());
}

// Drops what the previous dialog left. The list box and airwayIds_ must be emptied together,
// because a row number is used as the index into airwayIds_.
void InterceptProcedureFactory::reset(const ProcedureEntry& entry) {
    elementId_ = 0;
    interceptCourse_ = 0.0;
    offsetAngle_ = 45.0;
    toFix_ = 1;
    airways_.clear();
    airwayList_->clear();
    airwayIds_.clear();
    airwayBox_->setChecked(true);
    airwayTo_->setChecked(true);
    airwayFrom_->setChecked(false);
    airwayOffset_->setText(L"45");
    radialBox_->setChecked(false);
    radialBoxEdit_->setText(L"0");
    radialTo_->setChecked(true);
    radialFrom_->setChecked(false);
    radialOffset_->setText(L"45");
    resetGeneralSettings();
    elementId_ = entry.elementId;
    updateGroups();
}

void InterceptProcedureFactory::findConnectedAirways(IChartElement* fix, const Vector2d& p) {
    IChart* chart = context_->getChart();
    if (!chart) return;
    const double cosine = std::cos(std::clamp(p.Y, -kMaxCosineLatitude, kMaxCosineLatitude) * irr::core::DEGTORAD64);
    // Widens the longitude span as meridians converge: about 0.33° at the equator, but about 0.67°
    // at latitude 60°, where the cosine is 0.5.
    const double halfWidth = kSearchWidth / cosine / kMetresPerDegree * 0.5;
    const double west = wrap360(p.X - halfWidth);
    const double east = wrap180(p.X + halfWidth);
    std::vector<std::int32_t> segments;
    // Descends through nodes to the leaves and keeps airways with either end within
    // kConnectDistance of the fix. An airway that merely passes over the fix, with both ends
    // further away, is not kept.
    std::function<void(std::int32_t, int)> walk = [&](std::int32_t index, int depth) {
        IArea* area = chart->getArea(index);
        if (!area || depth > kMaxAreaDepth) return;
        if (auto* node = dynamic_cast<AreaNode*>(area)) {
            for (std::int32_t child : node->getChildren()) walk(child, depth + 1);
            return;
        }
        auto* leaf = dynamic_cast<AreaLeaf*>(area);
        if (!leaf) return;
        // The loop runs over a copy, so it does not depend on the leaf staying unchanged during
        // the getElement calls.
        const std::vector<std::int32_t> elements = leaf->elements;
        for (std::int32_t id : elements) {
            auto* airway = dynamic_cast<AirwayElement*>(chart->getElement(id));
            if (!airway) continue;
            if (getDistance(airway->start.X, airway->start.Y, p.X, p.Y) < kConnectDistance ||
                getDistance(airway->end.X, airway->end.Y, p.X, p.Y) < kConnectDistance) {
                segments.push_back(id);
                logPrintf("Connected airway %s found.\n", airway->name.c_str());
            }
        }
    };
    for (std::int32_t area : chart->getAreasInRect(west, p.Y + kHalfHeight, east, p.Y - kHalfHeight, 1.0))
        walk(area, 0);
    for (std::int32_t id : segments) {
        auto* airway = dynamic_cast<AirwayElement*>(chart->getElement(id));
        if (!airway) continue;
        const std::string name = airway->name;
        long course = -1;
        if (fix) {
            // The listed course leads away from the fix, from the near end to the far one, which
            // is the opposite of what onNext stores. Without an element the label shows -1.
            const bool startNear = getDistance(airway->start.X, airway->start.Y, p.X, p.Y) < kConnectDistance;
            const Vector2d from = startNear ? airway->start : airway->end;
            const Vector2d to = startNear ? airway->end : airway->start;
            course = std::lround(getCourse(from.X, from.Y, to.X, to.Y));
        }
        // A segment found in several leaves yields the same label each time, so the map reduces it
        // to one row.
        airways_[name + " (Course " + std::to_string(course) + ")"] = id;
    }
    // The map iterates in label order; adding row and id in the same step keeps row n and
    // airwayIds_[n] matched.
    for (const auto& [text, id] : airways_) {
        airwayList_->addItem(toWide(text).c_str());
        airwayIds_.push_back(id);
    }
    if (!airwayIds_.empty()) airwayList_->setSelected(0);
}

// Checks the active group and stores its values; kStay keeps the page open after a message. A
// failed offset may leave a new course behind, which the next press overwrites.
GeneralProcedureFactory::PageResult InterceptProcedureFactory::onNext(const Vector2d& fix) {
    if (airwayBox_->isChecked()) {
        const s32 row = airwayList_->getSelected();
        // An empty list has no selection and getSelected gives -1, so the user must switch to the
        // radial to continue.
        if (row < 0 || row >= static_cast<s32>(airwayIds_.size())) {
            showMessage(L"You need to specify an airway.");
            return kStay;
        }
        IChart* chart = context_->getChart();
        auto* airway = chart
                           ? dynamic_cast<AirwayElement*>(chart->getElement(airwayIds_[static_cast<std::size_t>(row)]))
                           : nullptr;
        if (!airway) {
            if (context_->logger) context_->logger->log("Error: Airway not found.\n");
            return kStay;
        }
        const double ds = getDistance(airway->start.X, airway->start.Y, fix.X, fix.Y);
        const double de = getDistance(airway->end.X, airway->end.Y, fix.X, fix.Y);
        // Runs from the far end to the near one, thus towards the fix. A segment listed with
        // course 90 gives roughly 270 here; "To" flies 270 and "From" its reciprocal, 90.
        interceptCourse_ = de > ds ? getCourse(airway->end.X, airway->end.Y, airway->start.X, airway->start.Y)
                                   : getCourse(airway->start.X, airway->start.Y, airway->end.X, airway->end.Y);
        if (!readNumber(airwayOffset_, offsetAngle_)) {
            showMessage(L"The interception course offset must be from 25° to 90°.");
            return kStay;
        }
        toFix_ = airwayTo_->isChecked() ? 1 : 0;
    } else {
        double radial = 0.0;
        if (!readNumber(radialBoxEdit_, radial)) {
            showMessage(L"Please enter the radial in degrees (0 to 360).");
            return kStay;
        }
        // Radial 90 lies east of the fix, so flying along it towards the fix means course 270, the
        // same convention as in the airway branch.
        interceptCourse_ = wrap360(radial + 180.0);
        if (!readNumber(radialOffset_, offsetAngle_)) {
            showMessage(L"The interception course offset must be from 25° to 90°.");
            return kStay;
        }
        toFix_ = radialTo_->isChecked() ? 1 : 0;
    }
    return kFinished;
}

// The reset has to precede the search, as it clears the list that the search fills.
bool InterceptProcedureFactory::runDialog(const ProcedureEntry& entry, IChartElement* element) {
    reset(entry);
    Vector2d fix;
    if (element) {
        fix = element->getPosition();
    } else {
        readPositionRecord(context_, fix.X, fix.Y);
    }
    findConnectedAirways(element, fix);
    // Makes two independent check boxes act as radio buttons. Clicking the one already checked
    // would uncheck it; setting it again keeps exactly one of the pair checked.
    auto radioPair = [](irr::gui::IGUICheckBox* changed, irr::gui::IGUICheckBox* a, irr::gui::IGUICheckBox* b) {
        if (changed != a && changed != b) return false;
        a->setChecked(changed == a);
        b->setChecked(changed == b);
        return true;
    };
    const auto onEvent = [&](const irr::SEvent::SGUIEvent& g) {
        if (g.EventType == irr::gui::EGET_CHECKBOX_CHANGED) {
            auto* box = static_cast<irr::gui::IGUICheckBox*>(g.Caller);
            if (radioPair(box, airwayBox_, radialBox_)) updateGroups();
            radioPair(box, airwayTo_, airwayFrom_);
            radioPair(box, radialTo_, radialFrom_);
        }
        return kStay;
    };
    return runSettingsPage(
        page_, buttons_, kInterceptHelp, onEvent, [&] { return onNext(fix); }, [this] { return runGeneralSettings(); },
        false);
}

// interceptCourse_ goes in as the constructor's radial, which is the course towards the fix; the
// procedure adds 180 again to show the typed radial in its name.
IProcedure* InterceptProcedureFactory::createProcedure() {
    auto* procedure = new InterceptProcedure(context_, static_cast<std::int32_t>(elementId_), toFix_ != 0,
                                             interceptCourse_, offsetAngle_);
    applyGeneralSettings(*procedure);
    return procedure;
}

}  // namespace altivue

/*
 * Turns the text of a search box into rows of elements, and the selected row into a line of
 * information and rows of procedures. Control runs one way: refreshElements rebuilds the elements
 * and ends in refreshOffers, which rebuilds the procedures. elementIds_ and offers_ run parallel
 * to the rows of their list boxes, so a selected row number is the index into them, and list and
 * vector must change together. Until attach has bound the GUI elements there is no selection, and
 * the refreshes return early. The recent entries are loaded on construction and written back by
 * addRecentAndSave.
 */
#include "procedures/NearestList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "charts/AirportElement.h"
#include "charts/IChart.h"
#include "core/ByteStream.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "core/Units.h"
#include "procedures/DirectProcedure.h"
#include "procedures/ProcedureContext.h"
#include "procedures/ProcedureManager.h"
#include "procedures/SensorInputs.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"

namespace altivue {

using irr::s32;

namespace {

const char* const kRecentFile = "data/recent";
const char* const kRecentTypesFile = "data/recentTypes";
// Both markers are compared with the upper-cased search text, so they must stay in upper case;
// otherwise the buttons that enter them would start a search by name.
const char* const kNearest = "---NRST---";
const char* const kRecent = "---RECENT---";
const wchar_t* const kNoElevation = L"Error: No elevation available.";
const char* const kDirectName = "Direct";
constexpr int kMaxNearestRadius = 50;  // NM
constexpr std::size_t kNearestAirports = 3;
constexpr std::int32_t kNameHits = 100;
constexpr double kMetresPerNm = 1852.0;

// A file that cannot be opened gives the same empty vector as an empty file; the constructor tells
// the cases it accepts by size alone.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Keeps the first occurrence of each id and the order of the rest: 7, 3, 7, 5 becomes 7, 3, 5. The
// set is captured by reference, so copies of the predicate share what has been seen.
void dropRepeats(std::vector<std::int32_t>& ids) {
    std::set<std::int32_t> seen;
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](std::int32_t id) { return !seen.insert(id).second; }),
              ids.end());
}

}  // namespace

std::wstring elementInfoText(double distanceNm, double bearing, bool metric) {
    const std::wstring unit = toWide(units::distanceUnit(metric));
    if (distanceNm < 0) return L"Distance [" + unit + L"]: n/A\nBearing [\xb0]: n/A";
    // The remainder is taken after rounding, which can lift a bearing to a full circle: 359.7
    // rounds to 360 and is shown as 0.
    return L"Distance [" + unit + L"]: " + toWide(formatNumber(1, units::distance(distanceNm, metric))) +
           L"\nBearing [\xb0]: " + intToWideString(static_cast<s32>(std::lround(wrap360(bearing)) % 360));
}

bool NearestList::isMetric() const {
    return context_->screen && context_->screen->isMetric();
}

NearestList::NearestList(ProcedureContext* context) : context_(context) {
    const std::vector<std::uint8_t> bytes = readFile(context->getFullPath(kRecentFile));
    ByteReader reader(bytes.data(), bytes.size());
    int head = 0;
    // Ids fill the slots in file order. A short file leaves the remaining slots at kNoElement, one
    // to three stray bytes at the end are ignored, and the wrapping index keeps a longer file
    // inside the buffer.
    while (reader.remaining() >= 4) {
        recent_.slot(head) = reader.s32();
        head = (head + 1) % kRecentCount;
    }
    // The file holds the entries most recent first: logical order from slot 0.
    const std::vector<std::uint8_t> types = readFile(context->getFullPath(kRecentTypesFile));
    // Types are taken only as a complete set of 15 bytes. Otherwise they all stay kUnknownType,
    // which recentLoads accepts and saveRecent later fills in.
    if (types.size() == static_cast<std::size_t>(kRecentCount))
        for (int i = 0; i < kRecentCount; ++i) recentTypes_.slot(i) = types[static_cast<std::size_t>(i)];
}

// X is the longitude and Y the latitude, the order in which the radius search, getDistance and
// getCourse are called here.
Vector2d NearestList::referencePosition() const {
    double longitude = 0.0, latitude = 0.0;
    readPositionRecord(context_, longitude, latitude);
    return Vector2d(longitude, latitude);
}

bool NearestList::recentLoads(int i) {
    IChart* chart = context_->getChart();
    IChartElement* element = chart ? chart->getElement(recent_.get(i)) : nullptr;
    if (!element) return false;
    const std::uint8_t type = recentTypes_.get(i);
    // An id without a recorded type passes as soon as it loads; with one, the element found must
    // still be of that type.
    return type == kUnknownType || type == static_cast<std::uint8_t>(element->getType());
}

void NearestList::focusAndSelectAll(ProcedureContext* context, irr::gui::IGUIEditBox* box, bool raiseInput) {
    if (!box || !context->device) return;
    // Without an input system the plain focus call is used even when raiseInput is false.
    if (!raiseInput && context->inputSystem)
        context->inputSystem->focusWithoutInput(box);
    else
        context->device->getGUIEnvironment()->setFocus(box);
    // The selection is made by simulated key presses, which the GUI passes to the focused element,
    // so the focus must be set before the first one is posted.
    auto post = [&](irr::EKEY_CODE key, wchar_t c, bool control, bool down) {
        irr::SEvent event;
        event.EventType = irr::EET_KEY_INPUT_EVENT;
        event.KeyInput.Key = key;
        event.KeyInput.Char = c;
        event.KeyInput.Control = control;
        event.KeyInput.Shift = false;
        event.KeyInput.PressedDown = down;
        context->device->postEventFromUser(event);
    };
    // End puts the caret behind the text, then Ctrl+A selects it. Each press is followed by its
    // release, so no key is left held down.
    post(irr::KEY_END, 0, false, true);
    post(irr::KEY_END, 0, false, false);
    post(irr::KEY_KEY_A, L'a', true, true);
    post(irr::KEY_KEY_A, L'a', true, false);
}

void NearestList::attach(IChartElement* element, std::int32_t elementId, irr::gui::IGUIEditBox* searchBox,
                         irr::gui::IGUIListBox* elementList, irr::gui::IGUIStaticText* infoText,
                         irr::gui::IGUICheckBox* currentPositionBox, irr::gui::IGUIButton* recentButton,
                         irr::gui::IGUIButton* nearestButton, irr::gui::IGUIButton* directButton,
                         irr::gui::IGUIListBox* procedureList, bool keepSelection) {
    searchBox_ = searchBox;
    elementList_ = elementList;
    infoText_ = infoText;
    currentPositionBox_ = currentPositionBox;
    recentButton_ = recentButton;
    nearestButton_ = nearestButton;
    directButton_ = directButton;
    procedureList_ = procedureList;
    // Cleared along with the list boxes, since the ids and offers of the previous binding would
    // not match the new rows.
    offers_.clear();
    elementIds_.clear();
    if (elementList_) {
        elementList_->clear();
        elementList_->setEnabled(true);
    }
    if (searchBox_) {
        searchBox_->setText(L"");
        searchBox_->setEnabled(true);
        searchBox_->setID(-6);
    }
    if (currentPositionBox_) currentPositionBox_->setChecked(false);
    if (directButton_) directButton_->setEnabled(true);
    if (infoText_) infoText_->setText(elementInfoText(-1, 0, isMetric()).c_str());

    IChart* chart = context_->getChart();
    // Without a given element the current procedure supplies one, but only if its destination is a
    // chart element; destinationIndex is not used as an element index for other destination types.
    if (!element && context_->procedureManager) {
        ProcedureManager& manager = *context_->procedureManager;
        IProcedure* current = manager.getCurrentProcedure();
        if (current != manager.getNullProcedure() && current->destinationType == kChartElement) {
            elementId = current->destinationIndex;
            element = chart ? chart->getElement(elementId) : nullptr;
        }
    }
    hasElement_ = element != nullptr;
    elementId_ = elementId;
    if (element) {
        if (procedureList_) {
            // Must be read before the list is cleared below, as it still holds the rows of the
            // last use. The same element or keepSelection keeps the selected row; another element
            // takes the last one, so 4 rows give 3. An empty list gives -1, which refreshOffers
            // takes as nothing remembered.
            rememberedRow_ = elementId == lastElementId_ || keepSelection
                                 ? procedureList_->getSelected()
                                 : static_cast<s32>(procedureList_->getItemCount()) - 1;
        } else {
            rememberedRow_ = 0;
        }
        // Marks the remembered row as belonging to this element; refreshOffers ignores it for any
        // other.
        lastElementId_ = elementId;
        if (searchBox_ && element->getNameCount() > 0) searchBox_->setText(toWide(element->getName(0)).c_str());
    } else {
        rememberedRow_ = 0;
        lastElementId_ = kNoElement;
    }
    if (procedureList_) procedureList_->clear();
    // The dialog opens with its Cancel, Help and Next in sight: the keyboard comes with a tap on the box.
    focusAndSelectAll(context_, searchBox_, false);
    refreshElements();
    // refreshElements returns before its own call of refreshOffers when the text is empty or a box
    // is missing, so the offers are refreshed here in any case.
    refreshOffers();
}

void NearestList::refreshElements() {
    if (!searchBox_ || !elementList_) return;
    const std::string text = toUpper(toNarrow(searchBox_->getText()));
    // An empty text leaves the present rows and offers standing.
    if (text.empty()) return;
    const Vector2d reference = referencePosition();
    IChart* chart = context_->getChart();
    std::vector<std::int32_t> candidates;
    bool sortByDistance = true;
    if (!chart) {
        // nothing to search
    } else if (text == kNearest) {
        // The circle grows by 1 NM until three different airports are found. Each wider search
        // finds the inner ones again, so the set does the counting. With airports at 2, 4 and 7 NM
        // it stops at radius 7; all hits of that last circle stay, which may be more than three.
        for (int radius = 1; radius <= kMaxNearestRadius; ++radius) {
            const std::vector<std::int32_t> hits = chart->getElementsInRadius(true, reference.X, reference.Y, radius);
            candidates.insert(candidates.end(), hits.begin(), hits.end());
            if (std::set<std::int32_t>(candidates.begin(), candidates.end()).size() >= kNearestAirports) break;
        }
        dropRepeats(candidates);
    } else if (text == kRecent) {
        // The recent elements stay in order of use, the latest first.
        sortByDistance = false;
        for (int i = 0; i < kRecentCount; ++i)
            if (recentLoads(i)) candidates.push_back(recent_.get(i));
    } else {
        candidates = chart->findByName(text, kNameHits);
        dropRepeats(candidates);
    }
    if (sortByDistance && chart) {
        // Distances are worked out once per id, not in every comparison. An id that does not load
        // has no entry, sorts last as infinitely far and gets no row below. The stable sort leaves
        // equally distant elements in the order of the search.
        std::map<std::int32_t, double> distance;
        for (std::int32_t id : candidates) {
            IChartElement* element = chart->getElement(id);
            if (!element) continue;
            const Vector2d p = element->getPosition();
            distance[id] = getDistance(reference.X, reference.Y, p.X, p.Y);
        }
        auto key = [&](std::int32_t id) {
            const auto it = distance.find(id);
            return it == distance.end() ? HUGE_VAL : it->second;
        };
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    }

    elementList_->clear();
    elementIds_.clear();
    if (procedureList_) procedureList_->clear();
    offers_.clear();
    const bool metric = isMetric();
    for (std::int32_t id : candidates) {
        // The chart needs no check here: without one there are no candidates.
        IChartElement* element = chart->getElement(id);
        if (!element) continue;
        // Added only together with a row, which keeps row number and index equal when an element
        // is skipped.
        elementIds_.push_back(id);
        const s32 row = static_cast<s32>(elementList_->addItem(toWide(element->getDisplayName(true, metric)).c_str()));
        if (hasElement_ && id == elementId_) elementList_->setSelected(row);
    }
    if (elementList_->getItemCount() > 0 && elementList_->getSelected() < 0) elementList_->setSelected(0);
    // Also with no row: the info line and the offers must not keep the last element's.
    refreshOffers();
}

void NearestList::refreshOffers() {
    if (!procedureList_) return;
    const bool currentPosition = currentPositionBox_ && currentPositionBox_->isChecked();
    const Vector2d reference = referencePosition();
    offers_.clear();
    procedureList_->clear();
    const bool hasRows = elementList_ && elementList_->getItemCount() > 0;
    IChart* chart = context_->getChart();
    IChartElement* element = nullptr;
    std::int32_t elementId = kNoElement;
    // For the current position the element stays null and the id kNoElement, whatever row is
    // selected.
    if (!currentPosition && hasRows) {
        const s32 row = elementList_->getSelected();
        if (row >= 0 && row < static_cast<s32>(elementIds_.size())) {
            elementId = elementIds_[static_cast<std::size_t>(row)];
            element = chart ? chart->getElement(elementId) : nullptr;
        }
    }
    // The line tells of the element selected now, whatever it offers.
    if (infoText_) {
        // A negative distance stands until an element is found and makes elementInfoText show n/A.
        double distance = -1, bearing = 0;
        if (!currentPosition && element) {
            const Vector2d p = element->getPosition();
            distance = getDistance(reference.X, reference.Y, p.X, p.Y) / kMetresPerNm;
            bearing = getCourse(reference.X, reference.Y, p.X, p.Y);
        }
        infoText_->setText(elementInfoText(distance, bearing, isMetric()).c_str());
    }
    if (element && element->getType() == AIRPORT &&
        static_cast<AirportElement*>(element)->elevation == kUnknownElevation) {
        // This row has no entry in offers_, so selecting it makes getSelectedEntry return null.
        procedureList_->addItem(kNoElevation);
        return;
    }
    if (!currentPosition && !hasRows) return;
    ProcedureManager* manager = context_->procedureManager.get();
    if (!manager) return;
    // The map sorts the offers by name, and of two offers with the same name the one from the
    // later factory stays.
    std::map<std::string, ProcedureEntry> byName;
    for (int i = 0; i < manager->getFactoryCount(); ++i) {
        IProcedureFactory* factory = manager->getFactory(i);
        const std::list<ProcedureEntry> offers =
            currentPosition ? factory->getProcedures(nullptr, 0)
                            : factory->getProcedures(element, static_cast<std::uint32_t>(elementId));
        for (const ProcedureEntry& offer : offers) byName[offer.name] = offer;
        // Another factory's offers may have reloaded the chart cache: look the element up again.
        if (!currentPosition) element = chart ? chart->getElement(elementId) : nullptr;
    }
    // The direct offer is held back and added last, which makes it the default row whenever it is
    // offered: Approach, Direct and Holding are listed as Approach, Holding, Direct, with row 2
    // preselected.
    const auto direct = byName.find(kDirectName);
    for (const auto& [name, offer] : byName) {
        if (name == kDirectName) continue;
        offers_.push_back(offer);
        procedureList_->addItem(toWide(name).c_str());
    }
    if (direct != byName.end()) {
        offers_.push_back(direct->second);
        procedureList_->addItem(toWide(direct->first).c_str());
    }
    if (offers_.empty()) return;
    s32 row = static_cast<s32>(offers_.size()) - 1;
    // The remembered row counts only for the element it was chosen for, and only while the new
    // list is long enough.
    if (rememberedRow_ >= 0 && rememberedRow_ < static_cast<s32>(offers_.size()) && elementId == lastElementId_)
        row = rememberedRow_;
    procedureList_->setSelected(row);
    rememberedRow_ = procedureList_->getSelected();
    lastElementId_ = elementId;
}

// Returns true only for the inserted direct-to procedure; other events are reported as not
// consumed even when they refreshed the lists.
bool NearestList::onEvent(const irr::SEvent& event) {
    if (event.EventType != irr::EET_GUI_EVENT) return false;
    const irr::SEvent::SGUIEvent& g = event.GUIEvent;
    switch (g.EventType) {
        case irr::gui::EGET_EDITBOX_CHANGED:
            // The null check here and in the cases below keeps an event without a caller from
            // matching a GUI element that was not bound.
            if (searchBox_ && g.Caller == searchBox_) refreshElements();
            break;
        case irr::gui::EGET_LISTBOX_CHANGED:
            if (elementList_ && g.Caller == elementList_) refreshOffers();
            break;
        case irr::gui::EGET_CHECKBOX_CHANGED:
            if (currentPositionBox_ && g.Caller == currentPositionBox_) {
                // While the current position is used, the search parts are disabled and
                // refreshOffers asks the factories without an element.
                const bool free = !currentPositionBox_->isChecked();
                if (searchBox_) searchBox_->setEnabled(free);
                if (elementList_) elementList_->setEnabled(free);
                if (directButton_) directButton_->setEnabled(free);
                if (free) focusAndSelectAll(context_, searchBox_);
                if (procedureList_) procedureList_->clear();
                refreshOffers();
            }
            break;
        case irr::gui::EGET_BUTTON_CLICKED:
            if (recentButton_ && g.Caller == recentButton_ && searchBox_) {
                searchBox_->setText(toWide(kRecent).c_str());
                // Called directly, because setting the text from code does not raise the change
                // event that typing does.
                refreshElements();
            } else if (nearestButton_ && g.Caller == nearestButton_ && searchBox_) {
                searchBox_->setText(toWide(kNearest).c_str());
                refreshElements();
            } else if (directButton_ && g.Caller == directButton_ && getSelectedId() != kNoElement &&
                       context_->procedureManager) {
                // The chain is recalculated only after the new procedure is in it.
                context_->procedureManager->insertProcedure(new DirectProcedure(context_, getSelectedId()));
                context_->procedureManager->recalculate();
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

std::int32_t NearestList::getSelectedId() const {
    if (!elementList_) return kNoElement;
    const s32 row = elementList_->getSelected();
    if (row < 0 || row >= static_cast<s32>(elementIds_.size())) return kNoElement;
    return elementIds_[static_cast<std::size_t>(row)];
}

// The pointer leads into offers_ and is valid only until the next refreshOffers or attach, which
// clear that vector.
const ProcedureEntry* NearestList::getSelectedEntry() const {
    if (!procedureList_) return nullptr;
    const s32 row = procedureList_->getSelected();
    if (row < 0 || row >= static_cast<s32>(offers_.size())) return nullptr;
    return &offers_[static_cast<std::size_t>(row)];
}

void NearestList::drawPreview(const irr::core::recti& rect) {
    if (currentPositionBox_ && currentPositionBox_->isChecked()) return;
    const ProcedureEntry* entry = getSelectedEntry();
    if (entry && entry->factory) entry->factory->drawPreview(*entry, rect);
}

void NearestList::addRecentAndSave() {
    const std::int32_t id = getSelectedId();
    IChart* chart = context_->getChart();
    IChartElement* element = chart && id != kNoElement ? chart->getElement(id) : nullptr;
    if (!element) return;
    const auto type = static_cast<std::uint8_t>(element->getType());
    // An id already listed is taken out by moving the older entries up one place, so it does not
    // appear twice after the push: choosing 3 from 5, 8, 3, 9 gives 3, 5, 8, 9. Ids and types move
    // in step, because they are matched by position.
    for (int j = 0; j < kRecentCount; ++j) {
        if (recent_.get(j) != id) continue;
        for (int k = j; k + 1 < kRecentCount; ++k) {
            recent_.get(k) = recent_.get(k + 1);
            recentTypes_.get(k) = recentTypes_.get(k + 1);
        }
        break;
    }
    recent_.push(id);
    recentTypes_.push(type);
    saveRecent();
}

void NearestList::saveRecent() {
    // Entries read from a file without types take the type of the element they name now.
    IChart* chart = context_->getChart();
    // Entries whose element does not load keep kUnknownType and are tried again at the next save.
    for (int i = 0; i < kRecentCount; ++i) {
        if (recentTypes_.get(i) != kUnknownType) continue;
        if (IChartElement* element = chart ? chart->getElement(recent_.get(i)) : nullptr)
            recentTypes_.get(i) = static_cast<std::uint8_t>(element->getType());
    }
    ByteWriter ids;
    std::vector<std::uint8_t> types;
    // Writing in logical order, most recent first, is what lets the constructor fill the slots
    // from 0. The files come to 60 bytes of ids and 15 of types, the size the constructor checks
    // for.
    for (int i = 0; i < kRecentCount; ++i) {
        ids.s32(recent_.get(i));
        types.push_back(recentTypes_.get(i));
    }
    std::ofstream file(context_->getFullPath(kRecentFile), std::ios::binary | std::ios::trunc);
    // If the ids cannot be written, the type file is left alone too, so it still matches the old
    // ids.
    if (!file) return;
    file.write(reinterpret_cast<const char*>(ids.data().data()), static_cast<std::streamsize>(ids.data().size()));
    file.close();
    std::ofstream typeFile(context_->getFullPath(kRecentTypesFile), std::ios::binary | std::ios::trunc);
    if (typeFile)
        typeFile.write(reinterpret_cast<const char*>(types.data()), static_cast<std::streamsize>(types.size()));
}

}  // namespace altivue

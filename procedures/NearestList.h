#pragma once
// The element chooser behind the procedures dialog and the element searches: fills a set of GUI elements of its
// user with the elements found by name, the nearest airports or the recently used elements, the distance and
// bearing of the selected one and the procedures all factories offer for it. Keeps the 15 most recently used
// element indices in data/recent (with their element types beside, in data/recentTypes, so that an index that
// names another element after a data update is not offered as recent).

#include <irrlicht.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/RingBuffer.h"
#include "procedures/IProcedureFactory.h"

namespace altivue {

class IChartElement;
class ProcedureContext;

// The chooser's line of the selected element: its distance (in the display's unit) and bearing; "n/A" for
// both when the distance is negative (no element).
std::wstring elementInfoText(double distanceNm, double bearing, bool metric);

class NearestList {
public:
    static constexpr int kRecentCount = 15;
    static constexpr std::int32_t kNoElement = -9999999;
    static constexpr std::uint8_t kUnknownType = 0xff;  // recorded by earlier versions without a type file

    explicit NearestList(ProcedureContext* context);

    // Binds the user's elements (any may be null) and fills them for the element (null: the current procedure's
    // destination element, if any).
    void attach(IChartElement* element, std::int32_t elementId, irr::gui::IGUIEditBox* searchBox,
                irr::gui::IGUIListBox* elementList, irr::gui::IGUIStaticText* infoText,
                irr::gui::IGUICheckBox* currentPositionBox, irr::gui::IGUIButton* recentButton,
                irr::gui::IGUIButton* nearestButton, irr::gui::IGUIButton* directButton,
                irr::gui::IGUIListBox* procedureList, bool keepSelection);
    // True when the event created and inserted a direct-to procedure.
    bool onEvent(const irr::SEvent& event);
    std::int32_t getSelectedId() const;
    const ProcedureEntry* getSelectedEntry() const;
    void drawPreview(const irr::core::recti& rect);
    void addRecentAndSave();

    void refreshElements();
    void refreshOffers();

    // Focuses the box and selects its whole text, so that typing replaces it. Without raiseInput the on-screen
    // input waits for a tap on the box.
    static void focusAndSelectAll(ProcedureContext* context, irr::gui::IGUIEditBox* box, bool raiseInput = true);

    // The recent element at logical position i (0 = most recent).
    std::int32_t getRecent(int i) const { return recent_.get(i); }
    const std::vector<std::int32_t>& getElementIds() const { return elementIds_; }
    const std::vector<ProcedureEntry>& getOffers() const { return offers_; }

private:
    // Whether the recent entry at logical position i still names an element of the recorded type.
    bool recentLoads(int i);
    Vector2d referencePosition() const;
    bool isMetric() const;
    void saveRecent();

    ProcedureContext* context_;
    RingBuffer<std::int32_t, kRecentCount> recent_{kNoElement};
    RingBuffer<std::uint8_t, kRecentCount> recentTypes_{kUnknownType};
    std::vector<std::int32_t> elementIds_;
    std::vector<ProcedureEntry> offers_;
    irr::gui::IGUIEditBox* searchBox_ = nullptr;
    irr::gui::IGUIListBox* elementList_ = nullptr;
    irr::gui::IGUIStaticText* infoText_ = nullptr;
    irr::gui::IGUICheckBox* currentPositionBox_ = nullptr;
    irr::gui::IGUIButton* recentButton_ = nullptr;
    irr::gui::IGUIButton* nearestButton_ = nullptr;
    irr::gui::IGUIButton* directButton_ = nullptr;
    irr::gui::IGUIListBox* procedureList_ = nullptr;
    bool hasElement_ = false;  // the element itself may leave the chart cache: only its index is kept
    std::int32_t elementId_ = kNoElement;
    std::int32_t rememberedRow_ = 0;
    std::int32_t lastElementId_ = kNoElement;
};

}  // namespace altivue

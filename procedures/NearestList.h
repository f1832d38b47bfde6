#pragma once
// The element chooser: fills the list of its user with the chart elements found by name or the recently used
// ones, and tells which one is selected. The ring of recently used element indices is read from data/recent.

#include <irrlicht.h>

#include <array>
#include <cstdint>
#include <vector>

namespace altivue {

class IChartElement;
class ProcedureContext;

class NearestList {
public:
    static constexpr int kRecentCount = 15;
    static constexpr std::int32_t kNoElement = -9999999;

    // Name searches return at most this many elements.
    static constexpr std::int32_t kNameHits = 50;

    explicit NearestList(ProcedureContext* context);

    // Binds the user's elements (any may be null; those not listed are not used yet) and fills the list with the
    // recent elements.
    void attach(IChartElement* element, std::int32_t elementId, irr::gui::IGUIEditBox* searchBox,
                irr::gui::IGUIListBox* elementList, irr::gui::IGUIStaticText* infoText,
                irr::gui::IGUICheckBox* currentPositionBox, irr::gui::IGUIButton* recentButton,
                irr::gui::IGUIButton* nearestButton, irr::gui::IGUIButton* directButton,
                irr::gui::IGUIListBox* procedureList, bool keepSelection);
    // Typing in the search box searches by name; "Recent" lists the recent elements. Never creates a procedure
    // here: always false.
    bool onEvent(const irr::SEvent& event);
    // The global index of the selected list entry; kNoElement when none is selected.
    std::int32_t getSelectedId() const;
    const std::vector<std::int32_t>& getElementIds() const { return elementIds_; }

    // The ring of recent element indices and the slot that the next entry takes.
    const std::array<std::int32_t, kRecentCount>& getRecent() const { return recent_; }
    int getRecentHead() const { return head_; }

private:
    // Lists the elements that exist, once each, in the given order.
    void fillList(const std::vector<std::int32_t>& ids);
    void fillRecent();

    ProcedureContext* context_;
    irr::gui::IGUIEditBox* searchBox_ = nullptr;
    irr::gui::IGUIListBox* elementList_ = nullptr;
    irr::gui::IGUIButton* recentButton_ = nullptr;
    std::vector<std::int32_t> elementIds_;
    std::array<std::int32_t, kRecentCount> recent_;
    int head_ = 0;
};

}  // namespace altivue

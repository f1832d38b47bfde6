#include "procedures/NearestList.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/ByteStream.h"
#include "core/Text.h"
#include "procedures/ProcedureContext.h"
#include "ui/IScreen.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace altivue {

NearestList::NearestList(ProcedureContext* context) : context_(context) {
    recent_.fill(kNoElement);
    std::ifstream file(context->getFullPath("data/recent"), std::ios::binary);
    if (!file) return;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ByteReader reader(bytes.data(), bytes.size());
    while (reader.remaining() >= 4) {
        recent_[static_cast<std::size_t>(head_)] = reader.s32();
        head_ = (head_ + 1) % kRecentCount;
    }
}

void NearestList::attach(IChartElement*, std::int32_t, irr::gui::IGUIEditBox* searchBox,
                         irr::gui::IGUIListBox* elementList, irr::gui::IGUIStaticText*, irr::gui::IGUICheckBox*,
                         irr::gui::IGUIButton* recentButton, irr::gui::IGUIButton*, irr::gui::IGUIButton*,
                         irr::gui::IGUIListBox*, bool) {
    searchBox_ = searchBox;
    elementList_ = elementList;
    recentButton_ = recentButton;
    fillRecent();
}

bool NearestList::onEvent(const irr::SEvent& event) {
    if (event.EventType != irr::EET_GUI_EVENT || !elementList_) return false;
    const irr::SEvent::SGUIEvent& gui = event.GUIEvent;
    if (gui.EventType == irr::gui::EGET_EDITBOX_CHANGED && searchBox_ && gui.Caller == searchBox_) {
        const std::string text = toUpper(toNarrow(searchBox_->getText()));
        IChart* chart = context_->getChart();
        if (text.empty() || !chart)
            fillRecent();
        else
            fillList(chart->findByName(text, kNameHits));
    } else if (gui.EventType == irr::gui::EGET_BUTTON_CLICKED && recentButton_ && gui.Caller == recentButton_) {
        fillRecent();
    }
    return false;
}

std::int32_t NearestList::getSelectedId() const {
    if (!elementList_) return kNoElement;
    const irr::s32 row = elementList_->getSelected();
    if (row < 0 || row >= static_cast<irr::s32>(elementIds_.size())) return kNoElement;
    return elementIds_[static_cast<std::size_t>(row)];
}

void NearestList::fillRecent() {
    // Most recent first: the slot before the head.
    std::vector<std::int32_t> ids;
    for (int i = 1; i <= kRecentCount; ++i) {
        const std::int32_t id = recent_[static_cast<std::size_t>((head_ - i + kRecentCount) % kRecentCount)];
        if (id != kNoElement) ids.push_back(id);
    }
    fillList(ids);
}

void NearestList::fillList(const std::vector<std::int32_t>& ids) {
    elementIds_.clear();
    if (!elementList_) return;
    elementList_->clear();
    IChart* chart = context_->getChart();
    if (!chart) return;
    const bool metric = context_->screen && context_->screen->isMetric();
    for (const std::int32_t id : ids) {
        if (std::find(elementIds_.begin(), elementIds_.end(), id) != elementIds_.end()) continue;
        IChartElement* element = chart->getElement(id);
        if (!element) continue;
        elementIds_.push_back(id);
        elementList_->addItem(toWide(element->getDisplayName(true, metric)).c_str());
    }
}

}  // namespace altivue

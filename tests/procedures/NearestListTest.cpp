/*
 * Checks which rows the element chooser puts into its list box and which id it reports for the
 * selected row. The recent elements come from a file written byte by byte into a temporary folder,
 * the name matches from a small test chart. The chooser is bound to widgets of a null-driver
 * device and is handed GUI events directly; the list's text is collected after each event and all
 * snapshots are compared at the end.
 */
#include "procedures/NearestList.h"

#include "core/Text.h"
#include "tests/procedures/FakeProcedureContext.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/TestChart.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <sys/stat.h>
#include <string>
#include <vector>

namespace altivue {
namespace {

using namespace irr;

class ChooserContext : public test::FakeProcedureContext {
public:
    std::string getFullPath(const std::string& relative) const override { return folder.file(relative); }
    IChart* getChart() const override { return const_cast<test::TestChart*>(&chart); }
    testing_files::TempFolder folder;
    test::TestChart chart;
};

// Least significant byte first, as the recent file holds its ids: 99 becomes 63 00 00 00 in hex.
// Shifting the unsigned value avoids sign extension, and the list constructor keeps zero bytes
// inside the string.
std::string little(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return std::string{static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                       static_cast<char>((bits >> 16) & 0xff), static_cast<char>(bits >> 24)};
}

std::string items(gui::IGUIListBox* list) {
    std::string text;
    for (u32 i = 0; i < list->getItemCount(); ++i) text += (text.empty() ? "" : ", ") + toNarrow(list->getListItem(i));
    return text;
}

SEvent guiEvent(gui::IGUIElement* caller, gui::EGUI_EVENT_TYPE type) {
    SEvent event{};
    event.EventType = EET_GUI_EVENT;
    event.GUIEvent.Caller = caller;
    event.GUIEvent.EventType = type;
    return event;
}

TEST(NearestList, ListsRecentElementsAndNameSearchesOfExistingElementsOnce) {
    ChooserContext context;
    context.chart.add(5, "HOME", "Airport", 8.0, 50.0);
    context.chart.add(7, "KILO", "Mark", 8.1, 50.1);
    context.chart.add(1, "ALPHA", "VOR", 8.2, 50.2);
    context.chart.add(2, "ALBATROS", "NDB", 8.3, 50.3);
    // Matches "AL" by name but has no element behind it, so the search result must leave it out.
    context.chart.addStaleIndex(3, "ALX");
    ASSERT_EQ(::mkdir(context.folder.file("data").c_str(), 0700), 0);
    // Oldest first: 5, 7, an element that is gone, 5 again.
    testing_files::writeFile(context.folder.file("data/recent"), little(5) + little(7) + little(99) + little(5));

    IrrlichtDevice* device = createDevice(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    gui::IGUIEditBox* search = gui->addEditBox(L"", core::recti(0, 0, 100, 20));
    gui::IGUIListBox* list = gui->addListBox(core::recti(0, 20, 100, 200));
    gui::IGUIButton* recent = gui->addButton(core::recti(100, 0, 150, 20));

    NearestList chooser(&context);
    EXPECT_EQ(chooser.getSelectedId(), NearestList::kNoElement) << "nothing bound";
    chooser.attach(nullptr, 0, search, list, nullptr, nullptr, recent, nullptr, nullptr, nullptr, false);
    std::vector<std::string> seen = {items(list)};
    EXPECT_EQ(chooser.getSelectedId(), NearestList::kNoElement);
    search->setText(L"al");
    chooser.onEvent(guiEvent(search, gui::EGET_EDITBOX_CHANGED));
    seen.push_back(items(list));
    // Row 1 is ALPHA, whose chart index is 1 as well.
    list->setSelected(1);
    EXPECT_EQ(chooser.getSelectedId(), 1);
    // One search in all, with the typed "al" in upper case.
    EXPECT_EQ(context.chart.searches, std::vector<std::string>({"AL"}));
    chooser.onEvent(guiEvent(recent, gui::EGET_BUTTON_CLICKED));
    seen.push_back(items(list));
    search->setText(L"");
    chooser.onEvent(guiEvent(search, gui::EGET_EDITBOX_CHANGED));
    seen.push_back(items(list));
    // Read newest first, the file gives 5, 99, 7, 5: 99 has no element and the last 5 is a repeat,
    // which leaves HOME and KILO.
    EXPECT_EQ(seen, std::vector<std::string>({"HOME (Airport), KILO (Mark)", "ALBATROS (NDB), ALPHA (VOR)",
                                              "HOME (Airport), KILO (Mark)", "HOME (Airport), KILO (Mark)"}));
    device->drop();
}

}  // namespace
}  // namespace altivue

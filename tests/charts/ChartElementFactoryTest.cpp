// The factory table and the edit forms of the mark and the waypoint on the null driver.

#include "charts/ChartElementFactories.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/MarkElement.h"
#include "core/IniFile.h"
#include "tests/support/PlaybackApp.h"
#include "ui/SettingsDialog.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Records what the forms store.
class RecordingChart : public IChart {
public:
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    // Index -1 stands for the one custom element, which this chart owns; other indices give null.
    IChartElement* getElement(irr::s32 index) override { return index == -1 ? &mark : nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }
    void clearCaches() override { ++cacheClears; }
    std::int32_t appendCustomElement(IniFile& ini) override {
        // Kept as text, because the IniFile belongs to the caller and is compared after the form
        // has closed.
        appended.push_back(ini.toString());
        return -1;
    }
    void saveCustomElement(IniFile& ini, std::int32_t index) override {
        saved.push_back(ini.toString());
        savedIndices.push_back(index);
    }

    MarkElement mark;
    int cacheClears = 0;
    std::vector<std::string> appended;
    std::vector<std::string> saved;
    // Grows together with saved, so entries at the same position belong to one call.
    std::vector<std::int32_t> savedIndices;
};

// Drives the real forms without a user. answer() must be called before editElement(), because the
// values have been stored or dropped by the time that call returns.
struct FactoryFixture : ::testing::Test {
    ChartElementFactory* factory(ChartElementType type) {
        // The cast is unchecked and holds as long as the table entries asked for derive from
        // ChartElementFactory.
        return static_cast<ChartElementFactory*>(app.context->getChartElementFactories()[type]);
    }
    void answer(ChartElementType type, bool ok) {
        // The button is looked up when the click is due and not when it is planned. type and ok
        // are captured by value because answer() has returned by then.
        app.scheduleClick([this, type, ok]() -> irr::gui::IGUIElement* {
            SettingsDialog* form = factory(type)->getForm();
            return ok ? form->getOkButton() : form->getCancelButton();
        });
    }

    test::PlaybackApp app;
    RecordingChart chart;
};

}  // namespace

TEST_F(FactoryFixture, TableCreatesEveryTypeAtItsIndex) {
    for (const ChartElementKind& kind : chartElementKinds()) {
        IChartElementFactory* f = app.context->getChartElementFactories()[kind.type];
        EXPECT_EQ(f->getTypeName(), kind.typeName);
        EXPECT_EQ(f->getDisplayName(), kind.displayName);
        // The factory hands over ownership, and a null chart is enough to create an element.
        std::unique_ptr<IChartElement> element = f->createElement(nullptr);
        EXPECT_EQ(element->getType(), kind.type);
        // A new element's ini form names its type, so it reads back through the same factory.
        IniFile ini;
        element->writeIni(ini);
        EXPECT_EQ(ini.getValue("", "Type"), kind.typeName);
    }
}

TEST(ChartElementKinds, EachFormOpensWithItsStoredTypeName) {
    for (const ChartElementKind& kind : chartElementKinds()) {
        // The two fatal checks protect front(), which is undefined on an empty list.
        ASSERT_NE(kind.form, nullptr) << kind.typeName;
        ASSERT_FALSE(kind.form->empty()) << kind.typeName;
        const SettingRow& first = kind.form->front();
        EXPECT_EQ(first.key, std::string("Type")) << kind.typeName;
        EXPECT_EQ(first.type, kInfoRow) << kind.typeName;
        EXPECT_EQ(first.defaultText, std::string(kind.typeName));
    }
}

TEST_F(FactoryFixture, NewMarkConfirmedAtOnceStoresTheDefaults) {
    answer(MARK, true);
    factory(MARK)->editElement(&chart, true, 0, nullptr);
    ASSERT_EQ(chart.appended.size(), 1u);
    // These values come from the form. A new MarkElement would give latitude and longitude 0, the
    // name "unnamed" and an empty remark.
    EXPECT_EQ(chart.appended[0], "Lat = 49\nLong = 8\nName = Mark\nRem = -\nType = MARK\n\n");
    // Adding an element leaves the caches alone, unlike editing one, where even Cancel clears
    // them.
    EXPECT_EQ(chart.cacheClears, 0);
}

TEST_F(FactoryFixture, NewWaypointFromTheMapShowsSixSignificantDigits) {
    // X is the longitude and Y the latitude.
    const Vector2d position(8.123456789, 49.987654321);
    answer(WAYPOINT, true);
    factory(WAYPOINT)->editElement(&chart, true, 0, &position);
    ASSERT_EQ(chart.appended.size(), 1u);
    IniFile stored;
    stored.parseText(chart.appended[0].c_str());
    // Six significant digits, not six decimals: 8.123456789 keeps five decimals, while
    // 49.987654321 keeps four.
    EXPECT_EQ(stored.getValue("", "Long"), "8.12346");
    EXPECT_EQ(stored.getValue("", "Lat"), "49.9877");
    EXPECT_EQ(stored.getValue("", "Type"), "WAYPOINT");
    EXPECT_EQ(stored.getValue("", "Ident"), "XXX");
    EXPECT_EQ(stored.getValue("", "pub"), "1");
}

TEST_F(FactoryFixture, EditingAnExistingMark) {
    chart.mark.name = "Tower";
    chart.mark.longitude = 7.5;
    answer(MARK, false);
    // The index -1 makes getElement() return chart.mark, whose name and longitude were set above.
    factory(MARK)->editElement(&chart, false, -1, nullptr);
    EXPECT_TRUE(chart.saved.empty());
    EXPECT_TRUE(chart.appended.empty());
    EXPECT_EQ(chart.cacheClears, 1);  // cleared all the same

    answer(MARK, true);
    factory(MARK)->editElement(&chart, false, -1, nullptr);
    // The cancelled form stored nothing, so the single entry belongs to the confirmed one.
    ASSERT_EQ(chart.saved.size(), 1u);
    EXPECT_EQ(chart.savedIndices, std::vector<std::int32_t>{-1});
    IniFile stored;
    stored.parseText(chart.saved[0].c_str());
    EXPECT_EQ(stored.getValue("", "Name"), "Tower");
    EXPECT_EQ(stored.getValue("", "Long"), "7.5");
}

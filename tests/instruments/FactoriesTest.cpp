// The panel factories: registration order, configure without a dialog, load, the panels they make, and the
// first-start configuration built through them, on the null driver.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "instruments/AircraftManager.h"
#include "instruments/Altimeter.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/BatteryPanel.h"
#include "instruments/CheckListPanel.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/GMeter.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/GliderPanel.h"
#include "instruments/InstrumentFactory.h"
#include "instruments/OneSegmentPanel.h"
#include "instruments/PanelKinds.h"
#include "instruments/SideViewPanel.h"
#include "instruments/SlipIndicator.h"
#include "instruments/SpeedIndicator.h"
#include "instruments/TurnRateIndicator.h"
#include "instruments/VerticalSpeedIndicator.h"
#include "instruments/WarningLamp.h"
#include "ui/IPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

namespace altivue {
namespace {

// Checks the panel factories through a running application context. SetUp registers them with the
// context, and each fixture test then picks one by its index in the screen manager. The make
// helper parses section text into an IniFile, loads it into the factory and has the factory build
// a panel, so between the two calls the settings live in the factory. That is why load has to come
// before createPanel, and why a second make on the same index starts from the settings of its own
// section. The one test outside the fixture works on SpeedScale values alone and needs no
// application.
class Factories : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(app.context, nullptr);
        registerFactories(*app.context);
        screen = app.context->screenManager.get();
    }
    // Valid only after SetUp, which sets screen and registers the factories. The index is the
    // position in panelKinds(), as the first test checks.
    IPanelFactory* factory(int index) { return screen->getPanelFactory(index); }
    // A panel of the factory for the section text, owned by the caller.
    std::unique_ptr<IPanel> make(int index, const std::string& sectionText) {
        IniFile ini;
        ini.parseText(("[P0]\n" + sectionText).c_str());
        // createPanel takes no arguments, so whatever the panel needs from the section must be in
        // the factory by now; the IniFile dies when this function returns.
        factory(index)->load(ini, "P0");
        return std::unique_ptr<IPanel>(factory(index)->createPanel());
    }

    test::AppFixture app;
    // Borrowed from the context, which holds the screen manager in a smart pointer; never deleted
    // here.
    ScreenManager* screen = nullptr;
};

TEST_F(Factories, EveryKindAtItsRowsIndexUnderItsStoredName) {
    const auto& kinds = panelKinds();
    // An assertion and not an expectation, because the loop below uses the positions in kinds as
    // factory indices.
    ASSERT_EQ(screen->getPanelFactoryCount(), static_cast<int>(kinds.size()));
    std::set<std::string> names;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(factory(static_cast<int>(i))->getName(), kinds[i].name) << i;
        // insert reports false in second when the name is already in the set, so a duplicate fails
        // at its second appearance.
        EXPECT_TRUE(names.insert(kinds[i].name).second) << "stored name used twice: " << kinds[i].name;
    }
}

TEST_F(Factories, MakeTheirOwnPanelsAndAdoptThem) {
    // The rows are not in index order, and indices 2 and 3 have none. The type is held by
    // reference because std::type_info cannot be copied.
    const struct {
        int index;
        const std::type_info& type;
        const char* name;
    } cases[] = {
        {0, typeid(AttitudeIndicator), "Attitude Indicator"},
        {1, typeid(TurnRateIndicator), "TurnCoordinator"},
        {4, typeid(Altimeter), "Altimeter"},
        {5, typeid(Compass), "Compass"},
        {8, typeid(VerticalSpeedIndicator), "VerticalSpeedIndicator"},
        {9, typeid(SpeedIndicator), "Ground/AirSpeedIndicator"},
        {10, typeid(SlipIndicator), "Slip/Skid Indicator"},
        {11, typeid(GMeter), "G-Meter"},
        {6, typeid(OneSegmentPanel), "OneSegmentPanel"},
        {7, typeid(WarningLamp), "WarningLamp"},
        {12, typeid(BatteryPanel), "BatteryPanel"},
        {14, typeid(GliderPanel), "GliderPanel"},
        {17, typeid(GlideInfoPanel), "GlideInfo"},
        {13, typeid(CheckListPanel), "CheckListPanel"},
        {15, typeid(DetailsPanel), "Details"},
        {16, typeid(SideViewPanel), "SideViewPanel"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<IPanel> panel = make(c.index, "");
        ASSERT_NE(panel, nullptr);
        // typeid gives the dynamic type only for an object of a polymorphic class, so it is
        // applied to the panel itself and not to the pointer.
        const IPanel& made = *panel;
        EXPECT_EQ(typeid(made), c.type) << c.index;
        EXPECT_EQ(panel->getName(), c.name);
        // The panel must point back to the factory that made it; the first-start test relies on
        // the same link for every panel on the screen.
        EXPECT_EQ(panel->factory, factory(c.index));
    }
}

TEST_F(Factories, ConfigureWithoutADialogWritesTheSensorSlots) {
    const struct {
        int index;
        const char* count;
        bool sensor0;
    } cases[] = {{0, "1", true},   {4, "1", true},   {5, "1", true},  {8, "1", true},
                 {11, "0", false}, {12, "0", false}, {13, "0", false}};
    for (const auto& c : cases) {
        IniFile ini;
        // Old values are put in first, so that a slot that is overwritten can be told from one
        // that is left alone. SensorCount must change from 5 in every row. Sensor0 becomes -1
        // where the kind has one slot and stays 2 where it has none: index 4 ends with 1 and -1,
        // index 11 with 0 and 2.
        ini.setValue("P3", "Sensor0", "2");
        ini.setValue("P3", "SensorCount", "5");
        EXPECT_TRUE(factory(c.index)->configure(ini, "P3")) << c.index;
        EXPECT_EQ(ini.getValue("P3", "SensorCount"), c.count) << c.index;
        EXPECT_EQ(ini.getValue("P3", "Sensor0"), c.sensor0 ? "-1" : "2") << c.index;
    }
    // The details factory writes nothing.
    IniFile ini;
    // Success is reported all the same, so a true result does not imply that the section now has a
    // SensorCount.
    EXPECT_TRUE(factory(15)->configure(ini, "P3"));
    EXPECT_FALSE(ini.hasKey("P3", "SensorCount"));
}

TEST_F(Factories, MissingKeysReadAsZeroButAMissingFallOffAsOne) {
    // The cast is unchecked and rests on index 1 being the turn coordinator. The default has to be
    // read before the first make on this index, since loading a section without the key turns the
    // text off.
    auto* turn = static_cast<TurnRateIndicatorFactory*>(factory(1));
    EXPECT_TRUE(turn->drawsText());  // before any section
    std::unique_ptr<IPanel> panel = make(1, "");
    EXPECT_FALSE(static_cast<TurnRateIndicator&>(*panel).drawsText());
    panel = make(1, "DrawText? = 1\n");
    EXPECT_TRUE(static_cast<TurnRateIndicator&>(*panel).drawsText());

    panel = make(9, "");
    // The checks on these settings come before panel is assigned again, because that assignment
    // destroys the indicator they were read from.
    const SpeedSettings& empty = static_cast<SpeedIndicator&>(*panel).getSettings();
    EXPECT_FALSE(empty.useGroundSpeed);
    EXPECT_EQ(empty.exponent, 1.0);
    EXPECT_EQ(empty.deltaDesc, 20);  // 0 means 20
    // Zero, a negative number and text that is no number all end as the exponent 1.0, the same as
    // a missing key.
    for (const char* refused : {"speedFallOff = 0\n", "speedFallOff = -2\n", "speedFallOff = abc\n"}) {
        panel = make(9, refused);
        EXPECT_EQ(static_cast<SpeedIndicator&>(*panel).getSettings().exponent, 1.0) << refused;
        const double angle = static_cast<SpeedIndicator&>(*panel).dialAngle(120);
        EXPECT_TRUE(std::isfinite(angle)) << refused;
    }
    // Accepted values pass through unchanged. A deltaDesc of -1 is kept, so only the 0 of a
    // missing key is turned into 20.
    panel = make(9, "speedFallOff = 0.5\ndeltaDesc = -1\nuseGroundSpeed = 1\n");
    const SpeedSettings& set = static_cast<SpeedIndicator&>(*panel).getSettings();
    EXPECT_EQ(set.exponent, 0.5);
    EXPECT_EQ(set.deltaDesc, -1);
    EXPECT_TRUE(set.useGroundSpeed);

    // The two colours have their own key prefixes, and SColor takes alpha first: Color becomes
    // (255, 1, 2, 3) and pfdColor (64, 128, 128, 128).
    panel = make(10,
                 "Color.A = 255\nColor.R = 1\nColor.G = 2\nColor.B = 3\ndrawText = 1\npfdColor.A = 64\n"
                 "pfdColor.R = 128\npfdColor.G = 128\npfdColor.B = 128\n");
    auto& slip = static_cast<SlipIndicator&>(*panel);
    EXPECT_EQ(slip.getTextColor(), irr::video::SColor(255, 1, 2, 3));
    EXPECT_EQ(slip.getFillColor(), irr::video::SColor(64, 128, 128, 128));
    EXPECT_TRUE(slip.drawsText());
}

TEST_F(Factories, SpeedIndicatorTakesTheCurrentAircraftWhenMade) {
    AircraftManager& aircraft = *app.context->aircraftManager;
    // The first start writes the default profile: Vso 45, Vne 200.
    ASSERT_EQ(aircraft.getCount(), 1);
    std::unique_ptr<IPanel> panel = make(9, "");
    const SpeedScale& scale = static_cast<SpeedIndicator&>(*panel).getScale();
    EXPECT_EQ(scale.scaleMin, 30);  // int(45 x 0.7 / 10 + 0.5) x 10
    EXPECT_EQ(scale.scaleMax, 200);
    EXPECT_EQ(scale.Vno, 120);

    // Handed to the manager as a raw pointer and not deleted here. Once added it is the current
    // aircraft, which the next panel shows by its new scale.
    auto* profile = new AircraftData;
    profile->Vso = 50;
    profile->Vne = 163;
    aircraft.addAircraft(profile);
    panel = make(9, "");
    // Vso 50 gives 50 x 0.7 = 35, then int(3.5 + 0.5) x 10 = 40. Vne 163 ends the scale at 160, so
    // the top of the dial can lie below Vne.
    EXPECT_EQ(static_cast<SpeedIndicator&>(*panel).getScale().scaleMin, 40);
    EXPECT_EQ(static_cast<SpeedIndicator&>(*panel).getScale().scaleMax, 160);
}

TEST(SpeedScaleTest, FallbackProfileAndMetric) {
    // A null profile is allowed and yields a usable scale. Vsse is -1 there and has to stay -1 in
    // metric units.
    const SpeedScale fallback = SpeedScale::fromProfile(nullptr);
    EXPECT_EQ(fallback.scaleMin, 40);
    EXPECT_EQ(fallback.scaleMax, 200);
    EXPECT_EQ(fallback.Vsse, -1);
    // With the factor 1.852 the ends 40 and 200 become 74.08 and 370.4. The expected 80 and 380
    // are the next tens above them, while 370 for Vne is a plain whole number and no multiple
    // chosen for the dial.
    const SpeedScale metric = fallback.toMetric();
    EXPECT_EQ(metric.scaleMin, 80);
    EXPECT_EQ(metric.scaleMax, 380);
    EXPECT_EQ(metric.Vne, 370);
    EXPECT_EQ(metric.Vsse, -1);
    EXPECT_EQ(metric.Vso, 101);

    AircraftData inverted;
    inverted.Vso = 200;
    inverted.Vne = 100;
    // The ends are neither swapped nor repaired: 200 x 0.7 gives a minimum of 140 above the
    // maximum of 100. Code that divides by the span must cope with that, as speedDialAngle does
    // for low ends at or above the high end.
    const SpeedScale scale = SpeedScale::fromProfile(&inverted);
    EXPECT_EQ(scale.scaleMin, 140);
    EXPECT_EQ(scale.scaleMax, 100);

    // A stored slip of the hand (Vne 100000) cannot make the dial draw thousands of marks every frame.
    AircraftData slip;
    slip.Vne = 100000;
    slip.Vsse = 1 << 30;
    const SpeedScale bounded = SpeedScale::fromProfile(&slip);
    EXPECT_LE(bounded.scaleMax, AircraftData::kMaxSpeed);
    EXPECT_LE(bounded.Vne, AircraftData::kMaxSpeed);
    EXPECT_LE(bounded.Vsse, AircraftData::kMaxSpeed);
}

TEST_F(Factories, TwoSpeedIndicatorsReadTheirOwnSpeed) {
    test::FakeSensor* sensor =
        test::routeToFakeSensor(*app.context->sensorManager, {SensorDataType::AirSpeed, SensorDataType::GroundSpeed});
    ASSERT_NE(sensor, nullptr);
    // The two speeds differ, so reading the wrong record shows up in the checks below.
    test::recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 80;
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 120;
    const std::unique_ptr<IPanel> air = make(9, "useGroundSpeed = 0\n");
    // Both panels come from one factory, and this second load changes its settings. The first
    // panel must still say air speed afterwards, so a panel may not depend on what its factory
    // holds later.
    const std::unique_ptr<IPanel> ground = make(9, "useGroundSpeed = 1\n");
    EXPECT_FALSE(static_cast<SpeedIndicator&>(*air).getSettings().useGroundSpeed);
    EXPECT_TRUE(static_cast<SpeedIndicator&>(*ground).getSettings().useGroundSpeed);
    EXPECT_EQ(readSpeed(app.context->sensorManager.get(), false), 80);
    EXPECT_EQ(readSpeed(app.context->sensorManager.get(), true), 120);
}

TEST_F(Factories, FirstStartConfigurationIsBuiltThroughThem) {
    loadConfiguration(*app.context, nullptr);
    // Without at least one panel the loops below would pass without checking anything.
    ASSERT_GT(screen->getPanelCount(), 0);
    int instruments = 0;
    for (int i = 0; i < screen->getPanelCount(); ++i) {
        IPanel* panel = screen->getPanel(i);
        ASSERT_NE(panel->factory, nullptr);
        bool registered = false;
        for (int k = 0; k < screen->getPanelFactoryCount(); ++k)
            registered = registered || screen->getPanelFactory(k) == panel->factory;
        // Compared by pointer: the panel's factory has to be one of the registered objects, not
        // merely one of the same kind.
        EXPECT_TRUE(registered) << i;
        ++instruments;
    }
    EXPECT_GT(instruments, 0);
    // Every panel draws on the null driver, each left square where it is round.
    for (int i = 0; i < screen->getPanelCount(); ++i) {
        // render may change the rectangle it is given, so it gets a local variable. No pixels are
        // read here; the loop only requires that drawing runs through.
        irr::core::recti viewport = screen->getPanelViewport(i);
        screen->getPanel(i)->render(viewport);
    }
}

}  // namespace
}  // namespace altivue

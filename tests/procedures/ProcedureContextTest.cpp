// Procedures made from the context: chart elements by index through the screen, the altitude sensor of the
// context's sensor manager, approach warnings on the screen.

#include <gtest/gtest.h>

#include "FakeProcedureContext.h"
#include "core/IniFile.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

namespace altivue {
namespace {

// The name and position are those of the element the screen returns for the index; without an
// element, a screen or a context there is no target.
TEST(ProcedureContext, ElementsAreNamedWithoutTheirType) {
    test::FakeProcedureContext context;
    context.fakeScreen.elements[12] = {"HOC", "VOR", 7.9, 47.5};

    DirectProcedure direct(&context, 12);
    EXPECT_EQ(direct.getName(), "Direct: HOC");
    EXPECT_EQ(direct.getDestination(), Vector2d(7.9, 47.5));
    EXPECT_EQ(direct.getDestinationIndex(), 12);
    // With false for the direction the name reads "from" and shows the reciprocal of the 90 given:
    // 90 + 180 = 270.
    InterceptProcedure intercept(&context, 12, false, 90.0, 30.0);
    EXPECT_EQ(intercept.getName(), "Intercept: HOC 270 (from)");
    // Nothing is stored at 13, so the direct falls back to the current position and its name stays
    // empty.
    DirectProcedure gone(&context, 13);
    EXPECT_EQ(gone.getName(), "");
    EXPECT_EQ(gone.getDestinationType(), kCurrentPosition);
    EXPECT_FALSE(lookUpChartTarget(nullptr, 12).found);
    context.screen = nullptr;
    EXPECT_FALSE(lookUpChartTarget(&context, 12).found);
}

TEST(ProcedureContext, HoldingReadsTheContextsAltitudeSensor) {
    test::FakeProcedureContext context;
    context.fakeScreen.elements[3] = {"HOC", "VOR", 8.5, 47.4};
    HoldingProcedure withoutSensors(&context, 3, HoldingProcedure::kRightTurns, 180.0, 1.0);
    EXPECT_EQ(withoutSensors.getName(), "Holding: HOC");
    // With no sensor manager in the context, the altitude handed in becomes the route's.
    withoutSensors.rebuildRoute(8.4, 47.3, 700.0, 0.0);
    EXPECT_EQ(withoutSensors.routeAltitude, 700.0);

    context.sensorManager = std::make_unique<SensorManager>(nullptr);
    // Factories for all types are registered before the configuration is loaded, here from an
    // empty ini.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        context.sensorManager->setSensorDataFactory(type, createSensorDataFactory(type));
    }
    IniFile ini;
    context.sensorManager->loadConfiguration(ini);
    // 950 differs from the 700 passed to rebuildRoute below, so the result tells which of the two
    // was used.
    context.sensorManager->setSimulationData(Vector2d(8.0, 47.0), 0, 950);
    // This overload takes coordinates instead of a chart index, hence a name without an element.
    HoldingProcedure hold(&context, HoldingProcedure::kLeftTurns, 8.5, 47.4, 90.0, 1.0);
    EXPECT_EQ(hold.getName(), "Holding at: User Position");
    hold.rebuildRoute(8.4, 47.3, 700.0, 0.0);
    EXPECT_EQ(hold.routeAltitude, 950.0);
    EXPECT_EQ(hold.getRoute().back().altitude, 950.0);
}

TEST(ProcedureContext, ApproachWarningsGoToTheScreen) {
    test::FakeProcedureContext context;
    ApproachRunway runway;
    runway.designator = "27";
    runway.airportIdent = "LSZX";
    runway.thresholdLongitude = 8.5;
    runway.thresholdLatitude = 47.4;
    runway.airportAccuracy = 1;
    runway.runwayAccuracy = 3;
    FafDefinition faf;
    faf.finalLength = 2.0;
    faf.finalCourse = 270.0;
    faf.altitude = 600.0;
    TrafficPatternApproach app(&context, ApproachSelection(), runway, faf, 1, 700.0);
    EXPECT_EQ(app.getName(), "App: RWY 27 LSZX");
    app.rebuildRoute(8.4, 47.3, 800.0, 90.0);
    // A reference, so that later posts show up in it without fetching it again.
    const auto& messages = context.fakeScreen.messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages.at(app.getThresholdMessageKey()),
              "THRESHOLD POSITION UNKNOWN:\nusing extrapolated position\nRUNWAY LENGTH UNKNOWN");
    EXPECT_EQ(messages.at(app.getAccuracyMessageKey()), "WARNING: Approach procedure\nwith low accuracy");
    // Levels and durations grow with each post, while messages holds one entry per key: after the
    // second rebuild there are 4 levels but still 2 messages.
    EXPECT_EQ(context.fakeScreen.levels, (std::vector<irr::s32>{3, 3}));
    EXPECT_EQ(context.fakeScreen.durations, (std::vector<irr::s32>{-1, -1}));
    // Each rebuild posts them again under the same keys.
    app.rebuildRoute(8.4, 47.3, 800.0, 90.0);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(context.fakeScreen.levels.size(), 4u);
    // iaf is constructed but never rebuilt; the two new messages come with the rebuild of final,
    // under keys that differ from those of app.
    IAFApproach iaf(&context, ApproachSelection(), runway, faf, 8.3, 47.3);
    FinalApproach final(&context, ApproachSelection(), runway, faf);
    final.rebuildRoute(8.4, 47.3, 800.0, 90.0);
    EXPECT_EQ(messages.size(), 4u);
}

}  // namespace
}  // namespace altivue

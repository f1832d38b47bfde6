#include "procedures/ProcedureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "charts/AirspaceElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/ChartAirspaceSource.h"
#include "procedures/DirectProcedure.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/ProfileRequest.h"
#include "sensors/SensorData.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/procedures/FakeChart.h"
#include "tests/procedures/FakeProcedureContext.h"

namespace altivue {
namespace {

using test::FakeChart;

constexpr double kFeet = 0.3048;

// A procedure context with a chart, a sensor manager routed to one fake sensor, a counter of the broadcasts
// and the queued profile requests; with a null-driver device when a screen size is given. Its clock moves on a
// second with every position flown to, so that the guidance sees the aircraft fly, not jump.
class ManagerContext : public test::FakeProcedureContext {
public:
    explicit ManagerContext(irr::u32 width = 0) {
        if (width > 0) device = irr::createDevice(irr::video::EDT_NULL, irr::core::dimension2du(width, 600));
        sensorManager = std::make_unique<SensorManager>(nullptr);
        sensor = test::routeToFakeSensor(*sensorManager, {SensorDataType::Position, SensorDataType::Altitude,
                                                          SensorDataType::GroundSpeed, SensorDataType::Heading});
        procedureManager = std::make_unique<ProcedureManager>(this);
    }
    ~ManagerContext() override {
        procedureManager.reset();
        for (ProfileRequest* request : queued) delete request;
        if (device) device->drop();
    }
    IChart* getChart() const override { return const_cast<FakeChart*>(&chart); }
    void notifyProcedureChanged() override { ++changed; }
    void queueProfileRequest(ProfileRequest* request) override { queued.push_back(request); }

    void fly(double longitude, double latitude, double altitude, double groundSpeed = 0.0, double track = 0.0) {
        clock.advance(1000);
        auto& p = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
        p.longitude = longitude;
        p.latitude = latitude;
        test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = altitude;
        test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = groundSpeed;
        test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = track;
    }
    ProcedureManager& manager() { return *procedureManager; }

    ManualClock clock{1000000};
    ScopedManualClock clockScope{clock};
    FakeChart chart;
    test::FakeSensor* sensor = nullptr;
    int changed = 0;
    std::vector<ProfileRequest*> queued;
};

// A direct-to a position, named by its longitude so that tests can tell procedures apart.
IProcedure* direct(double longitude, double latitude = 49.0) {
    return new DirectProcedure(longitude, latitude);
}

double currentLongitude(ProcedureManager& m) {
    return m.getCurrentProcedure()->destinationLongitude;
}

TEST(ProcedureManager, ChainOperationsMoveCurrentAndNotify) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    EXPECT_EQ(m.getCurrentProcedure(), m.getNullProcedure());
    EXPECT_EQ(m.getCurrentNode(), m.getProcedureList().end());
    m.insertProcedure(direct(1));
    m.insertProcedure(direct(2));
    m.insertProcedure(direct(3));  // after the current one: 1, 2, 3
    EXPECT_EQ(c.changed, 3);
    EXPECT_EQ(currentLongitude(m), 3);
    m.selectProcedure(0);
    m.insertProcedure(direct(4));  // 1, 4, 2, 3
    m.selectProcedure(9);          // no such element: stays
    EXPECT_EQ(currentLongitude(m), 4);
    m.moveCurrentUp();  // 4, 1, 2, 3
    m.moveCurrentUp();  // first stays first
    m.selectProcedure(1);
    EXPECT_EQ(currentLongitude(m), 1);
    m.selectProcedure(3);
    m.moveCurrentDown();  // the last stays last
    EXPECT_EQ(currentLongitude(m), 3);
    std::vector<double> order;
    for (const auto& p : m.getProcedureList()) order.push_back(p->destinationLongitude);
    EXPECT_EQ(order, (std::vector<double>{4, 1, 2, 3}));

    const int before = c.changed;
    m.nextProcedure();  // on the last: stays, still notifies
    EXPECT_EQ(currentLongitude(m), 3);
    EXPECT_EQ(c.changed, before + 1);
    m.deleteCurrentProcedure();  // the last: the new last becomes current
    EXPECT_EQ(currentLongitude(m), 2);
    m.selectProcedure(0);
    m.previousProcedure();  // first: nothing
    EXPECT_EQ(c.changed, before + 2);
    m.deleteCurrentProcedure();  // the following one becomes current
    EXPECT_EQ(currentLongitude(m), 1);
    m.clearProcedures();
    EXPECT_EQ(m.getCurrentProcedure(), m.getNullProcedure());
    m.deleteCurrentProcedure();
    m.nextProcedure();
    EXPECT_EQ(c.changed, before + 4);
}

// A final approach to a runway whose threshold is not stored and whose accuracy is low: it posts both warnings
// at every rebuild.
IProcedure* approachWithWarnings(ProcedureContext* context) {
    ApproachRunway runway;
    runway.airportLongitude = 8.5;
    runway.airportLatitude = 49.5;
    runway.airportIdent = "EDXX";
    runway.airportAccuracy = 1;
    runway.runwayAccuracy = 1;
    runway.designator = "36";
    runway.lengthFeet = 2000;
    runway.thresholdLongitude = 8.5;
    runway.thresholdLatitude = 49.49;
    runway.thresholdKnown = false;
    FafDefinition faf;
    faf.kind = FafDefinition::kExtrapolate;
    faf.finalLength = 3.0;
    faf.altitude = 300.0;
    return new FinalApproach(context, ApproachSelection(), runway, faf);
}

TEST(ProcedureManager, ApproachWarningsLeaveTheScreenWhenTheApproachIsOverOrNotCurrent) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    const auto warnings = [&c] { return c.fakeScreen.messages.size(); };
    c.fly(8.5, 49.4, 600.0, 90.0, 0.0);
    m.insertProcedure(approachWithWarnings(&c));
    ASSERT_TRUE(m.recalculate());
    ASSERT_EQ(warnings(), 2u) << "both warnings while the approach guides";
    m.update(false);
    EXPECT_EQ(warnings(), 2u);

    m.insertProcedure(direct(9));  // the approach is no longer current
    m.update(false);
    EXPECT_EQ(warnings(), 0u);

    m.selectProcedure(0);
    m.recalculate();
    ASSERT_EQ(warnings(), 2u);
    // Flown north along the final and past the threshold: the approach is finished.
    for (double latitude = 49.40; latitude < 49.55 && !m.getCurrentProcedure()->isFinished(); latitude += 0.002) {
        c.fly(8.5, latitude, 300.0, 90.0, 0.0);
        m.update(false);
    }
    ASSERT_TRUE(m.getCurrentProcedure()->isFinished());
    EXPECT_EQ(warnings(), 0u);

    // Deleted, or the chain cleared: the warnings go with the approach.
    m.clearProcedures();
    c.fly(8.5, 49.4, 600.0, 90.0, 0.0);
    m.insertProcedure(approachWithWarnings(&c));
    m.recalculate();
    ASSERT_EQ(warnings(), 2u);
    m.deleteCurrentProcedure();
    EXPECT_EQ(warnings(), 0u);
    m.insertProcedure(direct(9));
    m.insertProcedure(approachWithWarnings(&c));
    m.recalculate();
    ASSERT_EQ(warnings(), 2u);
    m.clearProcedures();
    EXPECT_EQ(warnings(), 0u);
}

TEST(ProcedureManager, AltitudeWarningNearTheDestinationAirport) {
    struct Case {
        double feetAbove;
        bool metric;
        const char* text;  // null: no warning
    };
    for (const Case& k : {Case{598.5, false, "Altitude Warning:\n590 ft above dest."}, Case{600.4, false, nullptr},
                          Case{-45.0, false, "Altitude Warning:\n-40 ft above dest."},
                          Case{4.0, false, "Altitude Warning:\n0 ft above dest."},
                          Case{598.5, true, "Altitude Warning:\n180 m above dest."},
                          Case{-45.0, true, "Altitude Warning:\n-10 m above dest."}}) {
        ManagerContext c;
        c.fakeScreen.metric = k.metric;
        c.chart.addAirport(12, "EDFM", 8.5, 49.5, 1000);
        auto* procedure = new DirectProcedure(8.5, 49.5);
        procedure->destinationType = kChartElement;
        procedure->destinationIndex = 12;
        c.manager().insertProcedure(procedure);
        c.fly(8.4, 49.4, (1000.0 + k.feetAbove) * kFeet);
        c.manager().update(false);
        const auto it = c.fakeScreen.messages.find(&c.manager());
        if (k.text) {
            ASSERT_NE(it, c.fakeScreen.messages.end()) << k.feetAbove;
            EXPECT_EQ(it->second, k.text);
            EXPECT_EQ(c.fakeScreen.levels.back(), 3);
            EXPECT_EQ(c.fakeScreen.durations.back(), 1000);
        } else {
            EXPECT_EQ(it, c.fakeScreen.messages.end()) << k.feetAbove;
        }
    }
}

// Guidance holds while the current procedure is neither the null procedure nor finished and its position is
// usable: missing, not GOOD or stale positions leave no guiding procedure.
TEST(ProcedureManager, GuidanceHoldsOnlyWhileTheProcedureRunsOnAUsablePosition) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    EXPECT_EQ(m.getGuidingProcedure(), nullptr);
    auto* procedure = new DirectProcedure(8.5, 49.5);
    m.insertProcedure(procedure);
    c.sensor->reportsNewData = true;
    c.fly(8.5, 49.4, 300.0, 100.0, 0.0);
    c.sensorManager->update();
    ASSERT_TRUE(m.recalculate());
    m.update(false);
    ASSERT_FALSE(procedure->isFinished());
    EXPECT_EQ(m.getGuidingProcedure(), procedure);
    c.sensor->warningLevel = MAYBE_WRONG;
    c.sensorManager->update();
    EXPECT_EQ(m.getGuidingProcedure(), nullptr);
    c.sensor->warningLevel = GOOD;
    c.sensorManager->update();
    EXPECT_EQ(m.getGuidingProcedure(), procedure);
    // Flown on to just past the destination: finished.
    for (double north = 250.0; north <= 0.1 * kMetresPerDegree + 200.0; north += 250.0) {
        c.fly(8.5, 49.4 + north / kMetresPerDegree, 300.0, 100.0, 0.0);
        c.sensorManager->update();
        m.update(false);
    }
    ASSERT_TRUE(procedure->isFinished());
    EXPECT_EQ(m.getGuidingProcedure(), nullptr);
}

// A log replay at 32 times real time moves the aircraft 2 km a second of the display's clock: flown at that
// pace, not jumped, it reaches and passes the fix.
TEST(ProcedureManager, AFastReplayIsFlownNotTakenForJumps) {
    for (const float speed : {1.0f, 32.0f}) {
        SCOPED_TRACE(speed);
        ManagerContext c;
        ProcedureManager& m = c.manager();
        auto* procedure = new DirectProcedure(8.5, 49.5);
        m.insertProcedure(procedure);
        c.sensor->reportsNewData = true;
        c.sensorManager->updatePrimarySensor(c.sensor);
        c.sensorManager->setPlaySpeed(speed);
        c.fly(8.5, 49.4, 300.0, 120.0, 0.0);
        c.sensorManager->update();
        ASSERT_TRUE(m.recalculate());
        m.update(false);
        const double step = 62.5 * speed;  // metres a second of the display's clock
        for (double north = step; north <= 0.1 * kMetresPerDegree + 4.0 * step; north += step) {
            c.fly(8.5, 49.4 + north / kMetresPerDegree, 300.0, 120.0, 0.0);
            c.sensorManager->update();
            m.update(false);
        }
        EXPECT_TRUE(procedure->isFinished());
    }
}

TEST(ProcedureManager, NoWarningWhenTheDestinationIsGoneOrNoAirport) {
    ManagerContext c;
    c.chart.addWaypoint(5, "WPT", 8.5, 49.5);
    for (std::int32_t index : {5, 77}) {
        auto* procedure = new DirectProcedure(8.5, 49.5);
        procedure->destinationType = kChartElement;
        procedure->destinationIndex = index;
        c.manager().insertProcedure(procedure);
        c.fly(8.4, 49.4, 10.0);
        c.manager().update(false);
    }
    EXPECT_TRUE(c.fakeScreen.messages.empty());
}

TEST(ProcedureManager, RecalculationChainsTheRoutesAndQueuesTheProfile) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    EXPECT_FALSE(m.recalculate());  // empty chain
    m.insertProcedure(direct(8.2, 49.1));
    m.insertProcedure(direct(8.4, 49.2));
    m.insertProcedure(direct(8.6, 49.0));
    // Flying the first: the others follow on from its end.
    m.selectProcedure(0);
    c.fly(8.0, 49.0, 1500.0);
    ASSERT_TRUE(m.recalculate());
    auto it = m.getProcedureList().begin();
    const Route first = (*it++)->route, second = (*it++)->route, third = (*it)->route;
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.front().longitude, 8.0, 1e-9);
    EXPECT_NEAR(second.front().longitude, first.back().longitude, 1e-9);
    EXPECT_NEAR(second.front().latitude, first.back().latitude, 1e-9);
    EXPECT_NEAR(third.front().longitude, second.back().longitude, 1e-9);
    ASSERT_EQ(c.queued.size(), 1u);
    const ProfileRequest& profile = *c.queued.front();
    EXPECT_EQ(profile.count, 2u);  // no screen: the fewest samples a profile can have
    EXPECT_NEAR(profile.positions.front().X, 8.0, 1e-6);
    EXPECT_NEAR(wrap180(profile.positions.back().X), 8.6, 1e-6);
    EXPECT_NEAR(profile.routeAltitude.front(), 1500.0f, 0.01f);
    // The second current (Next pressed): it is flown from where the aircraft is, the third from its end.
    m.nextProcedure();
    c.fly(8.1, 49.05, 1500.0);
    ASSERT_TRUE(m.recalculate());
    it = std::next(m.getProcedureList().begin());
    const Route now = (*it++)->route, after = (*it)->route;
    ASSERT_FALSE(now.empty());
    EXPECT_NEAR(now.front().longitude, 8.1, 1e-9);
    EXPECT_NEAR(now.front().latitude, 49.05, 1e-9);
    EXPECT_NEAR(after.front().longitude, now.back().longitude, 1e-9);
}

TEST(ProcedureManager, RecalculationWithoutPositionKeepsTheRoutes) {
    ManagerContext c;
    c.sensorManager->clearSensors();
    c.manager().insertProcedure(direct(8.2));
    EXPECT_FALSE(c.manager().recalculate());
    EXPECT_TRUE(c.manager().getCurrentProcedure()->route.empty());
    EXPECT_TRUE(c.queued.empty());  // no route: no profile
}

TEST(ProcedureManager, ProfileOfTwoNearPointsInterpolatesHalfway) {
    ManagerContext c(1023);
    EXPECT_EQ(c.manager().getSideViewPoints(), 512);
    auto* procedure = new DirectProcedure(8.0, 49.0);
    RoutePoint a, b;
    a.longitude = 8.0;
    a.latitude = 49.0;
    a.altitude = 100.0;
    b = a;
    b.latitude += 0.5 / kMetresPerDegree;
    b.altitude = 300.0;
    procedure->route = {a};
    c.manager().insertProcedure(procedure);
    EXPECT_EQ(c.manager().makeProfileRequest(), nullptr);  // one point
    procedure->route = {a, b};
    std::unique_ptr<ProfileRequest> profile(c.manager().makeProfileRequest());
    ASSERT_NE(profile, nullptr);
    EXPECT_NEAR(profile->routeLength, 0.5, 0.01);
    for (std::uint32_t j : {0u, 100u, 511u}) EXPECT_NEAR(profile->routeAltitude[j], 200.0f, 0.01f);
    const ManagerContext wide(1024);
    EXPECT_EQ(wide.procedureManager->getSideViewPoints(), 1024);
}

TEST(ProcedureManager, SideTexturesGetNewNamesFromACounter) {
    ManagerContext c(256);
    ProcedureManager& m = c.manager();
    ASSERT_NE(m.getSideTexture(), nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {  // within one second of the clock
        auto* profile = new ProfileRequest(&m, 256, 1.0, 1000.0);
        for (std::uint32_t k = 0; k < 256; ++k) profile->terrain[k] = static_cast<float>(k);
        profile->minTerrain = 0.0f;
        profile->maxTerrain = 255.0f;
        m.profileReady(profile);
        ASSERT_NE(m.getSideTexture(), nullptr);
        names.push_back(m.getSideTexture()->getName().getPath().c_str());
        EXPECT_EQ(m.getTerrainProfile(), profile);
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    // Only the newest texture stays with the driver.
    EXPECT_EQ(c.device->getVideoDriver()->findTexture(names[0].c_str()), nullptr);
}

TEST(ProcedureManager, HandOverGivesTheWorkerTheRouteAndTakesTheMeshBetweenTheBroadcasts) {
    ManagerContext c(800);  // the path box template comes from media/rect.b3d
    ProcedureManager& m = c.manager();
    m.insertProcedure(direct(8.1, 49.0));
    c.fly(8.0, 49.0, 1000.0);
    ASSERT_TRUE(m.recalculate());  // a forced hand-over with the new route
    // The worker thread builds within its next pass (one a second).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m.getPathWorker().isMeshReady() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(m.getPathWorker().isMeshReady());
    m.update(true);
    EXPECT_FALSE(m.getPathWorker().isMeshReady());
    EXPECT_DOUBLE_EQ(m.getPathMeshOrigin().X, 8.0);
    EXPECT_FLOAT_EQ(m.getPathMeshAltitude(), 1000.0f);
    EXPECT_GT(m.getPathMesh()->getMeshBuffer(0)->getVertexCount(), 0u);
}

// A holding inserted after a direct-to its fix is built from the direct's end, at the fix, far from the aircraft.
// Flown through the manager and its sensors, it guides on round its lap after the first crossing of the fix (it
// used to be joined on its inbound leg and finish there, showing no bearing and no distance for the lap).
TEST(ProcedureManager, HoldingAfterADirectToItsFixGuidesRoundTheLap) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    const double fixLon = 8.5, fixLat = 47.4, knots = 120.0, step = 1.0;
    const double metresPerStep = knots * 0.514444444 * step;
    m.insertProcedure(new DirectProcedure(fixLon, fixLat));
    auto* hold = new HoldingProcedure(&c, HoldingProcedure::kRightTurns, fixLon, fixLat, 300.0, 2.0);
    hold->speed = knots;
    hold->turnRate = 3.0;
    m.insertProcedure(hold);
    SpherePoint p = sphereDestination(fixLon, fixLat, 120.0, 12000.0);
    p.course = 300.0;
    c.fly(p.longitude, p.latitude, 900.0, knots, p.course);
    ASSERT_TRUE(m.recalculate());
    ASSERT_EQ(m.getCurrentProcedure(), hold);
    bool crossed = false;
    double guidedAfterCrossing = 0.0;  // seconds
    for (double t = 0.0; t < 1500.0 && !hold->isFinished(); t += step) {
        m.update(false);
        if (hold->isFinished()) break;
        crossed = crossed || sphereDistance(p.longitude, p.latitude, fixLon, fixLat) < 200.0;
        if (crossed) {
            // What the display shows: the guiding procedure's bearing, distance and time to go.
            ASSERT_EQ(m.getGuidingProcedure(), hold) << t;
            ASSERT_GE(hold->getCourse(), 0.0);
            ASSERT_GT(hold->getRemainingDistance(), 0.0);
            ASSERT_GE(hold->getTimeToGo(), hold->getRemainingDistance() > 0.1 ? 1 : 0) << t;
            guidedAfterCrossing += step;
        }
        const double turn = std::clamp(wrap180(hold->getCourse() - p.course), -3.0 * step, 3.0 * step);
        p = sphereDestination(p.longitude, p.latitude, wrap360(p.course + turn), metresPerStep);
        c.fly(p.longitude, p.latitude, 900.0, knots, p.course);
    }
    EXPECT_TRUE(crossed);
    EXPECT_TRUE(hold->isFinished());
    // The lap: two half turns at 3 deg/s and two legs of 2 NM.
    EXPECT_GT(guidedAfterCrossing * metresPerStep / step, 0.9 * (2.0 * 2.0 * 1852.0) + 2.0 * 60.0 * metresPerStep);
}

// Flies the aircraft for the manager's current procedure, second by second at 120 kt and at most 3 deg/s, until
// it is finished or the time is up; returns the closest approach to the point.
double flyCurrent(ManagerContext& c, SpherePoint& p, double seconds, const Vector2d& watch) {
    ProcedureManager& m = c.manager();
    double closest = 1e300;
    for (double t = 0.0; t < seconds && !m.getCurrentProcedure()->isFinished(); t += 1.0) {
        c.fly(p.longitude, p.latitude, 900.0, 120.0, p.course);
        m.update(false);
        const double course = m.getCurrentProcedure()->getCourse();
        const double turn = course >= 0.0 ? std::clamp(wrap180(course - p.course), -3.0, 3.0) : 0.0;
        const SpherePoint next = sphereDestination(p.longitude, p.latitude, wrap360(p.course + turn), 120.0 * 0.514444);
        const TrackOffset o = sphereTrackOffset(p.longitude, p.latitude, next.course, watch.X, watch.Y);
        closest = std::min(closest, o.alongTrack > 0.0 && o.alongTrack < 62.0
                                        ? std::fabs(o.crossTrack)
                                        : sphereDistance(p.longitude, p.latitude, watch.X, watch.Y));
        p = next;
    }
    return closest;
}

// A direct-to a fix, then a final approach whose FAF lies 11 km beyond it; Next is pressed short of the fix. From
// starts all round, the approach takes the aircraft over its FAF and ends at the threshold, never kilometres away.
TEST(ProcedureManager, ApproachSwitchedToInAChainEndsAtTheThreshold) {
    const double thrLon = 8.5, thrLat = 47.4;
    const SpherePoint faf = sphereDestination(thrLon, thrLat, 180.0, 3.0 * 1852.0);
    const SpherePoint fix = sphereDestination(faf.longitude, faf.latitude, 250.0, 11000.0);
    for (double bearing = 0.0; bearing < 360.0; bearing += 45.0) {
        for (const double heading : {0.0, 135.0, 270.0}) {
            SCOPED_TRACE(testing::Message() << "from " << bearing << " heading " << heading);
            ManagerContext c;
            ProcedureManager& m = c.manager();
            m.insertProcedure(new DirectProcedure(fix.longitude, fix.latitude));
            ApproachSelection s;
            s.otherSide = 1;
            FafDefinition f;
            f.finalLength = 3.0;
            f.altitude = 500.0;
            ApproachRunway runway;
            runway.thresholdLongitude = runway.airportLongitude = thrLon;
            runway.thresholdLatitude = runway.airportLatitude = thrLat;
            runway.thresholdKnown = true;
            runway.airportAccuracy = runway.runwayAccuracy = 3;
            auto* approach = new FinalApproach(IApproach::MessagePoster(), s, runway, f);
            m.insertProcedure(approach);
            for (auto& p : m.getProcedureList()) p->speed = 120.0;
            m.previousProcedure();
            SpherePoint p = sphereDestination(fix.longitude, fix.latitude, bearing, 6000.0);
            p.course = heading;
            c.fly(p.longitude, p.latitude, 900.0, 120.0, p.course);
            ASSERT_TRUE(m.recalculate());
            flyCurrent(c, p, 30.0, Vector2d(fix.longitude, fix.latitude));
            m.nextProcedure();
            c.fly(p.longitude, p.latitude, 900.0, 120.0, p.course);
            ASSERT_TRUE(m.recalculate());
            ASSERT_EQ(m.getCurrentProcedure(), approach);
            const double toFaf = flyCurrent(c, p, 3000.0, Vector2d(faf.longitude, faf.latitude));
            ASSERT_TRUE(approach->isFinished());
            EXPECT_LE(sphereDistance(p.longitude, p.latitude, thrLon, thrLat), IProcedure::kEndPassBound + 62.0);
            EXPECT_LE(toFaf, 150.0);
        }
    }
}

// A holding planned after a Direct-To that is finished, the aircraft since flown elsewhere: its route starts at
// the aircraft, not at the Direct-To's end.
TEST(ProcedureManager, ProcedureAfterAFinishedOneStartsAtTheAircraft) {
    ManagerContext c;
    ProcedureManager& m = c.manager();
    const Vector2d fix(8.5, 47.4);
    m.insertProcedure(new DirectProcedure(fix.X, fix.Y));
    SpherePoint p = sphereDestination(fix.X, fix.Y, 180.0, 3000.0);
    p.course = 0.0;
    c.fly(p.longitude, p.latitude, 900.0, 120.0, p.course);
    ASSERT_TRUE(m.recalculate());
    flyCurrent(c, p, 600.0, fix);
    ASSERT_TRUE(m.getCurrentProcedure()->isFinished());
    // On, then a holding 10 km away.
    p = sphereDestination(p.longitude, p.latitude, 90.0, 8000.0);
    auto* hold = new HoldingProcedure(&c, HoldingProcedure::kRightTurns, 8.6, 47.3, 300.0, 2.0);
    m.insertProcedure(hold);
    c.fly(p.longitude, p.latitude, 900.0, 120.0, 90.0);
    ASSERT_TRUE(m.recalculate());
    ASSERT_FALSE(hold->route.empty());
    EXPECT_LT(sphereDistance(hold->route.front().longitude, hold->route.front().latitude, p.longitude, p.latitude),
              1.0);
    // Back to the finished Direct-To: the holding after it still starts at the aircraft.
    m.previousProcedure();
    ASSERT_TRUE(m.recalculate());
    EXPECT_LT(sphereDistance(hold->route.front().longitude, hold->route.front().latitude, p.longitude, p.latitude),
              1.0);
}

TEST(ProcedureManager, ClearingTheChartContextsProceduresEmptiesTheChain) {
    ManagerContext c;
    c.manager().insertProcedure(direct(1));
    ChartContext& chartSide = c;
    chartSide.clearProcedures();
    EXPECT_TRUE(c.manager().getProcedureList().empty());
}

// A context whose current aircraft has the Vno.
class AircraftContext : public ManagerContext {
public:
    double getAircraftVno() override { return vno; }
    double vno = -1.0;
};

TEST(GeneralProcedureFactory, SettingsFromTheAircraftAndIntoTheProcedure) {
    AircraftContext c;
    HoldingProcedureFactory factory(&c);
    factory.resetGeneralSettings();
    EXPECT_EQ(factory.getGroundSpeed(), 120);  // Vno unknown
    c.vno = 95.0;
    factory.resetGeneralSettings();
    EXPECT_EQ(factory.getGroundSpeed(), 95);
    DirectProcedure procedure(8.0, 49.0);
    factory.applyGeneralSettings(procedure);
    EXPECT_DOUBLE_EQ(procedure.turnRate, 2.5);
    EXPECT_DOUBLE_EQ(procedure.speed, 95.0);
    EXPECT_NEAR(procedure.verticalTolerance, 50 * kFeet, 1e-12);
    EXPECT_EQ(procedure.verticalAlarmEnabled, 1);
    // The direct factory never shows the page: its procedures keep the constructor's values.
    DirectProcedureFactory direct(&c);
    EXPECT_EQ(direct.getGroundSpeed(), 120);
}

TEST(GeneralProcedureFactory, CurrentPositionLeavesThePresetWithoutRecords) {
    ManagerContext c;
    HoldingProcedureFactory factory(&c);
    c.fly(8.5, 49.5, 305.0);  // 1000.6 ft, truncated
    double latitude = 1.0, longitude = 2.0;
    std::int32_t feet = 3;
    factory.getCurrentPosition(latitude, longitude, feet);
    EXPECT_DOUBLE_EQ(latitude, 49.5);
    EXPECT_DOUBLE_EQ(longitude, 8.5);
    EXPECT_EQ(feet, 1000);
    c.sensorManager->clearSensors();
    latitude = 1.0, longitude = 2.0, feet = 3;
    factory.getCurrentPosition(latitude, longitude, feet);
    EXPECT_EQ(latitude, 1.0);
    EXPECT_EQ(longitude, 2.0);
    EXPECT_EQ(feet, 3);
}

// The chart's airspace for the route profile: its outline, class and the box of its vertices, which may cross
// the 180-degree meridian.
TEST(ChartAirspaceSource, OutlineClassAndBoundsAcrossTheDateLine) {
    ManagerContext context;
    auto* airspace = new AirspaceElement();
    airspace->airspaceClass = "D";
    airspace->vertices = {{179.9, 10.0}, {-179.9, 10.0}, {-179.9, 10.1}};
    context.chart.elements[5].reset(airspace);
    ChartAirspaceSource source(&context);
    AirspaceOutline outline;
    ASSERT_EQ(source.getAirspace(5, outline), IAirspaceSource::kAirspace);
    EXPECT_EQ(outline.airspaceClass, "D");
    EXPECT_EQ(outline.outline, airspace->vertices);
    EXPECT_EQ(outline.west, 179.9);
    EXPECT_EQ(outline.east, -179.9);
    EXPECT_EQ(outline.north, 10.1);
    EXPECT_EQ(outline.south, 10.0);
    EXPECT_EQ(source.getAirspace(6, outline), IAirspaceSource::kMissing);
}

}  // namespace
}  // namespace altivue

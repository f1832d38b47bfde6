// The 3D view's walk over the chart's elements while the aircraft climbs and flies on: every frame queues the
// label of each element in sight, entering ones included, at that frame's altitude, whatever the chart's
// element cache deleted in between; a frame looks up only the elements it did not see before.

#include "app/ScreenManager.h"
#include "core/Geo.h"
#include "maps/IChartElementRenderer.h"
#include "maps/Map3D.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/maps/CachingChart.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace altivue;

namespace {

// Queues each element's name as a label at the own altitude, as the navaids' renderers do, within sight.
class SightLabelRenderer : public IChartElementRenderer {
public:
    void render3D(IChartElement* element, Map3D* map, irr::s32) override {
        const Vector2d own = map->getPosition(), p = element->getPosition();
        const double distance = getDistance(own.X, own.Y, p.X, p.Y);
        if (!(distance < map->getSight())) return;
        map->addLabel(element->getDisplayName(false, false), 0, false, nullptr, true, nullptr, p.X, p.Y,
                      map->getAltitude(), map->getAltitude() + 1, distance);
    }
    bool isRender3DReusable() const override { return true; }
    void drawIcon(IChartElement*, const irr::core::recti&) override {}
    void draw2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    void drawLabel2D(IChartElement*, Map2D*, irr::s32, int, bool) override {}
    bool hitTest(Map2D*, IChartElement*, irr::s32, const irr::core::vector2di&) override { return false; }
    irr::s32 getLayerKey(IChartElement*) override { return 0; }
    irr::s32 getSelectionKey(IChartElement*) override { return 0; }
};

}  // namespace

TEST(Map3DWalk, EveryFrameOfAClimbLabelsTheElementsInSightAtItsAltitude) {
    test::AppFixture app;
    ASSERT_TRUE(app.context);
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *app.context->sensorManager,
        {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude});
    ASSERT_NE(sensor, nullptr);
    sensor->reportsNewData = true;
    auto& position = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
    auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude);
    position.longitude = 9.0;
    position.latitude = 48.0011;  // off the midpoints between elements: no two at the same distance
    altitude.altitude = 1000.0;

    // Elements every 445 m along the meridian, through the cells of several rows, and far ones.
    auto* chart = new test::CachingChart(1000);
    for (int k = 0; k < 100; ++k) chart->add(WAYPOINT, 9.0, 48.0 + 0.004 * k, "N" + std::to_string(k));
    for (int k = 0; k < 400; ++k) chart->add(WAYPOINT, 20.0 + 0.01 * k, 10.0, "FAR" + std::to_string(k));
    app.context->screenManager->chart.reset(chart);
    IChartElementRenderer*& slot = app.context->getChartElementRenderers()[WAYPOINT];
    IChartElementRenderer* saved = slot;
    SightLabelRenderer renderer;
    slot = &renderer;
    {
        Map3DSettings settings;
        settings.sight = 25000;
        Map3D map(app.context.get(), settings);
        for (int f = 0; f < 60; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            // The element cache emptied, and shrunk (low memory) after elements were read elsewhere.
            if (f == 20) chart->cache.clear();
            if (f == 40) {
                for (int k = 0; k < 400; ++k) chart->getElement(100 + k);
                chart->cache.setCapacity(300);
                chart->cache.shrinkToCapacity();
                chart->cache.setCapacity(1000);
            }
            std::set<std::string> expected;
            for (int k = 0; k < 100; ++k)
                if (getDistance(position.longitude, position.latitude, 9.0, 48.0 + 0.004 * k) < settings.sight)
                    expected.insert("N" + std::to_string(k));
            const std::uint64_t walks = map.getWalkCount();
            const long lookups = chart->lookups;
            app.context->sensorManager->update();
            irr::core::recti viewport(0, 0, 800, 600);
            app.device->getVideoDriver()->beginScene(true, true, irr::video::SColor(0xff000000));
            map.render(viewport);
            app.device->getVideoDriver()->endScene();

            EXPECT_EQ(map.getWalkCount(), walks + 1);
            std::set<std::string> shown;
            for (const auto& [key, label] : map.getLabels()) {
                shown.insert(label.text);
                EXPECT_EQ(label.labelAltitude, altitude.altitude) << label.text;
            }
            EXPECT_EQ(shown, expected);
            ASSERT_GT(expected.size(), 50u);
            // Only the elements entering the range are looked up, but all of them after the cache deleted any.
            if (f > 0 && f != 20 && f != 40)
                EXPECT_LE(chart->lookups - lookups, 4) << "frame " << f;
            else
                EXPECT_GE(chart->lookups - lookups, static_cast<long>(expected.size()));
            // Climbing, and flying north 111 m a frame: elements enter the range in the north, leave in the south.
            altitude.altitude += 0.1;
            position.latitude += 0.001;
        }
    }
    slot = saved;
    app.context->screenManager->chart.reset();
}

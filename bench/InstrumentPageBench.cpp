// Main-thread drawing time of the first-start configuration's instrument page (the six classic instruments
// with their neighbours) per frame at 1024 x 768, with the OpenGL driver (llvmpipe under Xvfb). Run it on a
// display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_InstrumentPageBench. With LP_NUM_THREADS=0 the
// software renderer rasterizes on the main thread too, so the CPU time is all the drawing work of a frame.
// The argument -1 draws the page; a panel index draws that panel alone (--benchmark_filter with its index,
// after adding it with ->Arg).
// DrawWholeMapPage times the main loop's work of a frame on a map page as the main loop draws it: the
// default page 1 (2D map under the row of single-value panels, warning lamp and battery), or page 0 (the 3D
// view beside the 2D map): the panels, the GUI with the menu's bar, the update progress, the overlay with a
// timed message and the page previews, each frame after the sensors' update. As a pilot sees it: the first
// start's choice of settings made ("Default Settings"), 2000 chart elements in the map's view on page 1,
// 50,000 with 200,000 around on page 0 (still, and climbing so that the 3D view walks its elements in every
// frame), loaded from the data folder as at a start, the map's first grid shown (and its margin refined, or
// timed while it is), and live readings of the own aircraft from one sensor in place of the configured ones
// (whose first update would ask for the attitude source); the set-up fails when the map flags the aircraft.
// Its counters per frame in ms (FrameTimes.h): p50, p95 and max of the display thread's CPU, shown_* of the
// wall time to the finished swap or the frame floor, process_* of the whole process's CPU; cache_misses the
// chart's element cache's misses per frame.

#include <benchmark/benchmark.h>

#include <irrlicht.h>
#include "bench/BenchDevice.h"
#include "bench/FrameTimes.h"
#include "ui/InputSystem.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "bench/BenchMap.h"
#include "charts/ExtendedChart.h"
#include "core/IniFile.h"
#include "instruments/Menu.h"
#include "maps/Map2D.h"
#include "platform/Platform.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "ui/IPanel.h"
#include "update/UpdateManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace altivue;

namespace {

constexpr int kInstrumentPage = 3;

void DrawInstrumentPage(benchmark::State& state) {
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    {
        auto context = std::make_unique<AppContext>(device);
        registerFactories(*context);
        loadConfiguration(*context, nullptr);
        ScreenManager& screen = *context->screenManager;
        while (static_cast<int>(screen.getCurrentPage()) != kInstrumentPage) screen.nextPage();
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        const int only = static_cast<int>(state.range(0));
        for (auto _ : state) {
            driver->beginScene(true, true, irr::video::SColor(0xff404858));
            if (only < 0)
                screen.drawPanels();
            else {
                irr::core::recti viewport = screen.getPanelViewport(only);
                screen.getPanel(only)->render(viewport);
            }
            driver->endScene();
        }
        state.SetLabel(only < 0 ? "page" : screen.getPanel(only)->getName());
    }
    closeBenchDevice(device, folder);
}
BENCHMARK(DrawInstrumentPage)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames a second of the element-free page last timed in this run, per page: the 50,000-element page's rate is
// reported against it (rate_ratio), both measured under the same load.
double elementFreeRate[2] = {0, 0};

void reportRateRatio(benchmark::State& state, int page, bool elementFree, double rate) {
    if (page < 0 || page > 1) return;
    state.counters["rate"] = rate;
    if (elementFree)
        elementFreeRate[page] = rate;
    else if (elementFreeRate[page] > 0)
        state.counters["rate_ratio"] = rate / elementFreeRate[page];
}

void DrawWholeMapPage(benchmark::State& state) {
    const int kMapPage = static_cast<int>(state.range(0));
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    // As the program shows them: no frame sooner than the frame floor after the last.
    bench::FrameTimes frames(InputSystem::kMinFrameMs);
    {
        auto context = std::make_unique<AppContext>(device);
        const std::string charts = context->getFullPath("ChartData/");
        std::error_code made;
        std::filesystem::create_directories(charts, made);
        std::string error;
        const bench::Rest rest = state.range(2) > state.range(1) ? bench::Rest::Around : bench::Rest::Far;
        if (!chartgen::writeChartSets(
                bench::pointChartList(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), rest), charts,
                error))
            std::fprintf(stderr, "%s\n", error.c_str());
        registerFactories(*context);
        loadConfiguration(*context, nullptr);
        ScreenManager& screen = *context->screenManager;
        // The first start's window of optimized settings, answered as a pilot does.
        if (screen.menu && screen.menu->isPresetChoicePending()) {
            irr::SEvent click{};
            click.EventType = irr::EET_GUI_EVENT;
            click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
            click.GUIEvent.Caller = screen.menu->getPresetButton(0);
            screen.menu->onEvent(click);
        }
        test::FakeSensor* own = bench::feedOwnState(*context, Map2D::kStartLongitude, Map2D::kStartLatitude);
        // Climbing, the 3D view's labels follow a new altitude each frame (a still aircraft keeps them).
        const double climbPerFrame = own && state.range(3) ? 0.1 : 0.0;
        while (static_cast<int>(screen.getCurrentPage()) != kMapPage) screen.nextPage();
        int key = 0;
        screen.setMessage(&key, "Warning: Simulation active", 3, -1);
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
        const auto frame = [&] {
            if (climbPerFrame > 0)
                test::recordOf<Altitude_Data>(*own, SensorDataType::Altitude).altitude += climbPerFrame;
            context->sensorManager->update();
            driver->beginScene(true, true, irr::video::SColor(0xff404858));
            screen.drawPanels();
            gui->drawAll();
            context->updateManager->drawProgress();
            screen.drawOverlay();
            screen.drawMenuPagePreviews();
            driver->endScene();
            device->run();
        };
        int mapPanel = -1;
        for (int i = 0; i < screen.getPanelCount(); ++i)
            if (screen.getPanelPage(i) == kMapPage && dynamic_cast<Map2D*>(screen.getPanel(i))) mapPanel = i;
        Map2D* map = mapPanel >= 0 ? static_cast<Map2D*>(screen.getPanel(mapPanel)) : nullptr;
        const auto collected = [&] {
            std::size_t count = 0;
            if (map)
                for (const auto& layer : map->getLayers()) count += layer.second.size();
            return count;
        };
        // Whether the map's own aircraft lies under the failure cross in a frame read back before its swap.
        const auto flagged = [&] {
            context->sensorManager->update();
            driver->beginScene(true, true, irr::video::SColor(0xff404858));
            screen.drawPanels();
            const std::vector<unsigned char> pixels = bench::readBackBuffer();
            driver->endScene();
            bench::writeCapture(driver, pixels, 1024, 768);
            const Vector2d own = map->getCentre();
            const irr::core::vector2di point =
                screen.getPanelViewport(mapPanel).UpperLeftCorner + map->geoToScreen(kMapView, own.X, own.Y);
            return bench::showsFailureCross(pixels, 1024, 768, point, std::max(3, map->getPlaneSize() / 4));
        };
        // The map's first pass over its elements done, and its first tile grid shown, its margin drawn in full:
        // a still page, not one still building its map.
        const bool elementFree = state.range(1) == 0;
        for (int i = 0; i < 20 || (i < 500 && !elementFree && !collected()); ++i) frame();
        // Timed while the margin is refined (4th argument 1): from the first complete grid on, its coarse tiles
        // still being redrawn in full.
        const bool duringRefine = state.range(4) != 0;
        for (int i = 0; i < 5000 && map && map->getUseRTT() &&
                        !(map->areTilesComplete() && (duringRefine || map->countCoarseTiles() == 0));
             ++i)
            frame();
        const char* missing = nullptr;
        if (screen.menu && screen.menu->isPresetChoicePending()) missing = "the window of optimized settings is open";
        if (!elementFree && !collected())
            missing = "no chart element in the map's view";
        else if (flagged())
            missing = "the map flags the own aircraft: its position or heading is not a live reading";
        if (missing) {
            state.SkipWithError(missing);
        } else {
            const std::size_t coarse = map ? map->countCoarseTiles() : 0;
            const auto* chart = dynamic_cast<const ExtendedChart*>(context->getChart());
            const std::int64_t missed = chart ? chart->getElementCache().getMisses() : 0;
            for (auto _ : state) frames.time(frame);
            // Elements read again from their files, per frame: what the chart's element cache could not keep.
            if (chart && state.iterations() > 0)
                state.counters["cache_misses"] = static_cast<double>(chart->getElementCache().getMisses() - missed) /
                                                 static_cast<double>(state.iterations());
            state.counters["coarse_tiles"] = static_cast<double>(coarse);
            if (flagged()) state.SkipWithError("the map flagged the own aircraft while timed");
            state.counters["collected"] = static_cast<double>(collected());
            state.counters["rss_mb"] = bench::residentMegabytes();
            reportRateRatio(state, kMapPage, elementFree, frames.shownRate());
        }
    }
    frames.report(state);
    closeBenchDevice(device, folder);
}
// Page 1 (the 2D map) with 2,000 elements in view; page 0 (the 3D view above the 2D map) without elements, its
// rate the measure of the runs that follow (rate_ratio), then with 50,000 in view and 200,000 around it,
// climbing 0.1 m a frame (1), then still (0), each once the margin is refined (0) and while it is (1).
BENCHMARK(DrawWholeMapPage)
    ->Args({1, 2000, 2000, 0, 0})
    ->Args({0, 0, 0, 1, 0})
    ->Args({0, 0, 0, 0, 0})
    ->Args({0, 50000, 250000, 1, 0})
    ->Args({0, 50000, 250000, 0, 0})
    ->Args({0, 50000, 250000, 1, 1})
    ->Args({0, 50000, 250000, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

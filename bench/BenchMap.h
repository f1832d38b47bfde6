// A 2D map for benchmarks: a chart set written by tools/chartgen from a list in its format into a temporary
// folder (removed again), an OpenGL device of 1024 x 768 (llvmpipe under Xvfb) and the program's context
// with its own renderers, fonts and textures, and the frame loop that times each frame while the view stays,
// pans, zooms or has its tiles rebuilt.
#pragma once

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "bench/Capture.h"
#include "bench/FrameTimes.h"
#include "charts/ExtendedChart.h"
#include "maps/Map2D.h"
#include "platform/Platform.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "tools/chartgen/PointLists.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace altivue::bench {

// The dense lists of tools/chartgen: elements in the default view around 9.1 E 48.52 N, the rest far from it
// or around it.
using chartgen::chartList;
using chartgen::pointChartList;
using chartgen::Rest;

// The own aircraft at (longitude, latitude), 1500 m, heading 30, climbing in a slight right bank; its sensor
// reports new data at every update, so that the displays show live readings, not the failure flags of stale
// ones. Returns the sensor (null when it cannot be routed).
inline test::FakeSensor* feedOwnState(AppContext& context, double longitude, double latitude) {
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *context.sensorManager, {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position,
                                 SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed});
    if (!sensor) return nullptr;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = longitude;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = latitude;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1500.0;
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 30.0;
    test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(-3.0, 10.0);
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 105.0;
    sensor->reportsNewData = true;
    return sensor;
}

// The drawn back buffer of a 1024 x 768 frame before its swap, bottom row first (RGBA).
inline std::vector<unsigned char> readBackBuffer() {
    std::vector<unsigned char> pixels(1024 * 768 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Whether the failure flag's red cross lies over `point` (pixel coordinates, top row 0) of a frame read back
// bottom row first (width x height, RGBA): most pixels on both diagonals within `reach` of it are flag red.
inline bool showsFailureCross(const std::vector<unsigned char>& pixels, int width, int height,
                              irr::core::vector2di point, int reach) {
    int red = 0, seen = 0;
    for (int d = -reach; d <= reach; ++d)
        for (int side : {1, -1}) {
            const int x = point.X + d, y = point.Y + side * d;
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const unsigned char* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            ++seen;
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
        }
    return seen > 0 && red * 2 > seen;
}

struct MapBench {
    explicit MapBench(const std::string& chartList) {
        char pattern[] = "/tmp/altivue-map2dbench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        keepFreedHeapMemory();  // as the program does at its start
        setApplicationSupportFolder(folder + "/support");
        setDocumentsFolder(folder + "/logs");
        for (const char* sub : {"/ChartData", "/customElements", "/data"}) ::mkdir((folder + sub).c_str(), 0770);
        if (FILE* f = std::fopen((folder + "/data/data.ini").c_str(), "w")) {
            std::fputs("Vendor = Bench\n", f);
            std::fclose(f);
        }
        std::string error;
        if (!chartgen::writeChartSets(chartList, folder + "/ChartData", error))
            std::fprintf(stderr, "%s\n", error.c_str());
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_OPENGL;
        parameters.WindowSize = irr::core::dimension2du(1024, 768);
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        context->screenManager->loadFonts("BPG_ArialBold", 0);  // the default configuration's font
        chartContext = std::make_unique<test::ChartTestContext>(folder);
        context->screenManager->chart = std::make_unique<ExtendedChart>(chartContext.get(), false, nullptr, 200000, 80);
        feedOwnState(*context, Map2D::kStartLongitude, Map2D::kStartLatitude);
    }
    virtual ~MapBench() {
        map.reset();
        if (context) context->screenManager->chart.reset();
        context.reset();
        chartContext.reset();
        if (device) {
            device->closeDevice();
            device->run();
            device->drop();
        }
        const std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }
    MapBench(const MapBench&) = delete;
    MapBench& operator=(const MapBench&) = delete;

    // A frame after the sensors' per-frame update, as in the main loop.
    void frame() {
        context->sensorManager->update();
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        driver->beginScene(true, true, irr::video::SColor(0xFF000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map->render(viewport);
        driver->endScene();
    }

    // What the view does between frames.
    enum class Motion {
        Still,    // nothing: with tiles, only the tiles are composed
        Rebuild,  // a redraw asked for again as soon as the tiles are complete
        Pan,      // 1 % of the view's width a frame, turning every 100 frames
        Drag,     // a finger's steady drag, 24 pixels every 30 ms of the frames as shown, turning after a view
        Zoom,  // a zoom step, in and out in turn, once the last one's grid is shown in full and 30 frames have passed
    };

    // The fraction of a frame's pixels brighter than the map's dark background, read from the drawn frame
    // before its swap; `flagged` tells whether the own aircraft is drawn under the failure cross.
    double drawnFraction(bool& flagged, const char* moment = nullptr) {
        context->sensorManager->update();
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        driver->beginScene(true, true, irr::video::SColor(0xFF000000));
        irr::core::recti viewport(0, 0, 1024, 768);
        map->render(viewport);
        const std::vector<unsigned char> pixels = readBackBuffer();
        driver->endScene();
        writeCapture(driver, pixels, 1024, 768, moment);
        const Vector2d own = map->getCentre();
        flagged = showsFailureCross(pixels, 1024, 768, map->geoToScreen(kMapView, own.X, own.Y),
                                    std::max(3, map->getPlaneSize() / 4));
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            if (std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) > kDrawnLevel) ++drawn;
        return static_cast<double>(drawn) / (1024 * 768);
    }

    // Times frames of a map with `settings` (no background, no element area limit below 10000) doing
    // `motion`; reports the per-frame figures (FrameTimes, shown with the program's frame floor), the 2D
    // renderer's draw calls, the frames from a rebuild's start (or a zoom) to its grid shown (grid_frames_*,
    // and grid_s_* in seconds; view_s_* until its tiles cover the view, the margin for pans aside; view_full_s_*
    // until the view's tiles, and full_s_* until all of them, drawn first with less detail, are in full, fulls of
    // them before the next), the frames that show a part of the view no tile covers (bands, and the largest such
    // part as a fraction of the view, band_max), the fraction of pixels drawn and the process's resident memory
    // (rss_mb). The set-up fails when the map is near-empty or the own aircraft is flagged; the run fails when the
    // aircraft is flagged after it or any frame showed an uncovered part of the view: the chart has data everywhere the
    // view goes.
    void run(benchmark::State& state, Map2DSettings settings, Motion motion = Motion::Still) {
        if (!device) {
            state.SkipWithError("no OpenGL device (no display)");
            return;
        }
        settings.maxElementDrawArea = 10000;
        settings.backgroundKind = kBackgroundNone;
        map = std::make_unique<Map2D>(context.get(), settings);
        frame();
        map->requestRedraw();
        const double start = clockMs(CLOCK_MONOTONIC);
        // Tiles complete (a map that draws directly has none to wait for).
        int firstGrid = 0;
        for (; firstGrid < 2000 && map->getUseRTT() && !(map->areTilesComplete() && !map->isRebuildRequested());
             ++firstGrid)
            frame();
        state.counters["first_grid_frames"] = firstGrid;
        state.counters["first_grid_s"] = (clockMs(CLOCK_MONOTONIC) - start) / 1e3;
        // Labels placed, and their images made (a few hundred a frame).
        for (int i = 0; i < 5 || (i < 100 && map->getLabelImages().getPendingCount() > 0); ++i) frame();
        // The frame shows what the program draws: elements and their labels, not an empty background.
        bool flagged = false;
        const double drawn = drawnFraction(flagged);
        state.counters["drawn"] = drawn;
        if (drawn < kMinDrawn) {
            state.SkipWithError("the map is near-empty: its elements are not drawn");
            return;
        }
        // The own aircraft drawn as in flight, from live readings.
        if (flagged) {
            state.SkipWithError("the own aircraft is flagged: its position or heading is not a live reading");
            return;
        }
        long frames = 0;
        map->takeSkippedDraws();
        Renderer2D* renderer = context->renderer2D.get();
        const irr::u32 drawCalls = renderer->getDrawCallCount();
        FrameTimes times(kFrameFloorMs);
        std::vector<double> gridFrames, gridSeconds, viewSeconds, viewFullSeconds, fullSeconds;
        double refinedFromMs = 0;  // the awaited grid's start while its tiles off the view have less detail
        bool viewFilled = false;   // the awaited grid's tiles cover the view
        bool viewInFull = false;   // the last grid's tiles in the view are in full
        double step = 0.01 * map->getSpans().X;
        bool zoomIn = true;
        // The rebuild or zoom whose grid is awaited: the rebuild count before it, its frame and its time.
        int awaitedAfter = -1;
        long awaitedFrame = 0;
        double awaitedMs = 0;
        long lastZoom = -30, bands = 0, largestBand = 0;
        double dragged = 0;  // pixels since the drag last turned
        for (auto _ : state) {
            switch (motion) {
                case Motion::Still:
                    break;
                case Motion::Rebuild:
                    if (awaitedAfter < 0 && map->areTilesComplete() && !map->isRebuildRequested()) {
                        refinedFromMs = 0;
                        awaitedAfter = map->getTileRebuildCount();
                        awaitedFrame = frames;
                        awaitedMs = clockMs(CLOCK_MONOTONIC);
                        map->requestRedraw();
                    }
                    break;
                case Motion::Pan:
                    if (frames % 100 == 0) step = -step;
                    map->setPanOffset(map->getPanOffset() + Vector2d(step, 0));
                    break;
                case Motion::Drag: {
                    const double pixels = kDragPixelsPerMs * times.lastShownMs();
                    if (dragged + pixels > 1024) {
                        dragged = 0;
                        step = -step;
                    }
                    dragged += pixels;
                    map->setPanOffset(map->getPanOffset() +
                                      Vector2d(step / std::abs(step) * pixels * map->getSpans().X / 1024, 0));
                    break;
                }
                case Motion::Zoom:
                    if (awaitedAfter < 0 && frames - lastZoom >= 30 && map->countCoarseTiles() == 0) {
                        refinedFromMs = 0;
                        awaitedAfter = map->getTileRebuildCount();
                        awaitedFrame = lastZoom = frames;
                        awaitedMs = clockMs(CLOCK_MONOTONIC);
                        if (zoomIn)
                            map->zoomIn();
                        else
                            map->zoomOut();
                        zoomIn = !zoomIn;
                    }
                    break;
            }
            times.time([this] { frame(); });
            ++frames;
            const long uncovered = map->countUncoveredPixels();
            bands += uncovered > 0;
            largestBand = std::max(largestBand, uncovered);
            if (awaitedAfter >= 0 && !viewFilled && map->getTileRebuildCount() > awaitedAfter &&
                map->countPixelsAwaitingTiles() == 0) {
                viewSeconds.push_back((clockMs(CLOCK_MONOTONIC) - awaitedMs) / 1e3);
                viewFilled = true;
            }
            if (awaitedAfter >= 0 && map->getTileRebuildCount() > awaitedAfter && map->areTilesComplete()) {
                viewFilled = false;
                gridFrames.push_back(static_cast<double>(frames - awaitedFrame));
                gridSeconds.push_back((clockMs(CLOCK_MONOTONIC) - awaitedMs) / 1e3);
                awaitedAfter = -1;
                refinedFromMs = awaitedMs;
                viewInFull = false;
                // The first zoom's grid as it first shows, and with the view in full, beside the last frame.
                if (motion == Motion::Zoom && gridSeconds.size() == 1 && !captureFile().empty()) {
                    drawnFraction(flagged, "zoomed");
                    // A fifth of the view east, into the margin (without labels yet), and back: no new grid.
                    const Vector2d pan = map->getPanOffset();
                    map->setPanOffset(pan + Vector2d(map->getSpans().X / 5, 0));
                    drawnFraction(flagged, "zoomed-east");
                    map->setPanOffset(pan);
                }
            }
            if (refinedFromMs > 0 && !viewInFull && map->areTilesComplete() && map->countCoarseTiles(true) == 0) {
                viewFullSeconds.push_back((clockMs(CLOCK_MONOTONIC) - refinedFromMs) / 1e3);
                viewInFull = true;
                if (motion == Motion::Zoom && viewFullSeconds.size() == 1 && !captureFile().empty())
                    drawnFraction(flagged, "view-in-full");
            }
            if (refinedFromMs > 0 && map->areTilesComplete() && map->countCoarseTiles() == 0) {
                fullSeconds.push_back((clockMs(CLOCK_MONOTONIC) - refinedFromMs) / 1e3);
                refinedFromMs = 0;
            }
        }
        // Still live at the end: the own aircraft not flagged.
        drawnFraction(flagged);
        if (flagged) {
            state.SkipWithError("the own aircraft was flagged while timed");
            return;
        }
        times.report(state);
        if (motion == Motion::Rebuild || motion == Motion::Zoom) {
            reportSeries(state, "grid_frames_", gridFrames);
            reportSeries(state, "grid_s_", gridSeconds);
            reportSeries(state, "view_s_", viewSeconds);
            reportSeries(state, "view_full_s_", viewFullSeconds);
            reportSeries(state, "full_s_", fullSeconds);
            state.counters["fulls"] = static_cast<double>(fullSeconds.size());
            state.counters["grids"] = static_cast<double>(gridFrames.size());
        }
        state.counters["bands"] = static_cast<double>(bands);
        state.counters["band_max"] = static_cast<double>(largestBand) / (1024.0 * 768.0);
        state.counters["rss_mb"] = residentMegabytes();
        state.counters["draws"] =
            frames ? static_cast<double>(renderer->getDrawCallCount() - drawCalls) / static_cast<double>(frames) : 0;
        state.counters["rebuilds"] = map->getTileRebuildCount();
        // Symbols and labels a frame left out of the tiles as hidden by later labels.
        state.counters["skipped"] =
            frames ? static_cast<double>(map->takeSkippedDraws()) / static_cast<double>(frames) : 0;
        state.counters["collected"] = 0;
        for (const auto& layer : map->getLayers())
            state.counters["collected"] += static_cast<double>(layer.second.size());
        if (bands > 0) {
            // A failed run's figures are not reported with it: they go to stderr.
            std::fprintf(stderr, "uncovered frames:");
            for (const auto& [name, counter] : state.counters)
                std::fprintf(stderr, " %s=%g", name.c_str(), counter.value);
            std::fprintf(stderr, "\n");
            state.SkipWithError((std::to_string(bands) +
                                 " frames showed a part of the view with elements but neither a tile nor their dots")
                                    .c_str());
        }
    }

    // The least fraction of drawn pixels of a map with its elements in view, and the level (0 to 255) that a
    // channel of a drawn pixel exceeds.
    static constexpr double kMinDrawn = 0.05;
    static constexpr unsigned char kDrawnLevel = 64;
    // The program draws a frame at most every 36 ms (InputSystem::kMinFrameMs): no frame shows sooner.
    static constexpr double kFrameFloorMs = InputSystem::kMinFrameMs;
    // A brisk drag of a finger: 24 pixels every 30 ms.
    static constexpr double kDragPixelsPerMs = 0.8;

    std::string folder;
    irr::IrrlichtDevice* device = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<test::ChartTestContext> chartContext;
    std::unique_ptr<Map2D> map;
};

}  // namespace altivue::bench

// A 2D map for benchmarks: a chart set written by tools/chartgen from a list in its format into a temporary
// folder (removed again), an OpenGL device of 1024 x 768 (llvmpipe under Xvfb) and the program's context
// with its own renderers, fonts and textures, and the frame loop that times each frame while the view stays,
// pans, zooms or has its tiles rebuilt.
#pragma once

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "bench/FrameTimes.h"
#include "charts/ExtendedChart.h"
#include "maps/Map2D.h"
#include "platform/Platform.h"
#include "tests/charts/ChartTestContext.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "ui/Renderer2D.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace altivue::bench {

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

    void frame() {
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
        Pan,      // 1 % of the view's width a frame, turning every 150 frames
        Zoom,     // a zoom step every 30th frame, in and out in turn
    };

    // Times frames of a map with `settings` (no background, no element area limit below 10000) doing
    // `motion`; reports the display thread's CPU per frame (FrameTimes) and the 2D renderer's draw calls.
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
        // Tiles complete (a map that draws directly has none to wait for).
        for (int i = 0; i < 200 && map->getUseRTT() && !(map->areTilesComplete() && !map->isRebuildRequested()); ++i)
            frame();
        // Labels placed, and their images made (a few hundred a frame).
        for (int i = 0; i < 5 || (i < 100 && map->getLabelImages().getPendingCount() > 0); ++i) frame();
        long frames = 0;
        Renderer2D* renderer = context->renderer2D.get();
        const irr::u32 drawCalls = renderer->getDrawCallCount();
        FrameTimes times;
        double step = 0.01 * map->getSpans().X;
        bool zoomIn = true;
        for (auto _ : state) {
            switch (motion) {
                case Motion::Still:
                    break;
                case Motion::Rebuild:
                    if (map->areTilesComplete() && !map->isRebuildRequested()) map->requestRedraw();
                    break;
                case Motion::Pan:
                    if (frames % 150 == 0) step = -step;
                    map->setPanOffset(map->getPanOffset() + Vector2d(step, 0));
                    break;
                case Motion::Zoom:
                    if (frames % 30 == 0) {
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
        }
        times.report(state);
        state.counters["draws"] =
            frames ? static_cast<double>(renderer->getDrawCallCount() - drawCalls) / static_cast<double>(frames) : 0;
        state.counters["rebuilds"] = map->getTileRebuildCount();
        state.counters["collected"] = 0;
        for (const auto& layer : map->getLayers())
            state.counters["collected"] += static_cast<double>(layer.second.size());
    }

    std::string folder;
    irr::IrrlichtDevice* device = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<test::ChartTestContext> chartContext;
    std::unique_ptr<Map2D> map;
};

}  // namespace altivue::bench

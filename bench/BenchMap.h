// A 2D map for benchmarks: a chart set written by tools/chartgen from a list in its format into a temporary
// folder (removed again), an OpenGL device of 1024 x 768 (llvmpipe under Xvfb) and the program's context,
// and the frame loop that times the map's whole element pass.
#pragma once

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "app/AppContext.h"
#include "app/ScreenManager.h"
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

    // Times frames of a map with `settings` (no background, no element area limit below 10000); with
    // render-to-texture the tiles are rebuilt every 10th frame.
    void run(benchmark::State& state, Map2DSettings settings) {
        if (!device) {
            state.SkipWithError("no OpenGL device (no display)");
            return;
        }
        settings.maxElementDrawArea = 10000;
        settings.backgroundKind = kBackgroundNone;
        map = std::make_unique<Map2D>(context.get(), settings);
        frame();
        map->requestRedraw();
        for (int i = 0; i < 20; ++i) frame();  // tiles complete, labels placed
        long frames = 0;
        Renderer2D* renderer = context->renderer2D.get();
        const irr::u32 drawCalls = renderer->getDrawCallCount();
        for (auto _ : state) {
            if (settings.useRTT && frames % 10 == 0) map->requestRedraw();
            frame();
            ++frames;
        }
        state.counters["draws"] =
            frames ? static_cast<double>(renderer->getDrawCallCount() - drawCalls) / static_cast<double>(frames) : 0;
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

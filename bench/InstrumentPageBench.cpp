// Main-thread drawing time of the first-start configuration's instrument page (the six classic instruments
// with their neighbours) per frame at 1024 x 768, with the OpenGL driver (llvmpipe under Xvfb). Run it on a
// display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_InstrumentPageBench. With LP_NUM_THREADS=0 the
// software renderer rasterizes on the main thread too, so the CPU time is all the drawing work of a frame.
// The argument -1 draws the page; a panel index draws that panel alone (--benchmark_filter with its index,
// after adding it with ->Arg).
// DrawWholeMapPage times the main loop's work of a frame on the default page 1 (2D map under the row of
// single-value panels, warning lamp and battery) as the main loop draws it: the panels, the GUI with the menu's
// bar, the update progress, the overlay with a timed message and the page previews (the sensors are not updated:
// their first update would ask the attitude source question). Its counters are
// the display thread's CPU time per frame in ms: p50, p95 and max.

#include <benchmark/benchmark.h>

#include <irrlicht.h>
#include "bench/BenchDevice.h"
#include "bench/FrameTimes.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "platform/Platform.h"
#include "ui/IPanel.h"
#include "update/UpdateManager.h"

#include <algorithm>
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

void DrawWholeMapPage(benchmark::State& state) {
    constexpr int kMapPage = 1;
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    irr::IrrlichtDevice* device = openBenchDevice(state, folder);
    if (!device) return;
    bench::FrameTimes frames;
    {
        auto context = std::make_unique<AppContext>(device);
        registerFactories(*context);
        loadConfiguration(*context, nullptr);
        ScreenManager& screen = *context->screenManager;
        while (static_cast<int>(screen.getCurrentPage()) != kMapPage) screen.nextPage();
        int key = 0;
        screen.setMessage(&key, "Warning: Simulation active", 3, -1);
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
        for (auto _ : state) {
            frames.time([&] {
                driver->beginScene(true, true, irr::video::SColor(0xff404858));
                screen.drawPanels();
                gui->drawAll();
                context->updateManager->drawProgress();
                screen.drawOverlay();
                screen.drawMenuPagePreviews();
                driver->endScene();
                device->run();
            });
        }
    }
    frames.report(state);
    closeBenchDevice(device, folder);
}
BENCHMARK(DrawWholeMapPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

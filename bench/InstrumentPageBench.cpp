// Main-thread drawing time of the first-start configuration's instrument page (the six classic instruments
// with their neighbours) per frame at 1024 x 768, with the OpenGL driver (llvmpipe under Xvfb). Run it on a
// display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_InstrumentPageBench

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "core/AppContext.h"
#include "core/Application.h"
#include "core/ScreenManager.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace altivue;

namespace {

constexpr int kInstrumentPage = 3;

void DrawInstrumentPage(benchmark::State& state)
{
    char folder[] = "/tmp/altivue-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setApplicationSupportFolder(std::string(folder) + "/support");
    setDocumentsFolder(std::string(folder) + "/logs");
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.WindowSize = irr::core::dimension2du(1024, 768);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    if (!device) {
        state.SkipWithError("no OpenGL device (no display)");
        return;
    }
    {
        auto context = std::make_unique<AppContext>(device);
        registerFactories(*context);
        loadConfiguration(*context, nullptr);
        ScreenManager& screen = *context->screenManager;
        while (static_cast<int>(screen.getCurrentPage()) != kInstrumentPage)
            screen.nextPage();
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        for (auto _ : state) {
            driver->beginScene(true, true, irr::video::SColor(0xff404858));
            screen.drawPanels();
            driver->endScene();
        }
    }
    device->closeDevice();
    device->run();
    device->drop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(DrawInstrumentPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

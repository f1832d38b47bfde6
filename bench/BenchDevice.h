// The OpenGL device of the whole-program benchmarks: 1024 x 768 (llvmpipe under Xvfb), with the program's data
// and log folders in a fresh temporary folder.
#pragma once

#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include "platform/Platform.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// A 1024x768 OpenGL device with the data and log folders in a fresh temporary folder (written to `folder`);
// null, with the benchmark marked skipped, when either cannot be had.
inline irr::IrrlichtDevice* openBenchDevice(benchmark::State& state, char (&folder)[26]) {
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return nullptr;
    }
    altivue::setApplicationSupportFolder(std::string(folder) + "/support");
    altivue::setDocumentsFolder(std::string(folder) + "/logs");
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.WindowSize = irr::core::dimension2du(1024, 768);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    if (!device) state.SkipWithError("no OpenGL device (no display)");
    return device;
}

inline void closeBenchDevice(irr::IrrlichtDevice* device, const char* folder) {
    device->closeDevice();
    device->run();
    device->drop();
    std::filesystem::remove_all(folder);
}

}  // namespace

// The whole program's context for the benchmarks, over a device of BenchDevice.h.
#pragma once

#include "app/AppContext.h"
#include "app/Application.h"
#include "core/IniFile.h"
#include "platform/Platform.h"

#include <memory>
#include <string>

namespace {

// The first-start configuration without its sensors (no data, no first-start questions) and with a preset.
inline std::unique_ptr<altivue::AppContext> makeStillApp(irr::IrrlichtDevice* device) {
    altivue::setAlwaysActive(true);
    auto context = std::make_unique<altivue::AppContext>(device);
    altivue::registerFactories(*context);
    const std::string path = context->getFullPath("data/config.ini");
    altivue::IniFile config(path);
    config.setValue("", "SensorCount", "0");
    config.setValue("", "optimized", "0");
    config.save(path);
    altivue::loadConfiguration(*context, nullptr);
    return context;
}

}  // namespace

#pragma once
// A whole application context on the null driver, over fresh data and logs folders, for the tests of
// start-up, the main loop and shutdown.

#include "core/AppContext.h"
#include "platform/Platform.h"
#include "platform/PlatformDevice.h"
#include "TestFiles.h"

#include <irrlicht.h>

#include <memory>
#include <string>

namespace altivue::test {

// Points the platform's data and logs folders at a fresh temporary folder for one scope.
class ScopedDataFolders {
public:
    ScopedDataFolders()
    {
        setApplicationSupportFolder(root.path() + "/support");
        setDocumentsFolder(root.path() + "/logs");
    }
    ~ScopedDataFolders()
    {
        setApplicationSupportFolder("");
        setDocumentsFolder("");
    }
    std::string home() const { return root.path() + "/support/com.TarvekAero.Altivue/"; }
    std::string logs() const { return root.path() + "/logs/"; }

    testing_files::TempFolder root;
};

// The engine's null device as the program sees it (PlatformDevice), without a frame limit until a test
// sets one.
inline PlatformDevice* createNullDevice(irr::u32 width = 800, irr::u32 height = 600)
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.WindowSize = irr::core::dimension2du(width, height);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* engine = irr::createDeviceEx(parameters);
    auto* device = new PlatformDevice(engine, -1, "", nullptr);
    engine->drop();
    return device;
}

// Folders, device and context, deleted in the reverse order.
struct AppFixture {
    explicit AppFixture(irr::u32 width = 800, irr::u32 height = 600)
        : device(createNullDevice(width, height)), context(std::make_unique<AppContext>(device))
    {
    }
    ~AppFixture()
    {
        context.reset();
        device->drop();
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    ScopedDataFolders folders;
    PlatformDevice* device;
    std::unique_ptr<AppContext> context;
};

}  // namespace altivue::test

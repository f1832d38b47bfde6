#pragma once
// A whole application context on the null driver, over fresh data and logs folders, for the tests of
// start-up, the main loop and shutdown.

#include "app/AppContext.h"
#include "platform/Platform.h"
#include "platform/PlatformDevice.h"
#include "tests/support/TestFiles.h"

#include <irrlicht.h>

#include <memory>
#include <string>
#include <utility>

namespace altivue::test {

// Points the platform's data and logs folders at a fresh temporary folder for one scope.
class ScopedDataFolders {
public:
    ScopedDataFolders() {
        setApplicationSupportFolder(root.path() + "/support");
        setDocumentsFolder(root.path() + "/logs");
    }
    ~ScopedDataFolders() {
        setApplicationSupportFolder("");
        setDocumentsFolder("");
    }
    std::string home() const { return root.path() + "/support/com.TarvekAero.Altivue/"; }
    std::string logs() const { return root.path() + "/logs/"; }

    testing_files::TempFolder root;
};

// The engine's device wrapped as the program sees it: a PlatformDevice, or a test's own kind of it, made
// with the arguments that follow the engine. Null when the driver cannot be created (no display for OpenGL).
template <typename Device = PlatformDevice, typename... Args>
Device* createTestDevice(irr::video::E_DRIVER_TYPE driver, irr::u32 width, irr::u32 height, Args&&... args) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = driver;
    parameters.WindowSize = irr::core::dimension2du(width, height);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* engine = irr::createDeviceEx(parameters);
    if (!engine) return nullptr;
    auto* device = new Device(engine, std::forward<Args>(args)...);
    engine->drop();
    return device;
}

// A PlatformDevice without a frame limit until a test sets one.
inline PlatformDevice* createPlatformDevice(irr::video::E_DRIVER_TYPE driver, irr::u32 width, irr::u32 height) {
    return createTestDevice(driver, width, height, -1, "", nullptr);
}

inline PlatformDevice* createNullDevice(irr::u32 width = 800, irr::u32 height = 600) {
    return createPlatformDevice(irr::video::EDT_NULL, width, height);
}

// The first element of the tree, depth first, whose text is text; with shownOnly, hidden subtrees are skipped.
inline irr::gui::IGUIElement* findByText(irr::gui::IGUIElement* element, const wchar_t* text, bool shownOnly = false) {
    if (shownOnly && !element->isVisible()) return nullptr;
    if (element->getText() && std::wstring(element->getText()) == text) return element;
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (irr::gui::IGUIElement* found = findByText(child, text, shownOnly)) return found;
    return nullptr;
}

// Folders, device and context, deleted in the reverse order. With a driver that cannot be created, device
// and context stay null.
struct AppFixture {
    explicit AppFixture(irr::u32 width = 800, irr::u32 height = 600,
                        irr::video::E_DRIVER_TYPE driver = irr::video::EDT_NULL)
        : AppFixture(createPlatformDevice(driver, width, height)) {}
    // Takes over the reference of a device the test made itself; a null device leaves the context null.
    explicit AppFixture(PlatformDevice* device_)
        : device(device_), context(device_ ? std::make_unique<AppContext>(device_) : nullptr) {}
    ~AppFixture() {
        context.reset();
        if (device) device->drop();
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    ScopedDataFolders folders;
    PlatformDevice* device;
    std::unique_ptr<AppContext> context;
};

}  // namespace altivue::test

// Help pages and other hypertext from files: the markup parser, then layout and drawing of the tree at a few
// widths and font sizes on the null driver, with a drag that scrolls it.
#include <irrlicht.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "ui/FontSet.h"
#include "ui/HyperTextDocument.h"
#include "ui/TextStyle.h"

using namespace altivue;

namespace {

struct Display {
    Display() {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.WindowSize = irr::core::dimension2du(640, 480);
        params.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(params);
        if (!device) std::abort();
        // The engine's own font under three sizes' names: layout takes the sizes' heights as they are.
        irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
        fonts = std::make_unique<FontSet>(gui, 0);
        const irr::s32 heights[] = {8, 16, 40};
        for (int i = 0; i < 3; ++i) {
            const std::string name = "fuzzfont" + std::to_string(i);
            gui->addFont(name.c_str(), gui->getBuiltInFont());
            fonts->addSize(name, heights[i] / 2, heights[i]);
        }
        fonts->setSkinFont(1);
    }
    irr::IrrlichtDevice* device = nullptr;
    std::unique_ptr<FontSet> fonts;
};

irr::SEvent::SMouseInput mouse(irr::EMOUSE_INPUT_EVENT kind, irr::s32 x, irr::s32 y, bool down) {
    irr::SEvent::SMouseInput input{};
    input.Event = kind;
    input.X = x;
    input.Y = y;
    input.ButtonStates = down ? irr::EMBSM_LEFT : 0;
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Display display;
    if (size > 1 << 16) return 0;
    // Links and figures name files below a folder that does not exist: nothing outside the input is read.
    HyperTextDocument document(display.device, reinterpret_cast<const char*>(data), static_cast<irr::s32>(size),
                               std::string("/nonexistent-altivue-fuzz/"));
    TextStyle style;
    style.fontSet = display.fonts.get();
    const irr::core::recti areas[] = {{0, 0, 640, 480}, {10, 10, 90, 400}, {0, 0, 1, 1}, {5, 5, 5, 5}};
    for (const irr::core::recti& area : areas) {
        document.draw(style, area);
        document.setFontOffset(document.getFontOffset() + 1);
    }
    // A press, a drag across the page and a release.
    document.onMouseEvent(mouse(irr::EMIE_LMOUSE_PRESSED_DOWN, 320, 240, true));
    document.draw(style, areas[0]);
    document.onMouseEvent(mouse(irr::EMIE_MOUSE_MOVED, 320, 10, true));
    document.draw(style, areas[0]);
    document.onMouseEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 320, 10, false));
    document.draw(style, areas[0]);
    fuzz::require(document.getScrollPosition() >= 0.0f, "scroll position");
    return 0;
}

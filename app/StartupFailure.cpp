/*
 * Draws the failure text frame after frame; run() comes first in the condition so that the engine
 * delivers input before dismissed() is asked, and a pause limits the frame rate.
 */
#include "app/StartupFailure.h"

#include "app/Application.h"
#include "core/Clock.h"
#include "core/Text.h"
#include "ui/InputSystem.h"

namespace altivue {

void showStartupFailure(irr::IrrlichtDevice* device, const std::string& reason,
                        const std::function<bool()>& dismissed) {
    const std::wstring text = toWide("Altivue cannot start:\n" + reason + "\n\nClick or press a key to close.");
    while (device->run() && !dismissed()) {
        drawMessageFrame(device, text);
        sleepMs(InputSystem::kMinFrameMs);
    }
}

}  // namespace altivue

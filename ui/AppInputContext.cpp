// The input objects built on the application context: what the program creates through the AppContext.
// Kept apart from the classes themselves so that their tests need no application.

#include "core/AppContext.h"
#include "core/Application.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"
#include "ui/InputContext.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"
#include "ui/WaitIndicator.h"

namespace altivue {

InputContext makeInputContext(AppContext* context) {
    InputContext input;
    input.device = context->device;
    input.eventReceiver = context->eventReceiver.get();
    input.renderer = context->renderer2D.get();
    input.fullPath = [context](const std::string& path) { return context->getFullPath(path); };
    input.screenFont = [context] { return getScreenFont(context); };
    input.messageScreen = [device = context->device](const wchar_t* text) { showMessageScreen(device, text); };
    return input;
}

InputSystem::InputSystem(AppContext* context) : InputSystem(makeInputContext(context)) {}

WaitIndicator::WaitIndicator(AppContext* context) : WaitIndicator(makeInputContext(context)) {}

}  // namespace altivue

// The input objects built on the UI context: what the program creates through its context.
// Kept apart from the classes themselves so that their tests need no application.

#include "ui/EventReceiver.h"
#include "ui/FontSet.h"
#include "ui/InputContext.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"
#include "ui/UiContext.h"
#include "ui/WaitIndicator.h"

namespace altivue {

InputContext makeInputContext(UiContext* context) {
    InputContext input;
    input.device = context->device;
    input.eventReceiver = context->eventReceiver.get();
    input.renderer = context->renderer2D.get();
    input.fullPath = [context](const std::string& path) { return context->getFullPath(path); };
    input.screenFont = [context] { return getScreenFont(context); };
    input.messageScreen = [context](const wchar_t* text) { context->showMessageScreen(text); };
    return input;
}

InputSystem::InputSystem(UiContext* context) : InputSystem(makeInputContext(context)) {}

WaitIndicator::WaitIndicator(UiContext* context) : WaitIndicator(makeInputContext(context)) {}

}  // namespace altivue

/*
 * Creates and destroys UiContext where its members' types are complete.
 */
#include "ui/UiContext.h"

#include "core/Logger.h"
#include "ui/EventReceiver.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"

namespace altivue {

UiContext::UiContext() = default;
UiContext::~UiContext() = default;

}  // namespace altivue

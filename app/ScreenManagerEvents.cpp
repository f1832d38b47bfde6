// The screen's event dispatch: the message box, the overlays, the windows, the menu and the panels in turn.

#include "app/ScreenManager.h"

#include "platform/Platform.h"

#include "app/AppContext.h"
#include "core/Clock.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/Menu.h"
#include "ui/CHyperTextElement.h"
#include "ui/EventReceiver.h"
#include "ui/IPanel.h"

namespace altivue {

namespace {

// The members of SEvent share a union, so the event type is tested before GUIEvent is read.
bool isButtonClick(const irr::SEvent& event, const irr::gui::IGUIElement* caller) {
    return event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED &&
           event.GUIEvent.Caller == caller;
}

irr::core::position2di mousePoint(const irr::SEvent& event) {
    return irr::core::position2di(event.MouseInput.X, event.MouseInput.Y);
}

// The innermost visible hypertext view under the point, else null.
CHyperTextElement* hyperTextAt(irr::gui::IGUIElement* element, const irr::core::position2di& point) {
    if (!element->isVisible()) return nullptr;
    // Irrlicht's list ends in a null iterator, so stepping back from the first child also arrives
    // at end() and stops the loop.
    const auto& children = element->getChildren();
    // Later children are drawn over earlier ones.
    for (auto it = children.getLast(); it != children.end(); --it)
        if (CHyperTextElement* found = hyperTextAt(*it, point)) return found;
    // Children have had their chance by now, so the innermost view wins. The clipping rectangle
    // leaves out any part of the view cut off by its parents.
    auto* view = dynamic_cast<CHyperTextElement*>(element);
    return view && view->getAbsoluteClippingRect().isPointInside(point) ? view : nullptr;
}

}  // namespace

void ScreenManager::handleEvent(const irr::SEvent& event) {
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT && event.MouseInput.Event == irr::EMIE_MOUSE_WHEEL) {
        if (CHyperTextElement* view = hyperTextAt(gui_->getRootGUIElement(), mousePoint(event))) {
            view->scrollByWheel(event.MouseInput.Wheel);
            return;
        }
    }
    if (dispatchToMessageBox(event)) return;
    if (dispatchToOverlay(event)) return;
    // The click is not consumed here: it goes on to the menu and the panels. Hiding the window
    // first makes the visibility test below fail.
    if (isButtonClick(event, helpOk_)) {
        helpWindow_->setVisible(false);
        if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setBackTarget(savedBackTarget_);
    }
    // Puts a visible help window back over the whole screen at each event that gets this far, so
    // it can't stay moved or resized.
    if (isHelpWindowVisible())
        helpWindow_->setRelativePosition(irr::core::recti(0, 0, screenWidth_ - 1, screenHeight_ - 1));
    // The return values are opposite: the dispatch helpers return true for a consumed event, while
    // onEvent of the menu and the panels returns false.
    if (menu && !menu->onEvent(event)) return;
    const bool pointer = event.EventType == irr::EET_MOUSE_INPUT_EVENT;
    if (setupActive_) {
        // The engine here has no touch events: touches arrive as mouse events.
        if (pointer) return;
    } else if (pointer && hitsGui(event)) {
        return;
    }
    if (detailsPanel_ && !detailsPanel_->isClosed()) return;
    // The loop holds iterators into panels_, so a panel's handler must not add or remove panels. A
    // handler that needs a new display calls requestRebuild, which only sets a flag.
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
        if (it->page == currentPage_ && !it->panel->onEvent(event)) return;
}

bool ScreenManager::dispatchToMessageBox(const irr::SEvent& event) {
    if (!box_.shown || event.EventType != irr::EET_MOUSE_INPUT_EVENT) return false;
    switch (event.MouseInput.Event) {
        // The press is only noted and passed on. Later mouse events, up to the release, are
        // consumed if it began inside the box.
        case irr::EMIE_LMOUSE_PRESSED_DOWN:
            box_.pressInside = box_.boxRect.isPointInside(mousePoint(event));
            return false;
        case irr::EMIE_LMOUSE_LEFT_UP:
            // Only the start of the press counts: a release outside the box still dismisses it,
            // and a release on the box after a press elsewhere does not.
            if (!box_.pressInside) return false;
            // A tap on the box dismisses it with every message.
            hideMessageBox();
            // A moved-from map has no guaranteed content, so messages_ is cleared explicitly.
            dismissed_ = std::move(messages_);
            messages_.clear();
            for (auto& entry : dismissed_) entry.second.start = static_cast<irr::u32>(getMilliseconds());
            return true;
        default:
            return box_.pressInside;
    }
}

bool ScreenManager::dispatchToOverlay(const irr::SEvent& event) {
    if (event.EventType != irr::EET_MOUSE_INPUT_EVENT) return false;
    const irr::core::position2di point = mousePoint(event);
    const bool inside = (counts(attitudeOverlay_.get(), attitude_) && currentRect(attitude_).isPointInside(point)) ||
                        (counts(compassOverlay_.get(), compass_) && currentRect(compass_).isPointInside(point));
    // Leaving the instruments cancels the press, so dragging out and back before the release
    // toggles nothing.
    if (!inside) {
        overlayPressed_ = false;
        return false;
    }
    if (event.MouseInput.Event == irr::EMIE_LMOUSE_PRESSED_DOWN) {
        overlayPressed_ = true;
        return false;
    }
    if (event.MouseInput.Event == irr::EMIE_LMOUSE_LEFT_UP && overlayPressed_) {
        // One flag serves both instruments, so a tap on either changes the size of both.
        overlayMinimised_ = !overlayMinimised_;
        overlayPressed_ = false;
        return true;
    }
    return false;
}

bool ScreenManager::hitsGui(const irr::SEvent& event) {
    const irr::core::position2di point = mousePoint(event);
    // The tree is searched only when the point changes. A release at the same point as its press
    // therefore gets the same answer, even if the press closed the element.
    if (point != lastHitPoint_) {
        lastHitPoint_ = point;
        lastHitResult_ = false;
        // Starts at the root's children because the root itself spans the screen and would match
        // every point.
        for (irr::gui::IGUIElement* child : gui_->getRootGUIElement()->getChildren())
            if (isGuiHit(child, point)) {
                lastHitResult_ = true;
                break;
            }
    }
    return lastHitResult_;
}

bool ScreenManager::isGuiHit(irr::gui::IGUIElement* element, const irr::core::position2di& point) const {
    if (!element->isVisible()) return false;
    // Children are searched even when the point is outside their parent, since they may extend
    // beyond it. A hidden element rules out its whole subtree.
    if (element->getAbsolutePosition().isPointInside(point)) return true;
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (isGuiHit(child, point)) return true;
    return false;
}

}  // namespace altivue

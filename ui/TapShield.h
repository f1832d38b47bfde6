#pragma once
// A screen-sized element that holds a non-modal dialog. While one of its children is shown it takes every
// tap that misses them, so nothing drawn beneath the dialog (the menu's bar, the panels) is reached; with
// its children hidden it is hidden too. GUI events of the children pass on to the receiver as before.

#include <irrlicht.h>

namespace altivue {

class TapShield : public irr::gui::IGUIElement {
public:
    // Added to the environment's root, covering it.
    explicit TapShield(irr::gui::IGUIEnvironment* environment);

    bool isVisible() const override;
    bool OnEvent(const irr::SEvent& event) override;
};

}  // namespace altivue

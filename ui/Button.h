#pragma once
// Stand-in until the program's own button lands: the engine's button, made through the same call.

#include <irrlicht.h>

namespace altivue {

// Makes one of the program's buttons, with the arguments of IGUIEnvironment::addButton.
inline irr::gui::IGUIButton* addButton(irr::gui::IGUIEnvironment* environment, const irr::core::recti& rectangle,
                                       irr::gui::IGUIElement* parent = nullptr, irr::s32 id = -1,
                                       const wchar_t* text = nullptr, const wchar_t* tooltiptext = nullptr) {
    return environment->addButton(rectangle, parent, id, text, tooltiptext);
}

}  // namespace altivue

#pragma once
// Stand-in until the program's own combo box lands: the engine's combo box, made through the same call.

#include <irrlicht.h>

namespace altivue {

// Makes one of the program's combo boxes, with the arguments of IGUIEnvironment::addComboBox.
inline irr::gui::IGUIComboBox* addComboBox(irr::gui::IGUIEnvironment* environment, const irr::core::recti& rectangle,
                                           irr::gui::IGUIElement* parent = nullptr, irr::s32 id = -1) {
    return environment->addComboBox(rectangle, parent, id);
}

}  // namespace altivue

#pragma once
// Stand-in until the dialog layouts land: builds no element, so every name is unknown.

#include <irrlicht.h>

#include <string>

namespace altivue {

class IniFile;

class DialogLayout {
public:
    DialogLayout(irr::gui::IGUIEnvironment*, IniFile&, const irr::core::recti&, irr::gui::IGUIElement*, irr::s32) {}
    DialogLayout(const DialogLayout&) = delete;
    DialogLayout& operator=(const DialogLayout&) = delete;

    irr::gui::IGUIElement* getElement(const std::string&) const { return nullptr; }
};

}  // namespace altivue

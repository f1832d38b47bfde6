#include "ui/FontSet.h"

namespace altivue {

void FontSet::addSize(const std::string& path, irr::s32 charWidth, irr::s32 height) {
    paths.push_back(path);
    sizes.emplace_back(charWidth, height);
}

irr::gui::IGUIFont* FontSet::getFont(irr::s32 index) {
    if (index == currentIndex) return environment->getSkin()->getFont(irr::gui::EGDF_DEFAULT);
    if (index < 0 || index >= getSizeCount()) return nullptr;
    return environment->getFont(paths[index].c_str());
}

}  // namespace altivue

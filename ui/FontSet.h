#pragma once
// Stand-in until the font sets land: only what the hypertext renderer and its tests call.

#include <irrlicht.h>

#include <string>
#include <utility>
#include <vector>

namespace altivue {

class FontSet {
public:
    explicit FontSet(irr::gui::IGUIEnvironment* environment) : environment(environment) {}

    void addSize(const std::string& path, irr::s32 charWidth, irr::s32 height);
    irr::s32 getSizeCount() const { return static_cast<irr::s32>(paths.size()); }
    irr::gui::IGUIFont* getFont(irr::s32 index);
    irr::s32 getCurrentIndex() const { return currentIndex; }

private:
    std::vector<std::string> paths;
    std::vector<std::pair<irr::s32, irr::s32>> sizes;
    irr::s32 currentIndex = -1;
    irr::gui::IGUIEnvironment* environment;
};

}  // namespace altivue

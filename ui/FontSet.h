#pragma once
// Stand-in for the font sets: only the screen font that the input methods preview their text with.

#include <irrlicht.h>

namespace altivue {

class AppContext;

// The font of the screen manager's regular font set whose size fits one character into 0.075 of the
// screen width and height.
irr::gui::IGUIFont* getScreenFont(AppContext* context);

}  // namespace altivue

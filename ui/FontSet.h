#pragma once
// The sizes of one typeface, from media/font/fonts.ini. Loading bitmap fonts is not part of the program
// yet: every set is empty, as for a typeface that fonts.ini does not name, so no font is ever set.

#include <irrlicht.h>

#include <string>

namespace altivue {

class AppContext;
class DataLocation;

class FontSet {
public:
    irr::s32 getSizeCount() const { return 0; }
    // The largest size of which count characters fit maxWidth and one line maxHeight; 0 without sizes.
    irr::s32 pickSize(irr::s32 count, irr::s32 maxWidth, irr::s32 maxHeight) const;
    // The size's font, or null.
    irr::gui::IGUIFont* getFont(irr::s32 index);
    // Makes a size the skin's default font; nothing for an empty set or a negative index.
    void setSkinFont(irr::s32 index);
    irr::s32 getCurrentIndex() const { return -1; }
};

// A new set for the typeface (the caller owns it); never null.
FontSet* loadFontSet(DataLocation* dataLocation, const std::string& typeface);
// The typeface's bold set, or null when it names none.
FontSet* loadBoldFontSet(DataLocation* dataLocation, const std::string& typeface);

// The font of the screen manager's regular font set whose size fits one character into 0.075 of the
// screen width and height.
irr::gui::IGUIFont* getScreenFont(AppContext* context);

}  // namespace altivue

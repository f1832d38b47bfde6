#include "ui/FontSet.h"

#include "core/AppContext.h"
#include "core/ScreenManager.h"

namespace altivue {

irr::s32 FontSet::pickSize(irr::s32, irr::s32, irr::s32) const
{
    return 0;
}

irr::gui::IGUIFont* FontSet::getFont(irr::s32)
{
    return nullptr;
}

void FontSet::setSkinFont(irr::s32) {}

FontSet* loadFontSet(DataLocation*, const std::string&)
{
    return new FontSet();
}

FontSet* loadBoldFontSet(DataLocation*, const std::string&)
{
    return nullptr;
}

irr::gui::IGUIFont* getScreenFont(AppContext* context)
{
    FontSet* fonts = context->screenManager ? context->screenManager->getFontSet(false) : nullptr;
    if (!fonts)
        return nullptr;
    const irr::core::dimension2du screen = context->device->getVideoDriver()->getScreenSize();
    return fonts->getFont(fonts->pickSize(1, static_cast<irr::s32>(0.075 * screen.Width),
                                          static_cast<irr::s32>(0.075 * screen.Height)));
}

}  // namespace altivue

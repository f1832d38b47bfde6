#pragma once
// The factory of one panel kind. The screen manager owns the registered factories; the position of a
// factory in registration order is the FactoryIndex that panel sections of data/config.ini store.

#include <irrlicht.h>

#include <string>

namespace altivue {

class IniFile;
class IPanel;

class IPanelFactory {
public:
    // Reads the panel's keys of the section into the factory.
    virtual void load(IniFile& ini, const std::string& section) = 0;
    // Runs the factory's settings dialog (or writes its default keys) into the section; true when accepted.
    virtual bool configure(IniFile& ini, const std::string& section) = 0;
    // A new panel built from the settings last loaded, its factory member set to this factory; the caller
    // owns it.
    virtual IPanel* createPanel() = 0;
    // The FactoryName.
    virtual std::string getName() = 0;
    // Draws the kind's preview image scaled into the rectangle.
    virtual void drawPreview(const irr::core::recti& rect) = 0;
    virtual ~IPanelFactory() = default;
};

}  // namespace altivue

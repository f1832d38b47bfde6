#pragma once
// A panel factory that carries only its name: for panel kinds that the program cannot draw yet. Its panels
// are stand-ins (NamedPanel) that show the kind's name in a plain frame, so that pages, viewports and the
// panel order of a configuration can be seen and edited. It has no settings of its own.

#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"

#include <string>
#include <utility>

namespace altivue {

class UiContext;

// The stand-in panel of a kind not built yet: a dark face with an outline, the kind's name in its upper left
// corner. It takes no input.
class NamedPanel : public IPanel {
public:
    static const irr::video::SColor kFaceColor;
    static const irr::video::SColor kOutlineColor;

    NamedPanel(UiContext* context, std::string name) : context_(context), name_(std::move(name)) {}

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return name_; }

private:
    UiContext* context_;
    std::string name_;
};

// Draws the stand-in face with the name into the rectangle.
void drawNamedFace(UiContext* context, const irr::core::recti& rect, const std::string& name);

class NamedPanelFactory : public IPanelFactory {
public:
    NamedPanelFactory(UiContext* context, std::string name) : context_(context), name_(std::move(name)) {}

    void load(IniFile&, const std::string&) override {}
    // Nothing to set: accepted as it is.
    bool configure(IniFile&, const std::string&) override { return true; }
    IPanel* createPanel() override;
    std::string getName() override { return name_; }
    void drawPreview(const irr::core::recti& rect) override { drawNamedFace(context_, rect, name_); }

protected:
    UiContext* context_;

private:
    std::string name_;
};

// Declares a factory class that names one panel kind.
#define ALTIVUE_NAMED_PANEL_FACTORY(ClassName, FactoryName)                                 \
    class ClassName : public NamedPanelFactory {                                            \
    public:                                                                                 \
        explicit ClassName(UiContext* context) : NamedPanelFactory(context, FactoryName) {} \
    };

}  // namespace altivue

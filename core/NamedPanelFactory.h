#pragma once
// A panel factory that carries only its name: for panel kinds that the program cannot draw yet. It has no
// settings, offers no settings dialog (configure reports "cancelled") and makes no panel, so the screen
// manager skips configured panels of its kind.

#include "core/IPanelFactory.h"

#include <string>
#include <utility>

namespace altivue {

class AppContext;

class NamedPanelFactory : public IPanelFactory {
public:
    NamedPanelFactory(AppContext* context, std::string name) : context_(context), name_(std::move(name)) {}

    void load(IniFile&, const std::string&) override {}
    bool configure(IniFile&, const std::string&) override { return false; }
    IPanel* createPanel() override { return nullptr; }
    std::string getName() override { return name_; }
    void drawPreview(const irr::core::recti&) override {}

protected:
    AppContext* context_;

private:
    std::string name_;
};

// Declares a factory class that names one panel kind.
#define ALTIVUE_NAMED_PANEL_FACTORY(ClassName, FactoryName)                                  \
    class ClassName : public NamedPanelFactory {                                             \
    public:                                                                                  \
        explicit ClassName(AppContext* context) : NamedPanelFactory(context, FactoryName) {} \
    };

}  // namespace altivue

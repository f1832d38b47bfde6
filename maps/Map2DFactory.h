#pragma once
// The panel factory of the 2D moving map ("2D-Map"): loads a map section of data/config.ini, runs its
// settings dialog, makes maps and draws the preview.

#include "maps/Map2D.h"
#include "ui/IPanelFactory.h"
#include "ui/SettingsRow.h"

#include <string>
#include <vector>

namespace altivue {

class MapContext;

class Map2DFactory : public IPanelFactory {
public:
    explicit Map2DFactory(MapContext* context);

    void load(IniFile& ini, const std::string& section) override;
    bool configure(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    std::string getName() override { return "2D-Map"; }
    void drawPreview(const irr::core::recti& rect) override;

    // The settings last loaded.
    const Map2DSettings& getSettings() const { return settings_; }
    // The rows of the settings dialog.
    static const std::vector<SettingRow>& getRows();
    // bgType text to background kind: "none" 3, "ifr"/"low ifr" 1, "ifrh"/"high ifr" 2, anything else 0.
    static int parseBackgroundKind(const std::string& text);

private:
    MapContext* context_;
    Map2DSettings settings_;
    irr::video::ITexture* preview_ = nullptr;
};

}  // namespace altivue

#pragma once
// The panel factory of the 3D view ("3D-Map"): reads the view's keys of a panel section, runs its settings
// dialog, makes Map3D panels and draws its preview in the panel setup.

#include "maps/Map3D.h"
#include "ui/IPanelFactory.h"
#include "ui/SettingsRow.h"

#include <vector>

namespace altivue {

class MapContext;

class Map3DFactory : public IPanelFactory {
public:
    // Sight of a section that gives none (or none above 0), metres.
    static constexpr double kDefaultSight = 25000.0;

    explicit Map3DFactory(MapContext* context);

    void load(IniFile& ini, const std::string& section) override;
    bool configure(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    std::string getName() override { return "3D-Map"; }
    void drawPreview(const irr::core::recti& rect) override;

    // The values of the last load, as createPanel passes them on.
    const Map3DSettings& getSettings() const { return settings_; }
    // The rows of the settings dialog.
    static std::vector<SettingRow> settingRows();

private:
    MapContext* context_;
    Map3DSettings settings_;
    irr::video::ITexture* previewTexture_ = nullptr;
};

}  // namespace altivue

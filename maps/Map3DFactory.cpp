/*
 * Turns one section of an ini file into the settings of the 3D view and creates panels with them.
 * The rows give the settings dialog its keys, labels and defaults, and load reads the section by
 * the same keys into settings_, which createPanel hands to each new panel. A section must
 * therefore be loaded before a panel is created for it, and again after the dialog has changed it.
 * A key spelled differently in the rows and in load would cut the setting off from the dialog.
 */
#include "maps/Map3DFactory.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "maps/MapContext.h"
#include "ui/Renderer2D.h"
#include "ui/SettingsDialog.h"

namespace altivue {

// These colours have no row in the dialog and load leaves them alone, so they hold for all panels
// of this factory. Without a device no preview is loaded, which drawPreview allows for.
Map3DFactory::Map3DFactory(MapContext* context) : context_(context) {
    settings_.backgroundColor = 0xff000000;
    settings_.defaultLabelColor = 0xffffffff;
    settings_.useSkyBox = false;
    if (context_->device)
        previewTexture_ =
            context_->device->getVideoDriver()->getTexture(context_->getFullPath("media/map3d_preview.png").c_str());
}

void Map3DFactory::load(IniFile& ini, const std::string& section) {
    auto value = [&](const char* key) { return ini.getValue(section, key); };
    auto flag = [&](const char* key) { return toInt(value(key)) != 0; };
    // Keeps the low eight bits, so that an oversized channel can't spill into its neighbour in the
    // packed colour: 300 becomes 44.
    auto byte = [&](const char* key) { return static_cast<irr::u32>(static_cast<irr::u8>(toInt(value(key)))); };
    settings_.planeWidth = static_cast<float>(toDouble(value("planeWidth")));
    settings_.sight = toDouble(value("Sight"));
    // Without a sight the far plane would lie before the near one and the label fade would divide by zero.
    if (!(settings_.sight > 0.0)) settings_.sight = kDefaultSight;
    settings_.useSkyBox = flag("useSkyBox");
    Map3DBarSettings& bars = settings_.bars;
    bars.pfdSize = toDouble(value("pfdSize"));
    bars.renderSpeedBar = flag("renderSpeedBar");
    bars.renderAltBar = flag("renderAltBar");
    bars.renderVSpeedBar = flag("renderVSpeedBar");
    bars.renderTrackBar = flag("renderTrackBar");
    bars.pfdVertRatio = toDouble(value("pfdVertRatio"));
    const irr::u32 a = byte("pfdColor.A");
    const irr::u32 r = byte("pfdColor.R");
    const irr::u32 g = byte("pfdColor.G");
    const irr::u32 b = byte("pfdColor.B");
    // Alpha goes into the top byte: the row's default of 128,128,128,64 for red, green, blue and
    // alpha gives 0x40808080, the same as the default in Map3DBarSettings.
    bars.pfdColor = (a << 24) | (r << 16) | (g << 8) | b;
    bars.useGroundSpeed = flag("useGroundSpeed");
    bars.speedRange = toInt(value("speedRange"));
    bars.altRange = toInt(value("altRange"));
    bars.vSpeedRange = toInt(value("vSpeedRange"));
    bars.trackRange = toInt(value("trackRange"));
    Map3DSwitches& s = settings_.switches;
    s.terrain = flag("terrain");
    s.lowObstacles = flag("lowObstacles");
    s.privateAirports = flag("privateAirports");
    s.heliports = flag("heliports");
    s.glider = flag("glider");
    s.closed = flag("closed");
    s.lowIFR = flag("lowIFR");
    s.highIFR = flag("highIFR");
    s.standAlone = flag("standAlone");
}

// Each row holds key, label, default and kind of input. The single pfdColor row is read back by
// load as four keys with the endings .R, .G, .B and .A. A new row has no effect on the view until
// load reads its key too.
std::vector<SettingRow> Map3DFactory::settingRows() {
    return {
        {"planeWidth", "Plane Width [m]: ", "20.0", kDecimalRow},
        {"Sight", "Sight [m]: ", "25000", kDecimalRow},
        {"useSkyBox", "Skybox", "1", kCheckBoxRow},
        {"renderSpeedBar", "Render SpeedBar", "1", kCheckBoxRow},
        {"renderAltBar", "Render AltitudeBar", "1", kCheckBoxRow},
        {"renderVSpeedBar", "Render VerticalSpeedBar", "1", kCheckBoxRow},
        {"renderTrackBar", "Render Track/BearingBar", "1", kCheckBoxRow},
        {"pfdVertRatio", "Aspect Ratio of vertical PFD bars: ", "0.3", kDecimalRow},
        {"pfdColor", "Background Color of PFD bars", "128,128,128,64", kColorRGBARow},
        {"useGroundSpeed", "Use GroundSpeed instead of AirSpeed", "1", kCheckBoxRow},
        {"speedRange", "Speedrange of the SpeedBar [Knots]: ", "40", kIntegerRow},
        {"altRange", "Altituderange of the AltitudeBar [feet]: ", "400", kIntegerRow},
        {"vSpeedRange", "Verical Speedrange of the Vertical SpeedBar [feet/min]: ", "400", kIntegerRow},
        {"trackRange", "Range in degrees of the Track/BearingBar: ", "40", kIntegerRow},
        {"pfdSize", "Size of the PFD Bars: [0,1]: ", "0.142857143", kDecimalRow},
        {"terrain", "Terrain & Obstacles", "1", kCheckBoxRow},
        {"lowObstacles", "Low Obstacles", "0", kCheckBoxRow},
        {"privateAirports", "Private Airports", "0", kCheckBoxRow},
        {"heliports", "Heliports", "0", kCheckBoxRow},
        {"lowIFR", "Low IFR Fixes", "1", kCheckBoxRow},
        {"highIFR", "High IFR Fixes", "0", kCheckBoxRow},
        {"standAlone", "standalone Fixes", "0", kCheckBoxRow},
        {"glider", "Render UL/Gliderports", "0", kCheckBoxRow},
        {"closed", "Render closed airports", "0", kCheckBoxRow},
    };
}

// Works on the ini section alone; settings_ keeps its old values until load is called. SensorCount
// is reset only when the dialog was accepted, so cancelling leaves it as it was.
bool Map3DFactory::configure(IniFile& ini, const std::string& section) {
    SettingsLoopStyle style;
    style.updateSensors = true;
    const bool accepted = runSettingsDialog(context_, ini, section, settingRows(), "", style);
    if (accepted) ini.setValue(section, "SensorCount", "0");
    return accepted;
}

IPanel* Map3DFactory::createPanel() {
    auto* panel = new Map3D(context_, settings_);
    // Set after construction, so the panel's constructor can't use it yet.
    panel->factory = this;
    return panel;
}

// Draws nothing when the texture or the renderer is absent.
void Map3DFactory::drawPreview(const irr::core::recti& rect) {
    if (!previewTexture_ || !context_->renderer2D) return;
    context_->renderer2D->drawImage(previewTexture_, rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(),
                                    irr::core::vector2df(0, 0), 0.0f);
}

}  // namespace altivue

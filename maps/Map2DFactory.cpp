/*
 * Turns one section of the ini file into map settings, lets the user edit that section in a
 * dialog, and builds map panels from the result. The ini keys link the steps: the dialog rows and
 * load() have to use the same key texts. Settings reach a new panel only through settings_, so
 * load() has to run before createPanel(), and again after configure(), which leaves settings_ as
 * it was. The context is held as a plain pointer, also by the callback given to each map, and must
 * outlive both.
 */
#include "maps/Map2DFactory.h"

#include "charts/IChart.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "maps/MapContext.h"
#include "ui/Renderer2D.h"
#include "ui/SettingsDialog.h"

namespace altivue {

Map2DFactory::Map2DFactory(MapContext* context) : context_(context) {
    preview_ = context_->device->getVideoDriver()->getTexture(context_->getFullPath("media/map_preview.png").c_str());
}

// Matching is exact and case-sensitive. The dialog's "vfr" has no test of its own and reaches the
// final return, as do an empty text and a spelling such as "Low IFR".
int Map2DFactory::parseBackgroundKind(const std::string& text) {
    if (text == "none") return kBackgroundNone;
    if (text == "ifr" || text == "low ifr") return kBackgroundLowIfr;
    if (text == "ifrh" || text == "high ifr") return kBackgroundHighIfr;
    return kBackgroundVfr;
}

void Map2DFactory::load(IniFile& ini, const std::string& section) {
    auto text = [&](const char* key) { return ini.getValue(section, key); };
    // A switch is on for any non-zero number, so "1" and "-1" both enable it.
    auto flag = [&](const char* key) { return toInt(text(key)) != 0; };
    Map2DSettings& s = settings_;
    MapLayerFlags& l = s.layers;
    s.mapElementSize = toDouble(text("mapElementSize"));
    // Compared with the view's square degrees divided by the panel's share of the screen: a 10 by
    // 6 degree view on half the screen counts as 120. Above the limit no chart elements are
    // collected.
    s.maxElementDrawArea = toDouble(text("maxElementDrawArea"));
    s.drawNose = flag("drawNose");
    s.noseLength = toInt(text("noseLength"));
    s.transparency = flag("transparency");
    // Becomes the top byte of the background's draw colour, 128 giving 0x80FFFFFF, so it has to
    // stay within 0 to 255.
    s.transparencyValue = toInt(text("transpval"));
    l.terrainEnable = flag("terrainEnable");
    l.lowObstacles = flag("lowObstacles");
    l.privateAirports = flag("privateAirports");
    l.heliports = flag("heliports");
    l.glider = flag("glider");
    l.closed = flag("closed");
    l.succeedingProcedures = flag("succeedingProcedures");
    l.lowIFR = flag("lowIFR");
    l.highIFR = flag("highIFR");
    l.airways = flag("airways");
    l.airspaces = flag("airspaces");
    l.irrelevant = flag("irrelevant");
    l.marks = flag("marks");
    l.chartElements = flag("chartElements");
    l.descriptions = flag("descriptions");
    s.airspacesBelow = toInt(text("airspacesBelow"));
    s.backgroundKind = parseBackgroundKind(text("bgType"));
    s.planeSize = toDouble(text("planeSize"));
    s.useRTT = flag("useRTT");
}

const std::vector<SettingRow>& Map2DFactory::getRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. In a choice row the third text lists the options, separated by semicolons, and
    // parseBackgroundKind() must understand each of them.
    static const std::vector<SettingRow> rows = {
        {"mapElementSize", "Size of Mapelements [0-1]: ", "0.05", kDecimalRow},
        {"maxElementDrawArea", "MapElement limit [degrees^2]: ", "10000", kDecimalRow},
        {"bgType", "Background Map: ", "none;vfr;low ifr;high ifr", kChoiceRow},
        {"planeSize", "Plane Size [0-1]: ", "0.1", kDecimalRow},
        {"useRTT", "use RTT Acceleration", "1", kCheckBoxRow},
        {"drawNose", "Draw distance indicating nose", "1", kCheckBoxRow},
        {"noseLength", "Nose length: ", "10", kIntegerRow},
        {"transparency", "Background Transparency", "0", kCheckBoxRow},
        {"transpval", "Transparency Value (0-255): ", "128", kIntegerRow},
        {"terrainEnable", "Terrain & Obstacles", "1", kCheckBoxRow},
        {"lowObstacles", "Low Obstacles", "0", kCheckBoxRow},
        {"privateAirports", "Private Airports", "0", kCheckBoxRow},
        {"heliports", "Heliports", "0", kCheckBoxRow},
        {"succeedingProcedures", "Succeeding Procedures", "1", kCheckBoxRow},
        {"lowIFR", "Low IFR Fixes/Airways", "1", kCheckBoxRow},
        {"highIFR", "High IFR Fixes/Airways", "0", kCheckBoxRow},
        {"airspaces", "Airspaces", "1", kCheckBoxRow},
        {"marks", "Marks (Flags)", "0", kCheckBoxRow},
        {"chartElements", "ChartElements", "1", kCheckBoxRow},
        {"descriptions", "Descriptions", "1", kCheckBoxRow},
        {"airspacesBelow", "Render only airspaces below [ft]: ", "10000", kIntegerRow},
        {"closed", "Render closed airports", "0", kCheckBoxRow},
        {"glider", "Render UL/Gliderports", "0", kCheckBoxRow},
        {"irrelevant", "Render irrelevant (blacklisted) airspaces", "0", kCheckBoxRow},
        {"airways", "Render Airways", "0", kCheckBoxRow},
    };
    return rows;
}

bool Map2DFactory::configure(IniFile& ini, const std::string& section) {
    SettingsDialog dialog(context_, section, getRows(), "");
    dialog.loadValues(ini);
    SettingsLoopStyle style;
    style.updateSensors = true;
    const bool accepted = runSettingsDialog(context_, dialog, style);
    // The sensor keys are written only on acceptance; a cancelled dialog leaves them alone.
    if (accepted) {
        ini.setValue(section, "SensorCount", "2");
        ini.setValue(section, "Sensor0", "-1");
        ini.setValue(section, "Sensor1", "-1");
    }
    return accepted;
}

// The factory keeps no pointer to the new map, so the caller takes charge of it, while the map
// does point back to this factory.
IPanel* Map2DFactory::createPanel() {
    auto* map = new Map2D(context_, settings_);
    map->factory = this;
    map->setFactory(this);
    // The chart of the moment: a reload of the configuration replaces it.
    MapContext* context = context_;
    // Captures the context rather than the factory and asks for the chart on every call. Without a
    // chart it returns null, and the map then skips that background area.
    map->setBackgroundSource([context](int kind, std::int32_t area) -> irr::video::ITexture* {
        IChart* chart = context->getChart();
        return chart ? chart->getBackgroundTexture(kind, area) : nullptr;
    });
    map->setProcedures(context_->getMapProcedures());
    return map;
}

void Map2DFactory::drawPreview(const irr::core::recti& rect) {
    // The texture pointer is null when the driver could not load the image; the preview then stays
    // undrawn.
    if (!preview_) return;
    context_->renderer2D->drawImage(preview_, rect.UpperLeftCorner, rect.getWidth(), rect.getHeight(),
                                    irr::core::vector2df(0, 0), 0);
}

}  // namespace altivue

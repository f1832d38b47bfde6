/*
 * Binds each stored panel name to a function that builds the matching factory, in one table fixed
 * at compile time. A caller picks a row from panelKinds(), calls its make with the instrument
 * context and owns the factory it gets back.
 */
#include "instruments/PanelKinds.h"

#include "core/KindTables.h"
#include "instruments/Altimeter.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/BatteryPanel.h"
#include "instruments/CheckListPanel.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/GMeter.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/GliderPanel.h"
#include "instruments/InstrumentContext.h"
#include "instruments/OneSegmentPanel.h"
#include "instruments/SideViewPanel.h"
#include "instruments/SlipIndicator.h"
#include "instruments/SpeedIndicator.h"
#include "instruments/TurnRateIndicator.h"
#include "instruments/VerticalSpeedIndicator.h"
#include "instruments/WarningLamp.h"
#include "maps/Map2DFactory.h"
#include "maps/Map3DFactory.h"

namespace altivue {

namespace {

// Gives the factory classes one common function signature, so that a row can hold a plain function
// pointer and the table can be constexpr. No factory is built before that pointer is called.
template <typename Factory>
std::unique_ptr<IPanelFactory> make(InstrumentContext* context) {
    return std::make_unique<Factory>(context);
}

// Append a row for a new kind (and count it in kPanelKindCount).
constexpr std::array<PanelKind, kPanelKindCount> kKinds = {{
    {"AttitudeIndicator", make<AttitudeIndicatorFactory>},
    {"TurnCoordinator", make<TurnRateIndicatorFactory>},
    {"2D-Map", make<Map2DFactory>},
    {"3D-Map", make<Map3DFactory>},
    {"Altimeter", make<AltimeterFactory>},
    {"Compass", make<CompassFactory>},
    {"OneSegmentPanel", make<OneSegmentPanelFactory>},
    {"WarningLamp", make<WarningLampFactory>},
    {"VerticalSpeedIndicator", make<VerticalSpeedIndicatorFactory>},
    {"Ground/AirSpeedIndicator", make<SpeedIndicatorFactory>},
    {"Slip/Skid Indicator", make<SlipIndicatorFactory>},
    {"G-Meter", make<GMeterFactory>},
    {"BatteryPanel", make<BatteryPanelFactory>},
    {"CheckListPanel", make<CheckListPanelFactory>},
    {"GliderPanel", make<GliderPanelFactory>},
    {"Details", make<DetailsPanelFactory>},
    {"SideViewPanel", make<SideViewPanelFactory>},
    {"GlideInfoPanel", make<GlideInfoPanelFactory>},
}};

// This also guards the count: with kPanelKindCount raised but no row added, the last element would
// be zero-filled, with a null name and a null make, and the build stops here.
static_assert(namesEveryRowOnce(kKinds), "every panel kind has a name of its own and a factory");

}  // namespace

// The table has static storage, so the reference and the names in it stay valid for the whole run.
const std::array<PanelKind, kPanelKindCount>& panelKinds() {
    return kKinds;
}

}  // namespace altivue

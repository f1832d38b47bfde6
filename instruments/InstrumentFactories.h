#pragma once
// The factories of the instrument panels, under their FactoryName. The panels themselves are not part of
// the program yet, so each factory names its kind and makes stand-in panels (NamedPanelFactory).

#include "ui/NamedPanelFactory.h"

namespace altivue {

ALTIVUE_NAMED_PANEL_FACTORY(AttitudeIndicatorFactory, "AttitudeIndicator")
ALTIVUE_NAMED_PANEL_FACTORY(TurnRateIndicatorFactory, "TurnCoordinator")
ALTIVUE_NAMED_PANEL_FACTORY(AltimeterFactory, "Altimeter")
ALTIVUE_NAMED_PANEL_FACTORY(CompassFactory, "Compass")
ALTIVUE_NAMED_PANEL_FACTORY(OneSegmentPanelFactory, "OneSegmentPanel")
ALTIVUE_NAMED_PANEL_FACTORY(WarningLampFactory, "WarningLamp")
ALTIVUE_NAMED_PANEL_FACTORY(VerticalSpeedIndicatorFactory, "VerticalSpeedIndicator")
ALTIVUE_NAMED_PANEL_FACTORY(SpeedIndicatorFactory, "Ground/AirSpeedIndicator")
ALTIVUE_NAMED_PANEL_FACTORY(SlipIndicatorFactory, "Slip/Skid Indicator")
ALTIVUE_NAMED_PANEL_FACTORY(GMeterFactory, "G-Meter")
ALTIVUE_NAMED_PANEL_FACTORY(BatteryPanelFactory, "BatteryPanel")
ALTIVUE_NAMED_PANEL_FACTORY(CheckListPanelFactory, "CheckListPanel")
ALTIVUE_NAMED_PANEL_FACTORY(GliderPanelFactory, "GliderPanel")
ALTIVUE_NAMED_PANEL_FACTORY(DetailsPanelFactory, "Details")
ALTIVUE_NAMED_PANEL_FACTORY(SideViewPanelFactory, "SideViewPanel")
ALTIVUE_NAMED_PANEL_FACTORY(GlideInfoPanelFactory, "GlideInfoPanel")

}  // namespace altivue

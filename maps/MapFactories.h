#pragma once
// The factories of the map panels, under their FactoryName. The maps are not part of the program yet, so
// each factory names its kind and makes stand-in panels (NamedPanelFactory).

#include "ui/NamedPanelFactory.h"

namespace altivue {

ALTIVUE_NAMED_PANEL_FACTORY(Map2DFactory, "2D-Map")
ALTIVUE_NAMED_PANEL_FACTORY(Map3DFactory, "3D-Map")

}  // namespace altivue

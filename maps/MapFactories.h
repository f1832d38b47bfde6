#pragma once
// The factories of the map panels, under their FactoryName. The 3D map is not part of the program yet: its
// factory names its kind and makes stand-in panels (NamedPanelFactory).

#include "maps/Map2DFactory.h"
#include "ui/NamedPanelFactory.h"

namespace altivue {

ALTIVUE_NAMED_PANEL_FACTORY(Map3DFactory, "3D-Map")

}  // namespace altivue

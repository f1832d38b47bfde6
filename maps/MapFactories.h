#pragma once
// The factories of the map panels, under their FactoryName.

#include "maps/Map2DFactory.h"
#include "maps/Map3DFactory.h"

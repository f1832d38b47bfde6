#pragma once
// Rules shared by the chart element renderers: the hit square, labels, the IFR-fix rule and 3D labels.

#include "maps/ChartElementRenderers.h"

#include <irrlicht.h>

#include <string>

namespace altivue {

class Map2D;
class MapContext;
class Map3D;

// The point lies inside the map panel: x and y at least 1 and below the panel's width and height.
bool isInsidePanel(Map2D* map, const irr::core::vector2di& point);
// The point lies inside the panel and within S / 2 of the position on both axes, borders included.
bool isInHitSquare(Map2D* map, double longitude, double latitude, const irr::core::vector2di& point);
// The position lies in the view or the tile being drawn (no margin).
bool isInTarget(Map2D* map, int tileFlag, double longitude, double latitude);
// The cached label box, or a new one centred above the position (k x S above it); then drawn.
void drawPointLabel(Map2D* map, irr::s32 elementIndex, const std::string& text, int tileFlag, double longitude,
                    double latitude, double k, irr::video::SColor color);
// A name of 16 characters or more cut to its first n: n the index of its last space among the first 16
// characters when above 3, else 5. Shorter names stay whole.
std::string shortLabelName(const std::string& name);
// Used by airways and of a usage whose switch is on.
bool passesIfrRule(bool usedByAirways, bool low, bool high, bool lowIFR, bool highIFR);
// The selection ring side x side centred on the position (pivot fractions of its size).
void drawSelectionRing(Renderer2D* renderer, irr::video::ITexture* ring, const irr::core::vector2di& p, irr::s32 side,
                       float pivotY = 0.5f);
// Whether every texel of the texture has one colour (false without a texture or when it cannot be read). Every
// filter samples that colour, so such a texture draws the same pixels unfiltered.
bool isSingleColour(irr::video::ITexture* texture);
// The screen's static mesh of a media path; null when it cannot be read.
irr::scene::IMesh* loadRendererMesh(MapContext* context, const char* path);
// Queues the 3D label of a navaid or waypoint when it lies within sight.
void addNavaidLabel3D(Map3D* map, IChartElement* element, bool metric, irr::video::SColor background);

}  // namespace altivue

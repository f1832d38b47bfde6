#pragma once
// An instrument or map panel: drawn into its viewport on its page, and told of changes by broadcasts.

#include "core/Vector.h"

#include <irrlicht.h>

#include <string>
#include <vector>

namespace altivue {

class IPanelFactory;

class IPanel {
public:
    // The factory that created the panel; null for the panels that the screen manager makes itself.
    IPanelFactory* factory = nullptr;

    virtual void onPageChanged() = 0;
    // Draws the panel into the viewport (screen pixels); the panel may change the rectangle.
    virtual void render(irr::core::recti& viewport) = 0;
    // false: the panel consumed the event; true: pass it on.
    virtual bool onEvent(const irr::SEvent& event) = 0;
    virtual std::string getName() = 0;
    virtual void onChartElementsChanged() {}
    virtual void onProcedureChanged() {}
    // Hides the panel's own GUI elements (before a modal dialog or a wait).
    virtual void hideControls() {}
    virtual void onTerrainMeshReleased() {}
    virtual void onTerrainMeshReady() {}
    // A terrain shading of the rectangle from first to second (longitude, latitude) was drawn into the
    // image this panel handed to the terrain manager; flat: sea level or no data only.
    virtual void onTerrainShadingReady(const Vector2d& first, const Vector2d& second, irr::video::IImage* image,
                                       bool flat) {
        (void)first;
        (void)second;
        (void)image;
        (void)flat;
    }
    virtual void onProcedurePathReleased() {}
    virtual void onProcedurePathReady() {}
    // Small readouts of the last drawing (screen pixels) that a message box must leave uncovered.
    virtual void getReadouts(std::vector<irr::core::recti>& out) const { (void)out; }
    // A page the pilot visits to look something up: the back key returns to the page shown before it.
    virtual bool returnsOnBack() const { return false; }
    // Display preset 0 to 4.
    virtual void applyPreset(int preset) { (void)preset; }
    // Whether the panel's picture is being completed over the next frames (parts of it drawn a slice per
    // frame): the main loop then draws every pass, though nothing else changes.
    virtual bool isDrawingUnfinished() const { return false; }
    virtual ~IPanel() = default;
};

}  // namespace altivue

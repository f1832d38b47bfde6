#pragma once
// The context of the flight procedures and every layer above it: the chart context with the procedure
// manager, and the services of higher layers that the procedures use (the application implements them; the
// defaults do nothing).

#include "charts/ChartContext.h"

namespace altivue {

class IChart;
class IChartElement;
class NearestList;
class ProcedureManager;
class ProfileRequest;

class ProcedureContext : public ChartContext {
public:
    ProcedureContext();
    ~ProcedureContext() override;

    // Empties the procedure chain.
    void clearProcedures() override;

    // The screen's element chooser.
    virtual NearestList* getNearestList() { return nullptr; }
    // Broadcasts to the panels: the chain changed; the path mesh is about to change and has changed.
    virtual void notifyProcedureChanged() {}
    virtual void notifyProcedurePathReleased() {}
    virtual void notifyProcedurePathReady() {}
    // The small attitude indicator and compass drawn over dialogs, shown in the rectangles or hidden.
    virtual void showDialogOverlays(const irr::core::recti& attitude, const irr::core::recti& compass) {
        (void)attitude, (void)compass;
    }
    virtual void hideDialogOverlays() {}
    virtual bool isHelpWindowVisible() const { return false; }
    // Queues the request with the terrain manager, which owns it from then on; deleted without one.
    virtual void queueProfileRequest(ProfileRequest* request);
    // The element's icon by the renderer of its type.
    virtual void drawChartElementIcon(IChartElement* element, const irr::core::recti& rect) {
        (void)element, (void)rect;
    }
    // The colour of the side view's terrain at height (metres) for a picture of the mean and top heights, seen
    // from altitude.
    virtual irr::u32 profileTerrainColor(float altitude, float height, float mean, float top);
    // Whether the user excluded the airspace class from display.
    virtual bool isAirspaceClassBlacklisted(const std::string& airspaceClass) {
        (void)airspaceClass;
        return false;
    }
    // Vno (knots) of the current aircraft; negative when unknown or without an aircraft.
    virtual double getAircraftVno() { return -1.0; }

    std::unique_ptr<ProcedureManager> procedureManager;
};

}  // namespace altivue

/*
 * Draws the chart elements of the 3D map and repeats the full walk over them only when its inputs
 * have changed. drawChartElements compares a fresh snapshot from walkInputs with that of the last
 * walk. It then either runs walkChartElements, which renews the labels and the list of model
 * elements, or revisits just the listed models.
 */
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "maps/Map3D.h"
#include "maps/MapContext.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "ui/IScreen.h"

namespace altivue {

// Compared exactly, so the smallest movement starts a new walk. A new field must be added here and
// in walkInputs, or its changes leave old labels standing.
bool Map3D::WalkInputs::operator==(const WalkInputs& o) const {
    return chart == o.chart && grid == o.grid && longitude == o.longitude && latitude == o.latitude &&
           altitude == o.altitude && terrainHeight == o.terrainHeight && switches == o.switches && metric == o.metric &&
           targetType == o.targetType && targetIndex == o.targetIndex;
}

Map3D::WalkInputs Map3D::walkInputs() const {
    WalkInputs in;
    in.chart = chart_;
    in.grid = elementGrid_.getBuild();
    in.longitude = longitude_;
    in.latitude = latitude_;
    in.altitude = altitude_;
    in.terrainHeight = terrainHeight_;
    in.switches = switches_;
    in.metric = context_->screen && context_->screen->isMetric();
    if (ProcedureManager* procedures = context_->procedureManager.get())
        if (const IProcedure* procedure = procedures->getCurrentProcedure()) {
            in.targetType = procedure->getDestinationType();
            in.targetIndex = procedure->getDestinationIndex();
        }
    return in;
}

void Map3D::drawChartElements() {
    // Comes before the snapshot, which holds the grid's build number.
    if (chart_ && !elementGrid_.isCurrent(chart_)) elementGrid_.build(*chart_);
    const WalkInputs in = walkInputs();
    if (!walkCurrent_ || !(in == walked_)) {
        walkChartElements();
        walked_ = in;
        // The walk sets walkReusable_ at its start; if a visit clears it, the next frame walks
        // again.
        walkCurrent_ = walkReusable_;
        return;
    }
    // Same labels and safe altitude as the last walk; the models are drawn again with this frame's camera.
    safeAltitude_.restore(walkedSafeAltitude_);
    walking_ = revisiting_ = true;
    // recordModels_ is not set here as in the full walk: the list must not grow while it is
    // iterated.
    for (const irr::s32 index : modelElements_)
        if (IChartElement* element = chart_ ? chart_->getElement(index) : nullptr) visitElement(element, index);
    walking_ = revisiting_ = false;
}

void Map3D::walkChartElements() {
    clearLabels();
    modelElements_.clear();
    ++walks_;
    walking_ = recordModels_ = walkReusable_ = true;
    if (chart_) {
        if (!chart_->customElementsInAreaTree())
            for (irr::s32 index = -1;; --index) {
                IChartElement* element = chart_->getElement(index);
                if (!element) break;
                visitElement(element, index);
            }
        west_ = wrap360(west_);
        east_ = wrap360(east_);
        north_ = foldLatitude(north_);
        south_ = foldLatitude(south_);
        // Only the elements within the range: the area tree's leaves reach far beyond it. The grid keeps the
        // elements looked up by earlier walks while the chart deletes none.
        elementGrid_.visit(west_, north_, east_, south_, *chart_,
                           [this](std::int32_t index, IChartElement* element) { visitElement(element, index); });
    }
    walking_ = recordModels_ = false;
    orderLabels();
    // Saved after the last visit, for the frames that only revisit models.
    walkedSafeAltitude_ = safeAltitude_.metres();
}

}  // namespace altivue

#pragma once
// What the 2D map needs of the flight procedures: the procedures to draw, whether a procedure can be set up
// to an element, and the dialogs that set one up. The default has no procedures.

#include <irrlicht.h>

#include <vector>

namespace altivue {

class IChartElement;
class IProcedure;
class ProcedureContext;

class IMapProcedures {
public:
    virtual ~IMapProcedures() = default;
    // The procedures after the current one in the chain, at most limit of them when limit > 0.
    virtual std::vector<IProcedure*> getSucceeding(int limit) {
        (void)limit;
        return {};
    }
    // The current procedure; null when there is none or it is the null procedure.
    virtual IProcedure* getCurrent() { return nullptr; }
    // Whether one of the registered procedure factories accepts the element.
    virtual bool acceptsElement(IChartElement* element, irr::s32 elementIndex) {
        (void)element, (void)elementIndex;
        return false;
    }
    // The procedure dialog for the element.
    virtual void showProcedureDialog(IChartElement* element, irr::s32 elementIndex) {
        (void)element, (void)elementIndex;
    }
    // A direct procedure to a user position, inserted and recalculated.
    virtual void directTo(double longitude, double latitude) { (void)longitude, (void)latitude; }
};

// The chain of the context's procedure manager; nothing while the context has no manager.
class ManagerMapProcedures : public IMapProcedures {
public:
    explicit ManagerMapProcedures(ProcedureContext* context) : context_(context) {}

    std::vector<IProcedure*> getSucceeding(int limit) override;
    IProcedure* getCurrent() override;
    // Asks the registered factories in registration order.
    bool acceptsElement(IChartElement* element, irr::s32 elementIndex) override;
    // Keeps the offer selected last time.
    void showProcedureDialog(IChartElement* element, irr::s32 elementIndex) override;
    void directTo(double longitude, double latitude) override;

private:
    ProcedureContext* context_;
};

}  // namespace altivue

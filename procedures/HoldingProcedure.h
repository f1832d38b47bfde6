#pragma once
// Holding: to the holding fix on the inbound course, then one lap of the racetrack: a half turn onto the
// outbound heading, the outbound leg, a half turn back and the inbound leg to the fix.

#include "procedures/ChartTarget.h"
#include "procedures/IProcedure.h"

namespace altivue {

class ProcedureContext;

class HoldingProcedure : public IProcedure {
public:
    enum TurnSide : std::int32_t { kLeftTurns = 0, kRightTurns = 1 };

    // The holding altitude is read from the altitude sensor of the context's sensor manager at each rebuild.
    // At a chart element; an element that does not exist leaves the destination at (0, 0), type current
    // position, with an empty name.
    HoldingProcedure(ProcedureContext* context, const ChartTarget& fix, std::int32_t turnSide, double inboundCourse,
                     double legLength);
    HoldingProcedure(ProcedureContext* context, std::int32_t elementIndex, std::int32_t turnSide, double inboundCourse,
                     double legLength);
    // At a position the user chose.
    HoldingProcedure(ProcedureContext* context, std::int32_t turnSide, double longitude, double latitude,
                     double inboundCourse, double legLength);

    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kHoldingProcedure; }

    double getInboundCourse() const { return inboundCourse_; }
    double getLegLength() const { return legLength_; }  // NM
    std::int32_t getTurnSide() const { return turnSide_; }

private:
    ProcedureContext* context_;
    std::string name_;
    double inboundCourse_;
    double legLength_;
    std::int32_t turnSide_;
};

}  // namespace altivue

#pragma once
// Direct-to: the great circle from the present position to a chart element or a chosen position, level at the
// altitude of the start.

#include "procedures/ChartTarget.h"
#include "procedures/IProcedure.h"

namespace altivue {

class DirectProcedure : public IProcedure {
public:
    // To a chart element; an element that does not exist leaves the destination at (0, 0), type current
    // position, with an empty name.
    explicit DirectProcedure(const ChartTarget& target);
    DirectProcedure(ProcedureContext* context, std::int32_t elementIndex);
    // To a position the user chose.
    DirectProcedure(double longitude, double latitude);

    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kDirectProcedure; }

private:
    std::string name_;
};

}  // namespace altivue

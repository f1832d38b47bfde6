#pragma once
// Intercept: turn onto the course line to or from a fix (an airway's direction or a radial) and follow it
// 5 NM past the point where the path is established on it.

#include "procedures/ChartTarget.h"
#include "procedures/IProcedure.h"

namespace altivue {

class InterceptProcedure : public IProcedure {
public:
    // toFix: the line is flown radial + 180 towards the fix; otherwise flown along the radial away from it.
    // offsetAngle: the intercept angle against the line, degrees.
    InterceptProcedure(const ChartTarget& fix, bool toFix, double radial, double offsetAngle);
    InterceptProcedure(ProcedureContext* context, std::int32_t elementIndex, bool toFix, double radial,
                       double offsetAngle);

    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kInterceptProcedure; }

    double getRadial() const { return radial_; }
    double getOffsetAngle() const { return offsetAngle_; }
    bool isToFix() const { return toFix_; }

private:
    double radial_;
    double offsetAngle_;
    bool toFix_;
    std::string name_;
};

}  // namespace altivue

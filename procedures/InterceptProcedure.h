#pragma once
// Intercept: turn onto the course line to or from a fix (an airway's direction or a radial) and follow it
// 5 NM past the point where the path is established on it.

#include "core/Geo.h"
#include "procedures/ChartTarget.h"
#include "procedures/IProcedure.h"

namespace altivue {

class InterceptProcedure : public IProcedure {
public:
    // radial: the course flown on the line towards the fix (the reciprocal of the fix's radial on that side, as a
    // pilot flies "radial R to" on course R + 180). toFix: the line is flown on that course, towards the fix;
    // otherwise on its reciprocal, away from the fix along the radial. offsetAngle: the intercept angle against
    // the line, degrees.
    InterceptProcedure(const ChartTarget& fix, bool toFix, double radial, double offsetAngle);
    InterceptProcedure(ProcedureContext* context, std::int32_t elementIndex, bool toFix, double radial,
                       double offsetAngle);

    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kInterceptProcedure; }

    double getRadial() const { return radial_; }
    // The course flown on the line.
    double getLineCourse() const { return wrap360(toFix_ ? radial_ : radial_ + 180.0); }
    double getOffsetAngle() const { return offsetAngle_; }
    bool isToFix() const { return toFix_; }

private:
    double radial_;
    double offsetAngle_;
    bool toFix_;
    std::string name_;
};

}  // namespace altivue

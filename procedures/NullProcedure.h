#pragma once
// The empty procedure that stands for "no procedure": no route, so no guidance.

#include "procedures/IProcedure.h"

namespace altivue {

class NullProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "Unspecified"; }
    ProcedureKind getKind() const override { return kNullProcedure; }
};

}  // namespace altivue

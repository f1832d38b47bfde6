#pragma once
// Offers a direct-to for every point-like chart element; no dialog of its own, not even the general settings.

#include "procedures/GeneralProcedureFactory.h"

namespace altivue {

class DirectProcedureFactory : public GeneralProcedureFactory {
public:
    using GeneralProcedureFactory::GeneralProcedureFactory;

    std::list<ProcedureEntry> getProcedures(IChartElement* element, std::uint32_t elementId) override;
    bool accepts(IChartElement* element) override;
    IProcedure* createProcedure() override;
    std::string getName() const override { return "Direct"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
    bool runDialog(const ProcedureEntry& entry, IChartElement* element) override;

private:
    std::uint32_t elementId_ = 0;
};

}  // namespace altivue

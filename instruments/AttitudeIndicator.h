#pragma once
// The attitude indicator. The instrument's drawing is not part of the program yet: it renders nothing.

#include "instruments/FramedInstrument.h"

namespace altivue {

class AttitudeIndicator : public FramedInstrument {
public:
    explicit AttitudeIndicator(InstrumentContext* context) : FramedInstrument(context) {}
    void render(irr::core::recti&) override {}
    std::string getName() override { return "AttitudeIndicator"; }
};

}  // namespace altivue

#pragma once
// The compass. The instrument's drawing is not part of the program yet: it renders nothing.

#include "instruments/FramedInstrument.h"

namespace altivue {

class Compass : public FramedInstrument {
public:
    explicit Compass(InstrumentContext* context) : FramedInstrument(context) {}
    void render(irr::core::recti&) override {}
    std::string getName() override { return "Compass"; }
};

}  // namespace altivue

#pragma once
// The context of the instruments: the update context with the aircraft profiles.

#include "update/UpdateContext.h"

namespace altivue {

class AircraftManager;

class InstrumentContext : public UpdateContext {
public:
    InstrumentContext();
    ~InstrumentContext() override;

    bool getAircraftVSpeeds(int speeds[6]) const override;

    std::unique_ptr<AircraftManager> aircraftManager;
};

}  // namespace altivue

#include "instruments/InstrumentContext.h"

#include "instruments/AircraftManager.h"

namespace altivue {

InstrumentContext::InstrumentContext() = default;
InstrumentContext::~InstrumentContext() = default;

}  // namespace altivue

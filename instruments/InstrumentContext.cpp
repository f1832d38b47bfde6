/*
 * Hands out the V speeds of the current aircraft's profile through the update context's interface.
 */
#include "instruments/InstrumentContext.h"

#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"

#include <algorithm>

namespace altivue {

InstrumentContext::InstrumentContext() = default;
// Defined here, where AircraftManager is included, since the unique_ptr can't delete a type that
// is only forward-declared.
InstrumentContext::~InstrumentContext() = default;

bool InstrumentContext::getAircraftVSpeeds(int speeds[6]) const {
    const AircraftData* aircraft =
        aircraftManager ? aircraftManager->getAircraft(aircraftManager->getCurrentIndex()) : nullptr;
    if (!aircraft) return false;
    const int values[6] = {aircraft->Vso, aircraft->Vs, aircraft->Vfe, aircraft->Vno, aircraft->Vne, aircraft->Vsse};
    std::copy(values, values + 6, speeds);
    return true;
}

}  // namespace altivue

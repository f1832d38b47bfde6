#include "instruments/AircraftManager.h"

#include "instruments/InstrumentContext.h"
#include "core/IniFile.h"

namespace altivue {

AircraftManager::AircraftManager(InstrumentContext* context)
    : context_(context), store_(std::make_unique<IniFile>(context->getFullPath("data/aircrafts.ini")))
{
}

AircraftManager::~AircraftManager() = default;

void AircraftManager::onEvent(const irr::SEvent&)
{
    // The aircraft dialog does not exist yet, so no event belongs to it.
}

}  // namespace altivue

#pragma once
// The aircraft profiles of data/aircrafts.ini. The aircraft list dialog is not part of the program yet, so
// the manager holds the profiles' store and handles no event.

#include <irrlicht.h>

#include <memory>

namespace altivue {

class InstrumentContext;
class IniFile;

class AircraftManager {
public:
    explicit AircraftManager(InstrumentContext* context);
    ~AircraftManager();
    AircraftManager(const AircraftManager&) = delete;
    AircraftManager& operator=(const AircraftManager&) = delete;

    // Handles the events of the aircraft dialog while it is visible; never consumes an event for others.
    void onEvent(const irr::SEvent& event);
    IniFile& getStore() { return *store_; }

private:
    InstrumentContext* context_;
    std::unique_ptr<IniFile> store_;
};

}  // namespace altivue

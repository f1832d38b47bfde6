#pragma once
// What the procedures read of the aircraft's state.

#include <cstdint>

#include "sensors/SensorManager.h"

namespace altivue {

class ProcedureContext;

// The aircraft's state of the frame; an empty one without a sensor manager.
const OwnShip& ownShipOf(ProcedureContext* context);

// The Position record of the sensor serving positions; false (outputs unchanged) without one.
bool readPositionRecord(ProcedureContext* context, double& longitude, double& latitude);
// The Heading record of the sensor serving headings; false (output unchanged) without one.
bool readHeadingRecord(ProcedureContext* context, double& heading);

// The state the guidance follows each frame: each value from its own type's sensor when that sensor supports
// the type, else from the GPS record of the same sensor, else 0.
struct FlightInputs {
    double longitude = 0.0;
    double latitude = 0.0;
    double altitude = 0.0;     // metres
    double groundSpeed = 0.0;  // knots
    double track = 0.0;        // degrees
};
FlightInputs readFlightInputs(ProcedureContext* context);

}  // namespace altivue

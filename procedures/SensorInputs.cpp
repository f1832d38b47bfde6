/*
 * Reads position, altitude, speed and direction from the aircraft's state for the procedures. Each
 * reader goes through ownShipOf, which also accepts a null context. The two record readers report
 * whether a record exists, while readFlightInputs fills every value it can and leaves the rest at
 * 0.
 */
#include "procedures/SensorInputs.h"

#include "procedures/ProcedureContext.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"

namespace altivue {

const OwnShip& ownShipOf(ProcedureContext* context) {
    return ownShipOf(context ? context->sensorManager.get() : nullptr);
}

namespace {

// The value of the type's own record when its sensor serves the type, else of that sensor's fix.
template <typename Record>
void readOwnOrFix(const Reading<Record>& reading, double Record::*own, double GPS_Data::*fix, double& out) {
    // When neither source exists, out keeps its value, which is the 0 that FlightInputs starts
    // with.
    if (const Record* record = reading.served()) {
        out = record->*own;
    } else if (const GPS_Data* gps = reading.gps()) {
        out = gps->*fix;
    }
}

}  // namespace

bool readPositionRecord(ProcedureContext* context, double& longitude, double& latitude) {
    const Position_Data* record = ownShipOf(context).position().record();
    if (!record) return false;
    longitude = record->longitude;
    latitude = record->latitude;
    return true;
}

bool readHeadingRecord(ProcedureContext* context, double& heading) {
    const Heading_Data* record = ownShipOf(context).heading().record();
    if (!record) return false;
    heading = record->heading;
    return true;
}

FlightInputs readFlightInputs(ProcedureContext* context) {
    FlightInputs in;
    const OwnShip& ship = ownShipOf(context);
    // Longitude and latitude are taken together from one source, so the pair never mixes two
    // records.
    const Reading<Position_Data> position = ship.position();
    if (const Position_Data* p = position.served()) {
        in.longitude = p->longitude;
        in.latitude = p->latitude;
    } else if (const GPS_Data* gps = position.gps()) {
        in.longitude = gps->longitude;
        in.latitude = gps->latitude;
    }
    readOwnOrFix(ship.altitude(), &Altitude_Data::altitude, &GPS_Data::altitude, in.altitude);
    readOwnOrFix(ship.groundSpeed(), &GroundSpeed_Data::groundSpeed, &GPS_Data::groundSpeed, in.groundSpeed);
    // The fallback for the heading is the fix's ground track, which differs from the heading in a
    // crosswind.
    readOwnOrFix(ship.heading(), &Heading_Data::heading, &GPS_Data::groundTrack, in.track);
    return in;
}

}  // namespace altivue

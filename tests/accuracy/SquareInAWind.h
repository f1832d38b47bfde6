#pragma once
// A synthetic flight for the wind tests: 85 kt with 25 kt of wind from the west round a square of 40 s legs,
// wings level on each leg and turned by 90 degrees at 25 degrees of bank between them; across the wind the ground
// track differs from the heading by about 17 degrees. No turn is long enough for the wind's circle: the wind
// comes from the legs' ground velocities against the magnetic heading.

#include <vector>

#include "core/Vector.h"
#include "fusion/lab/MotionReplay.h"
#include "fusion/lab/SyntheticFlight.h"

namespace altivue {

// Flies the square from the start, northbound, at the sample rate; the flight goes on from where it ends.
inline SyntheticFlight flySquareInAWind(double sampleRate, std::vector<MotionRow>& rows) {
    SyntheticFlight flight(sampleRate, 43.7, 0.0);
    flight.setWind(12.9, 90.0);
    for (int leg = 0; leg < 4; ++leg) {
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.coordinatedTurn(25.0, flight.turnDuration(25.0, 90.0), rows);
    }
    return flight;
}

}  // namespace altivue

#pragma once
// Magnetometer readings of a device turned through many attitudes, for the hard-iron calibration's tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/Vector.h"

namespace altivue {

// Readings of the earth's field (radius) about a hard-iron offset (centre) as the device turns: `count`
// directions spread evenly over the part of the sphere within `maxElevation` (radians) of the device's
// horizontal plane (a device turned about its vertical axis only gives a band), in random order, with white
// noise (standard deviation per axis).
inline std::vector<Vector3d> turnedReadings(const Vector3d& centre, double radius, double maxElevation, int count,
                                            double noise, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, noise);
    std::vector<Vector3d> readings;
    const double top = std::sin(maxElevation);
    for (int i = 0; i < count; ++i) {
        // A spiral of even area: the sine of the elevation steps evenly, the azimuth by the golden angle.
        const double elevation = std::asin(top * (1.0 - 2.0 * (i + 0.5) / count));
        const double azimuth = i * 2.399963229728653;
        const double x = normal(random), y = normal(random), z = normal(random);
        readings.push_back(centre +
                           Vector3d(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                                    std::cos(elevation) * std::cos(azimuth)) *
                               radius +
                           Vector3d(x, y, z));
    }
    std::shuffle(readings.begin(), readings.end(), random);
    return readings;
}

}  // namespace altivue

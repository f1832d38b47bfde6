#pragma once
// The units the display shows values in: imperial (feet, nautical miles, knots) or metric (metres,
// kilometres, km/h), with the conversions from the stored imperial values.

namespace altivue::units {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kKilometresPerNauticalMile = 1.852;
constexpr double kKmhPerKnot = 1.852;

constexpr double distance(double nauticalMiles, bool metric) {
    return metric ? nauticalMiles * kKilometresPerNauticalMile : nauticalMiles;
}
constexpr double speed(double knots, bool metric) {
    return metric ? knots * kKmhPerKnot : knots;
}
constexpr double height(double feet, bool metric) {
    return metric ? feet * kMetresPerFoot : feet;
}
constexpr const char* distanceUnit(bool metric) {
    return metric ? "km" : "NM";
}
constexpr const char* speedUnit(bool metric) {
    return metric ? "km/h" : "kts";
}
constexpr const char* heightUnit(bool metric) {
    return metric ? "m" : "ft";
}

}  // namespace altivue::units

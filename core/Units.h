#pragma once
// The units the display shows values in: imperial (feet, nautical miles, knots) or metric (metres,
// kilometres, km/h), with the conversions from the stored imperial values.

namespace altivue::units {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kKilometresPerNauticalMile = 1.852;
constexpr double kKmhPerKnot = 1.852;
// The factor the sensors, the fusion and the guidance convert knots to metres per second with.
constexpr double kMetresPerSecondPerKnot = 0.514444444;
// Knots to km/h as the speed panels and the 3D view show them.
constexpr double kShownKmhPerKnot = kMetresPerSecondPerKnot * 3.6;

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

// Quantities a pilot enters: stored in imperial units (files keep them), shown and entered in the display's.
enum class Quantity { kDistance, kSpeed, kHeight, kGradient };

// Metric units per imperial unit; a gradient is feet per nautical mile, metric metres per kilometre.
constexpr double metricPerImperial(Quantity quantity) {
    switch (quantity) {
        case Quantity::kDistance:
            return kKilometresPerNauticalMile;
        case Quantity::kSpeed:
            return kKmhPerKnot;
        case Quantity::kHeight:
            return kMetresPerFoot;
        case Quantity::kGradient:
            return kMetresPerFoot / kKilometresPerNauticalMile;
    }
    return 1.0;
}
constexpr double shown(Quantity quantity, double stored, bool metric) {
    return metric ? stored * metricPerImperial(quantity) : stored;
}
constexpr double stored(Quantity quantity, double shown, bool metric) {
    return metric ? shown / metricPerImperial(quantity) : shown;
}
constexpr const char* unit(Quantity quantity, bool metric) {
    switch (quantity) {
        case Quantity::kDistance:
            return distanceUnit(metric);
        case Quantity::kSpeed:
            return speedUnit(metric);
        case Quantity::kHeight:
            return heightUnit(metric);
        case Quantity::kGradient:
            return metric ? "m per km" : "ft per NM";
    }
    return "";
}

}  // namespace altivue::units

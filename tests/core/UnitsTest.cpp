// The display's units: values entered in them come back as the stored imperial values.

#include "core/Units.h"

#include <gtest/gtest.h>

#include <string>

namespace altivue {
namespace {

using units::Quantity;

TEST(Units, EnteredValuesConvertToTheStoredUnits) {
    struct Case {
        Quantity quantity;
        double stored;     // imperial
        double shown;      // metric
        const char* unit;  // metric
        const char* imperialUnit;
    };
    const Case cases[] = {
        {Quantity::kDistance, 10.0, 18.52, "km", "NM"},
        {Quantity::kSpeed, 100.0, 185.2, "km/h", "kts"},
        {Quantity::kHeight, 1000.0, 304.8, "m", "ft"},
        // 300 ft per NM, the common 3-degree glide path: 49.4 m per km.
        {Quantity::kGradient, 300.0, 49.3737, "m per km", "ft per NM"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(units::shown(c.quantity, c.stored, true), c.shown, 1e-3) << c.unit;
        EXPECT_NEAR(units::stored(c.quantity, c.shown, true), c.stored, 1e-3) << c.unit;
        EXPECT_DOUBLE_EQ(units::shown(c.quantity, c.stored, false), c.stored) << c.imperialUnit;
        EXPECT_DOUBLE_EQ(units::stored(c.quantity, c.stored, false), c.stored) << c.imperialUnit;
        EXPECT_EQ(std::string(units::unit(c.quantity, true)), c.unit);
        EXPECT_EQ(std::string(units::unit(c.quantity, false)), c.imperialUnit);
    }
}

}  // namespace
}  // namespace altivue

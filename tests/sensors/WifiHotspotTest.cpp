/*
 * Checks the address and the refusals that a WifiHotspot built on a null pointer gives.
 */
#include "sensors/WifiHotspot.h"

#include "sensors/Socket.h"

#include <gtest/gtest.h>

using namespace altivue;

// The address is asked for twice to show that the first call leaves the answer unchanged.
TEST(WifiHotspot, OffersTheLimitedBroadcastAddressAndNoHotspot) {
    WifiHotspot hotspot(nullptr);
    for (int call = 0; call < 2; ++call) {
        std::uint32_t address = 0;
        ASSERT_TRUE(parseIpv4Text(hotspot.getBroadcastAddress(), address));
        EXPECT_EQ(address, 0xffffffffu);
    }
    EXPECT_FALSE(hotspot.createHotspot());
    EXPECT_FALSE(hotspot.joinHotspot());
}

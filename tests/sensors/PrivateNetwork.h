#pragma once
// A network of the test's own, so broadcasts and multicasts never reach the machine's real interfaces.

#include <sched.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace altivue::test {

// Runs body on a thread of its own inside a fresh network namespace holding a veth pair. Returns false when
// the namespace cannot be made (no privilege, no ip tool); the namespace ends with the thread.
inline bool runInPrivateNetwork(const std::function<void()>& body) {
    bool made = false;
    std::thread t([&] {
        if (unshare(CLONE_NEWNET) != 0) return;
        // Addresses without duplicate detection, so IPv6 is usable at once.
        const char* setup =
            "sysctl -q -w net.ipv6.conf.default.accept_dad=0 >/dev/null 2>&1; "
            "ip link set lo up && ip link add av0 type veth peer name av1 && "
            "ip addr add 10.231.0.1/24 dev av0 && ip addr add 10.231.0.2/24 dev av1 && "
            "ip link set av0 up && ip link set av1 up && ip route add default dev av0";
        if (std::system(setup) != 0) return;
        made = true;
        body();
    });
    t.join();
    return made;
}

}  // namespace altivue::test

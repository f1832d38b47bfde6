#pragma once
// For tests with an OpenGL window under the leak checker.

#include <dlfcn.h>

namespace altivue::test {

// Mesa unloads its software driver when the device closes; the driver's own leftovers then have no module
// name and the leak suppressions cannot apply. Keeping the driver mapped lets them apply.
inline void keepGlDriverLoaded() {
#if defined(__x86_64__)
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#elif defined(__aarch64__)
    dlopen("/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
}

}  // namespace altivue::test

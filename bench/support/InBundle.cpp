// Every benchmark runs in the bundle folder, where the program finds its media (textures, fonts) as it does
// when started; elsewhere textures and fonts would be missing and their drawing skipped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct InBundle {
    InBundle() {
        if (::chdir(ALTIVUE_BUNDLE_DIR) != 0) {
            std::perror("cannot enter the bundle folder " ALTIVUE_BUNDLE_DIR);
            std::exit(1);
        }
    }
} inBundle;

}  // namespace

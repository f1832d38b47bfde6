// The --capture option of the benchmarks (Capture.h).
#include "bench/Capture.h"

#include <cstring>

namespace altivue::bench {

std::string& captureFile() {
    static std::string file;
    return file;
}

// Takes --capture out of the arguments, so that the benchmark library sees only its own.
void takeCaptureOption(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--capture") == 0 && i + 1 < argc) {
            captureFile() = argv[++i];
        } else if (std::strncmp(argv[i], "--capture=", 10) == 0) {
            captureFile() = argv[i] + 10;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
}

}  // namespace altivue::bench

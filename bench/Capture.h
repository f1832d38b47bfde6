// A capture of a benchmark's last frame, for a person to look at: `--capture FILE` on the command line
// (support/BenchMain.cpp) names the PNG file; each drawing benchmark writes there the frame it reads back
// after its timed frames, so the last benchmark run leaves its picture (pick one with --benchmark_filter).
#pragma once

#include <irrlicht.h>

#include <cstdio>
#include <string>
#include <vector>

namespace altivue::bench {

// The file named by --capture; empty without it.
std::string& captureFile();
// Takes --capture FILE out of the arguments (for a benchmark with its own main).
void takeCaptureOption(int& argc, char** argv);

// Writes a frame read back before its swap (width x height, RGBA, bottom row first, as glReadPixels gives it)
// to the capture file, when one is named. Each call replaces the last: the file shows the last frame read. A
// frame of a named moment goes beside it, the moment's name added before the extension (last.png: last-zoomed.png).
inline void writeCapture(irr::video::IVideoDriver* driver, const std::vector<unsigned char>& pixels, int width,
                         int height, const char* moment = nullptr) {
    if (captureFile().empty() || !driver || pixels.size() < static_cast<std::size_t>(width) * height * 4) return;
    irr::video::IImage* image = driver->createImage(
        irr::video::ECF_A8R8G8B8, irr::core::dimension2du(static_cast<irr::u32>(width), static_cast<irr::u32>(height)));
    if (!image) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            image->setPixel(static_cast<irr::u32>(x), static_cast<irr::u32>(y),
                            irr::video::SColor(255, p[0], p[1], p[2]));
        }
    std::string file = captureFile();
    if (moment) {
        const std::size_t dot = file.rfind('.'), slash = file.rfind('/');
        file.insert(dot == std::string::npos || (slash != std::string::npos && dot < slash) ? file.size() : dot,
                    std::string("-") + moment);
    }
    if (!driver->writeImageToFile(image, file.c_str()))
        std::fprintf(stderr, "cannot write the capture %s\n", file.c_str());
    image->drop();
}

}  // namespace altivue::bench

#pragma once
// Devices for the GUI and drawing tests: the null driver for logic, the OpenGL driver (under Xvfb) for
// drawing, with pixels read back from a render-target texture.

#include "tests/support/GlDriverSupport.h"
#include "ui/Contrast.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <dlfcn.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace altivue::test {

inline irr::IrrlichtDevice* createTestDevice(irr::video::E_DRIVER_TYPE driver, irr::u32 width = 1024,
                                             irr::u32 height = 768) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = driver;
    parameters.WindowSize = irr::core::dimension2du(width, height);
    parameters.LoggingLevel = irr::ELL_ERROR;
    return irr::createDeviceEx(parameters);
}

// Owns a device for one test and closes it at the end.
class DeviceHolder {
public:
    explicit DeviceHolder(irr::IrrlichtDevice* device_) : device(device_) {}
    ~DeviceHolder() {
        if (!device) return;
        device->closeDevice();
        device->run();
        device->drop();
    }
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;
    irr::IrrlichtDevice* get() const { return device; }
    irr::IrrlichtDevice* operator->() const { return device; }

private:
    irr::IrrlichtDevice* device;
};

// Pixels read back from a render target, ARGB, row by row from the top.
struct Pixels {
    irr::u32 width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    irr::video::SColor at(int x, int y) const { return irr::video::SColor(argb[static_cast<size_t>(y) * width + x]); }
    // Pixels inside the rectangle for which the predicate holds.
    int count(const irr::core::recti& area, const std::function<bool(irr::video::SColor)>& predicate) const {
        int n = 0;
        for (int y = std::max(0, area.UpperLeftCorner.Y); y < std::min<int>(height, area.LowerRightCorner.Y); ++y)
            for (int x = std::max(0, area.UpperLeftCorner.X); x < std::min<int>(width, area.LowerRightCorner.X); ++x)
                if (predicate(at(x, y))) ++n;
        return n;
    }
};

// WCAG relative luminance of an opaque colour, and the contrast ratio of two (1 to 21).
inline double luminance(irr::video::SColor c) {
    return relativeLuminance(c);
}
inline double contrast(irr::video::SColor a, irr::video::SColor b) {
    return contrastRatio(a, b);
}

inline bool near(irr::video::SColor a, irr::video::SColor b, int tolerance = 2) {
    return std::abs(static_cast<int>(a.getAlpha()) - static_cast<int>(b.getAlpha())) <= tolerance &&
           std::abs(static_cast<int>(a.getRed()) - static_cast<int>(b.getRed())) <= tolerance &&
           std::abs(static_cast<int>(a.getGreen()) - static_cast<int>(b.getGreen())) <= tolerance &&
           std::abs(static_cast<int>(a.getBlue()) - static_cast<int>(b.getBlue())) <= tolerance;
}

// A test fixture with an OpenGL device; the test is skipped when no display can give one.
// The pixels of a render target (A8R8G8B8), row by row from the top.
inline Pixels readPixels(irr::video::ITexture* target, irr::u32 width, irr::u32 height) {
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.argb.resize(static_cast<size_t>(width) * height);
    const auto* data = static_cast<const std::uint32_t*>(target->lock(irr::video::ETLM_READ_ONLY));
    const irr::u32 pitch = target->getPitch() / 4;
    for (irr::u32 y = 0; y < height; ++y)
        for (irr::u32 x = 0; x < width; ++x) pixels.argb[static_cast<size_t>(y) * width + x] = data[y * pitch + x];
    target->unlock();
    return pixels;
}

// Runs `draw` with the render target (A8R8G8B8, width x height), cleared to `clear`, as the current target, and
// returns its pixels.
inline Pixels renderToTarget(irr::video::IVideoDriver* driver, irr::video::ITexture* target, irr::u32 width,
                             irr::u32 height, irr::video::SColor clear, const std::function<void()>& draw) {
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    driver->setRenderTarget(target, true, true, clear);
    // The engine keeps the screen's viewport across a target change; drawing works in the target's.
    const irr::core::recti screenViewport = driver->getViewPort();
    driver->setViewPort(irr::core::recti(0, 0, static_cast<irr::s32>(width), static_cast<irr::s32>(height)));
    draw();
    driver->setRenderTarget(nullptr, false, false);
    driver->setViewPort(screenViewport);
    driver->endScene();
    return readPixels(target, width, height);
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        keepGlDriverLoaded();
        device = createTestDevice(irr::video::EDT_OPENGL, 1024, 768);
        if (!device) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        driver = device->getVideoDriver();
        device->run();
    }
    void TearDown() override {
        if (target) driver->removeTexture(target);
        if (!device) return;
        device->closeDevice();
        device->run();
        device->drop();
    }

    // Runs `draw` with a render target of the given size, cleared to `clear`, as the current target, and
    // returns the target's pixels.
    Pixels render(irr::u32 width, irr::u32 height, irr::video::SColor clear, const std::function<void()>& draw) {
        if (!target || target->getSize() != irr::core::dimension2du(width, height)) {
            if (target) driver->removeTexture(target);
            target = driver->addRenderTargetTexture(irr::core::dimension2du(width, height), "test-target",
                                                    irr::video::ECF_A8R8G8B8);
        }
        Pixels pixels;
        if (!target) {
            ADD_FAILURE() << "no render target";
            return pixels;
        }
        return renderToTarget(driver, target, width, height, clear, draw);
    }

    irr::IrrlichtDevice* device = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
    irr::video::ITexture* target = nullptr;
};

}  // namespace altivue::test

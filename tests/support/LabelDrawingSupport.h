#pragma once
// Map labels for the drawing tests: a bitmap font, the label frame and the 2D renderer on the OpenGL
// driver, and a set of labels that overlap, run off the target's edge and use a character the font lacks.

#include "tests/support/DrawingSupport.h"
#include "ui/Renderer2D.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace altivue::test {

struct Label {
    std::wstring text;
    irr::core::vector2di topLeft;
    irr::video::SColor color, frameColor;
    irr::s32 grow = 0;  // pixels added to the frame box on every side
};

// Four labels on a 256 x 128 target: the second over the first, the last cut by the right edge.
inline std::vector<Label> mixedLabels() {
    using irr::video::SColor;
    return {
        {L"EDDS 118.800", {20, 20}, SColor(255, 0, 0, 255), SColor(255, 255, 255, 255)},
        {L"Wjq, (g) 7%", {60, 34}, SColor(255, 255, 255, 255), SColor(255, 15, 72, 136)},
        {L"A\x4e2d"
         L"B",
         {150, 90},
         SColor(255, 200, 40, 40),
         SColor(255, 250, 250, 120)},
        {L"EDGE", {230, 110}, SColor(255, 0, 0, 0), SColor(255, 255, 255, 255)},
    };
}

class LabelTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        renderer = std::make_unique<Renderer2D>(device);
        frame = std::make_unique<SkinFrame>(driver, renderer.get(), "media/labelBg.png", 0.3f, 0.05f);
        font = device->getGUIEnvironment()->getFont("media/font/BPG_ArialBold_18.xml");
        ASSERT_TRUE(frame->isLoaded());
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        frame.reset();
        renderer.reset();
        GlTest::TearDown();
    }
    // The text box and its frame box (a margin of 0.175 of the smaller side), as the map lays out a label.
    void boxes(const Label& label, irr::core::recti& box, irr::core::recti& frameBox) const {
        const irr::core::dimension2du d = font->getDimension(label.text.c_str());
        box = irr::core::recti(
            label.topLeft, irr::core::dimension2di(static_cast<irr::s32>(d.Width), static_cast<irr::s32>(d.Height)));
        const irr::s32 m = static_cast<irr::s32>(0.175 * std::min(box.getWidth(), box.getHeight()) + 0.5) + label.grow;
        frameBox = irr::core::recti(box.UpperLeftCorner - irr::core::vector2di(m, m),
                                    box.LowerRightCorner + irr::core::vector2di(m, m));
    }
    // The rectangle shrunk by `by` pixels on every side (a frame box's plate inside its rim).
    static irr::core::recti inset(const irr::core::recti& r, irr::s32 by) {
        return irr::core::recti(r.UpperLeftCorner + irr::core::vector2di(by, by),
                                r.LowerRightCorner - irr::core::vector2di(by, by));
    }

    std::unique_ptr<Renderer2D> renderer;
    std::unique_ptr<SkinFrame> frame;
    irr::gui::IGUIFont* font = nullptr;
};

}  // namespace altivue::test

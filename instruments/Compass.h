#pragma once
// The compass: a card turned by the heading (or, from a sensor without heading, the GPS ground track), a
// fixed aircraft symbol and a heading bug that the pilot sets by touching the dial. A card turned by a track
// says "TRK" below the aircraft symbol. The screen manager also
// keeps one as a small framed overlay instrument.

#include "instruments/FramedInstrument.h"
#include "instruments/InstrumentFactory.h"

#include <optional>
#include <string>

namespace altivue {

class SensorManager;

// The heading the compass shows after this frame: the routed heading record when the routed sensor serves
// headings, else the GPS ground track when it serves GPS; nothing without a usable record. isTrack (when
// given) tells whether the value is a ground track rather than the nose's heading: the GPS track, or a heading
// record marked as the track.
std::optional<double> readHeading(SensorManager* sensors, bool* isTrack = nullptr);
// The bug offset that points the bug at the point (x, y) of a touch rectangle for the heading.
double bugOffsetForTouch(const irr::core::recti& rect, irr::s32 x, irr::s32 y, double heading);

class Compass : public FramedInstrument {
public:
    explicit Compass(InstrumentContext* context);
    void render(irr::core::recti& viewport) override;
    // Sets the bug by a left-button release or a drag inside the last drawn viewport (consumed: false).
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "Compass"; }

    double getHeading() const { return heading_; }
    double getBugOffset() const { return bugOffset_; }

private:
    irr::video::ITexture* backMask_;
    irr::video::ITexture* bezel_;
    irr::video::ITexture* card_;
    irr::video::ITexture* bug_;
    irr::video::ITexture* plane_;
    double heading_ = 0;
    double bugOffset_ = 0;
    irr::core::recti touchRect_;
};

class CompassFactory : public InstrumentFactory {
public:
    explicit CompassFactory(InstrumentContext* context);
    IPanel* createPanel() override;
};

}  // namespace altivue

/*
 * Draws a compass dial each frame and turns touches on it into the position of a bug. Rendering
 * fetches a heading or ground track through readHeading, keeps the last usable value in heading_,
 * and draws card, symbol, bugs and bezel over each other in that order. Touch handling depends on
 * state left by rendering: it tests against the viewport last drawn and measures the bug against
 * the heading last shown.
 */
#include "instruments/Compass.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Renderer2D.h"

namespace altivue {

namespace {

const irr::video::SColor kHeadingBugColor(0xffff8600);
const irr::video::SColor kCourseBugColor(0xffff50ff);
const irr::video::SColor kTrackCaptionColor(0xff40e0ff);
// The "TRK" caption's place below the centre, in heights of the face.
constexpr double kTrackCaptionBelow = 0.2;

}  // namespace

// A served heading decides alone: when its record is not usable the result is empty, and the GPS
// track is not tried in its place. The track is used only when no heading is served, and then
// needs a fix that carries one at level GOOD.
std::optional<double> readHeading(SensorManager* sensors, bool* isTrack) {
    if (isTrack) *isTrack = false;
    const Reading<Heading_Data> reading = ownShipOf(sensors).heading();
    if (reading.isServed()) {
        const auto* record = reading.usable();
        if (!record) return std::nullopt;
        if (isTrack) *isTrack = record->isTrack;
        return record->heading;
    }
    // The track of a fix the sensor vouches for, when the fix carries one.
    const GPS_Data* fix = reading.gps();
    if (!fix || !fix->hasGroundTrack || reading.gpsLevel() != GOOD) return std::nullopt;
    if (isTrack) *isTrack = true;
    return fix->groundTrack;
}

// The current heading is subtracted because render adds it again when it turns the bug. A touch
// direction of 90 at heading 30 gives 90 - 90 - 30 = -30, drawn at 30 - 30 = 0; at heading 40 the
// same offset is drawn at 10, so the bug moves with the card.
double bugOffsetForTouch(const irr::core::recti& rect, irr::s32 x, irr::s32 y, double heading) {
    const irr::s32 cx = (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2;
    const irr::s32 cy = (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2;
    return gauge::touchDirection(x - cx, y - cy) - 90.0 - heading;
}

Compass::Compass(InstrumentContext* context)
    : FramedInstrument(context),
      backMask_(loadTexture(context, media::kGaugeBackBack)),
      bezel_(loadTexture(context, media::kGaugeBackAlpha)),
      card_(loadTexture(context, "media/comp_bg.png")),
      bug_(loadTexture(context, "media/comp_bug.png")),
      plane_(loadTexture(context, "media/comp_plane.png")) {}

void Compass::render(irr::core::recti& viewport) {
    // Kept for onEvent, which receives no viewport of its own.
    touchRect_ = viewport;
    // Without a usable heading the card stays where it was, under the failure flag.
    bool track = false;
    const std::optional<double> heading = readHeading(context_->sensorManager.get(), &track);
    if (heading) heading_ = *heading;
    RoundFace face(context_, viewport);
    face.drawFace(card_, static_cast<irr::f32>(heading_));
    face.drawFace(plane_);
    face.setColor(kHeadingBugColor);
    face.drawFace(bug_, static_cast<irr::f32>(heading_ + bugOffset_));
    // The course of the current procedure, marked on the card while its guidance holds.
    ProcedureManager* procedures = context_->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getGuidingProcedure() : nullptr;
    // A negative course means there is none to mark. The course is subtracted from the heading, so
    // flying heading 90 on course 90 draws the bug at 0.
    if (procedure && procedure->getCourse() >= 0.0) {
        face.setColor(kCourseBugColor);
        face.drawFace(bug_, static_cast<irr::f32>(heading_ - procedure->getCourse()));
    }
    if (hasOutline_) {
        face.setColor(background_);
        face.drawSquare(backMask_);
    }
    // The tint stays set on the face, so it goes back to white here; otherwise the bezel would
    // take the colour of the last bug or of the background.
    face.setColor(0xffffffff);
    face.drawSquare(bezel_);
    face.end();
    if (heading && track) face.drawCaption(L"TRK", kTrackCaptionBelow, kTrackCaptionColor);
    if (!heading) face.drawFlag(L"HDG");
    drawOutline(face.square());
}

bool Compass::onEvent(const irr::SEvent& event) {
    if (event.EventType != irr::EET_MOUSE_INPUT_EVENT) return true;
    const irr::SEvent::SMouseInput& mouse = event.MouseInput;
    // A release sets the bug as well as a drag, so a plain tap without movement works.
    const bool release = mouse.Event == irr::EMIE_LMOUSE_LEFT_UP;
    const bool drag = mouse.Event == irr::EMIE_MOUSE_MOVED && mouse.isLeftPressed();
    if (!release && !drag) return true;
    // Edges included.
    if (mouse.X < touchRect_.UpperLeftCorner.X || mouse.X > touchRect_.LowerRightCorner.X ||
        mouse.Y < touchRect_.UpperLeftCorner.Y || mouse.Y > touchRect_.LowerRightCorner.Y)
        return true;
    bugOffset_ = bugOffsetForTouch(touchRect_, mouse.X, mouse.Y, heading_);
    return false;
}

// ---- Factory ----

CompassFactory::CompassFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Compass", {"media/comp_preview.png"}, {}, 1, SensorSlots::Always) {}

IPanel* CompassFactory::createPanel() {
    return adopt(new Compass(context_));
}

}  // namespace altivue

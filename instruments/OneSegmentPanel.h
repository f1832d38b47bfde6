#pragma once
// The single-value panel: one quantity (heading, bearing, times, distance, next waypoint, speed, altitude, date,
// position, satellites, cabin pressure, temperature or pressure altitude) as a caption over a large value on
// the shared tinted frame.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <memory>
#include <string>

namespace altivue {

class InstrumentContext;
class SkinFrame;

enum SegmentType : int {
    kSegmentHeading = 0,
    kSegmentBearing,
    kSegmentEte,
    kSegmentEta,
    kSegmentDistance,
    kSegmentNextWaypoint,
    kSegmentGroundSpeed,
    kSegmentAltitude,
    kSegmentUtc,
    kSegmentDate,
    kSegmentPosition,
    kSegmentSatellites,
    kSegmentPressureInside,
    kSegmentTemperatureInside,
    kSegmentPressureAltitudeInside,
    kSegmentTypeCount
};

// The stored type names, in the order of the settings dialog's choice list.
extern const char* const kSegmentTypeNames[kSegmentTypeCount];
// The index of the name; -1 when it names no type.
int segmentTypeFromName(const std::string& name);
// The choice list of the settings dialog: the names joined by ';'.
std::string segmentTypeChoices();
// The caption on the panel (metric chooses the ground speed's unit; headingIsTrack names the heading panel's
// value a track, otherwise a heading) and in the preview.
std::string segmentCaption(int type, bool metric, bool headingIsTrack = true);
std::string segmentPreviewCaption(int type);

// The value text of the type as the routed sensors, the current procedure and the chart give it now: "n/A"
// when it is missing ("-" for a next waypoint that is no chart element).
std::wstring segmentValue(InstrumentContext* context, int type, bool metric);

// Pressure altitude in the standard atmosphere: metres (metric) or feet above the 1013.25 hPa level.
double pressureAltitude(double hectopascals, bool metric);
// Hours, minutes and seconds of a duration, "HH:MM:SS" (more hour digits from 100 hours on).
std::string durationText(std::int32_t seconds);

class OneSegmentPanel : public IPanel {
public:
    OneSegmentPanel(InstrumentContext* context, irr::video::SColor color, int type);

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "OneSegmentPanel"; }

    int getType() const { return type_; }
    irr::video::SColor getColor() const { return color_; }

private:
    InstrumentContext* context_;
    irr::video::SColor color_;
    int type_;
    std::shared_ptr<SkinFrame> frame_;
};

// The frame in the colour with a caption over a value: the single-value panel's face, also its preview.
void drawSegmentFace(InstrumentContext* context, SkinFrame* frame, const irr::core::recti& rect,
                     irr::video::SColor color, const std::wstring& caption, const std::wstring& value);

class OneSegmentPanelFactory : public InstrumentFactory {
public:
    explicit OneSegmentPanelFactory(InstrumentContext* context);
    // A Type that names no value type keeps the type loaded before (HEADING in a new factory).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    // The tinted preview with the type's preview caption over "n/A".
    void drawPreview(const irr::core::recti& rect) override;
    irr::video::SColor getColor() const { return color_; }
    int getType() const { return type_; }

private:
    irr::video::SColor color_{0xff000080};
    int type_ = 0;
};

}  // namespace altivue

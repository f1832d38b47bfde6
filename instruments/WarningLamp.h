#pragma once
// The warning lamp: a small square lit green, yellow or red by the overall sensor warning level, or by one of
// the current procedure's deviation alarms. A touch on a sensor lamp lists the active sensors.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <string>

namespace altivue {

class InstrumentContext;

enum LampType : int { kLampDefaultSensors = 0, kLampAltitude = 1, kLampCourse = 2, kLampSpeed = 3, kLampTypeCount };

extern const char* const kLampTypeNames[kLampTypeCount];
// -1 for a text that names no lamp type.
int lampTypeFromName(const std::string& name);
// The base image of the type and, for the sensor lamp, its overlay (null for the others).
const char* lampBaseImage(int type);
constexpr const char* kLampOverlay = "media/lamp.png";

// The lamp's colour now.
irr::video::SColor lampColor(InstrumentContext* context, int type);
// "Sensor Details:" followed by each distinct active sensor that serves a data type, with its status.
std::string sensorDetailsText(InstrumentContext* context);

class WarningLamp : public IPanel {
public:
    WarningLamp(InstrumentContext* context, int type);

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "WarningLamp"; }

    int getType() const { return type_; }

private:
    InstrumentContext* context_;
    int type_;
    irr::video::ITexture* base_;
    irr::video::ITexture* overlay_ = nullptr;
    irr::core::recti touch_;
};

// True for a left-button press inside the rectangle, edges included.
bool isPressInside(const irr::SEvent& event, const irr::core::recti& rect);

class WarningLampFactory : public InstrumentFactory {
public:
    explicit WarningLampFactory(InstrumentContext* context);
    // A Type that names no lamp type keeps the type loaded before (DEFAULTSENSORS in a new factory).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;
    int getType() const { return type_; }

private:
    int type_ = 0;
};

}  // namespace altivue

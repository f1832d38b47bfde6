/*
 * Colours a lamp from live state each time it is drawn. The type number picks the source: the
 * default type reads the sensor manager's warning level, the others read one deviation alarm of
 * the current procedure. render also stores the square it drew in, which onEvent uses to find
 * presses, so touches follow the last frame. On the sensor lamp a press opens a box with the
 * sensor texts. The factory turns the ini text into the type number and gives it to each new
 * panel.
 */
#include "instruments/WarningLamp.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/Renderer2D.h"

#include <set>

namespace altivue {

// Indexed by LampType, so the order has to follow the enum; the choice list in the factory's
// constructor carries the same names.
const char* const kLampTypeNames[kLampTypeCount] = {"DEFAULTSENSORS", "ALTITUDE", "COURSE", "SPEED"};

namespace {

constexpr irr::u32 kGreen = 0xff00ff00;
constexpr irr::u32 kYellow = 0xffffff00;
constexpr irr::u32 kRed = 0xffff0000;
constexpr irr::u32 kWhite = 0xffffffff;
constexpr std::int32_t kDataTypeCount = 18;

}  // namespace

int lampTypeFromName(const std::string& name) {
    for (int i = 0; i < kLampTypeCount; ++i)
        if (name == kLampTypeNames[i]) return i;
    return -1;
}

const char* lampBaseImage(int type) {
    switch (type) {
        case kLampAltitude:
            return "media/lamp_alt.png";
        case kLampCourse:
            return "media/lamp_course.png";
        case kLampSpeed:
            return "media/lamp_speed.png";
        default:
            return "media/lamp_bg.png";
    }
}

// The event type is tested first because MouseInput is a union member of SEvent and holds mouse
// data only for mouse events.
bool isPressInside(const irr::SEvent& event, const irr::core::recti& rect) {
    if (event.EventType != irr::EET_MOUSE_INPUT_EVENT || event.MouseInput.Event != irr::EMIE_LMOUSE_PRESSED_DOWN)
        return false;
    const irr::s32 x = event.MouseInput.X, y = event.MouseInput.Y;
    return x >= rect.UpperLeftCorner.X && x <= rect.LowerRightCorner.X && y >= rect.UpperLeftCorner.Y &&
           y <= rect.LowerRightCorner.Y;
}

// For the sensor lamp a missing manager counts as GOOD and gives green. For the others white means
// that nothing is watched: no procedure, the null procedure, a switched-off alarm or an unknown
// type. A raised alarm is yellow; red comes from the sensor level alone.
irr::video::SColor lampColor(InstrumentContext* context, int type) {
    if (type == kLampDefaultSensors) {
        const std::int32_t level = context->sensorManager ? context->sensorManager->getWarningLevel() : GOOD;
        return level == MAYBE_WRONG ? kYellow : level == WRONG ? kRed : kGreen;
    }
    ProcedureManager* procedures = context->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
    if (!procedure || procedure == procedures->getNullProcedure()) return kWhite;
    bool enabled = false, raised = false;
    switch (type) {
        case kLampAltitude:
            enabled = procedure->verticalAlarmEnabled != 0;
            raised = procedure->isVerticalDeviationAlarm();
            break;
        case kLampCourse:
            enabled = procedure->lateralAlarmEnabled != 0;
            raised = procedure->isLateralDeviationAlarm();
            break;
        case kLampSpeed:
            enabled = procedure->speedAlarmEnabled != 0;
            raised = procedure->isSpeedDeviationAlarm();
            break;
        default:
            break;
    }
    if (!enabled) return kWhite;
    return raised ? kYellow : kGreen;
}

std::string sensorDetailsText(InstrumentContext* context) {
    std::string text = "Sensor Details:\n\n";
    SensorManager* sensors = context->sensorManager.get();
    if (!sensors) return text;
    const ISensor* nullSensor = sensors->getSensorAt(0);
    std::set<const ISensor*> listed;
    for (std::int32_t type = 0; type < kDataTypeCount; ++type) {
        ISensor* sensor = sensors->getSensor(type);
        // insert reports false for a sensor already in the set, so one that serves, say, types 2
        // and 5 is listed once, at type 2.
        if (!sensor || sensor == nullSensor || !listed.insert(sensor).second) continue;
        text += "Sensor: " + sensor->getName() + "\n" + sensor->getStatusText() + "\n";
    }
    return text;
}

WarningLamp::WarningLamp(InstrumentContext* context, int type)
    : context_(context), type_(type), base_(loadTexture(context, lampBaseImage(type))) {
    if (type_ == kLampDefaultSensors) overlay_ = loadTexture(context, kLampOverlay);
}

void WarningLamp::render(irr::core::recti& viewport) {
    toCenteredSquare(viewport);
    touch_ = viewport;
    Renderer2D& renderer = *context_->renderer2D;
    renderer.setColor(lampColor(context_, type_));
    drawTexture(renderer, base_, viewport.UpperLeftCorner, viewport.getWidth(), viewport.getHeight(), {0, 0}, 0);
    // White again, or the overlay would take on the lamp colour.
    renderer.setColor(kWhite);
    if (type_ == kLampDefaultSensors)
        drawTexture(renderer, overlay_, viewport.UpperLeftCorner, viewport.getWidth(), viewport.getHeight(), {0, 0}, 0);
}

bool WarningLamp::onEvent(const irr::SEvent& event) {
    // Events the lamp has no use for return true; the press that opens the box returns false.
    if (type_ != kLampDefaultSensors || !isPressInside(event, touch_)) return true;
    new CMBox(context_->device, toWide(sensorDetailsText(context_)).c_str(), L"Ok", nullptr, -1, -1, true, 0.75f,
              0.75f);
    return false;
}

// ---- Factory ----

WarningLampFactory::WarningLampFactory(InstrumentContext* context)
    : InstrumentFactory(context, "WarningLamp", {kLampOverlay, lampBaseImage(kLampDefaultSensors)},
                        {{"Type", "WarningLamp Type: ", "DEFAULTSENSORS;ALTITUDE;COURSE;SPEED", kChoiceRow}}, kNoSlots,
                        SensorSlots::Always) {}

void WarningLampFactory::load(IniFile& ini, const std::string& section) {
    const int type = lampTypeFromName(ini.getValue(section, "Type"));
    // Leaving before any change keeps type_ and the preview image in step.
    if (type < 0) return;
    type_ = type;
    // Slot 1 is the base image and slot 0 the overlay, as ordered in the constructor's list;
    // drawPreview relies on it.
    previews_[1] = loadTexture(context_, lampBaseImage(type_));
}

IPanel* WarningLampFactory::createPanel() {
    return adopt(new WarningLamp(context_, type_));
}

void WarningLampFactory::drawPreview(const irr::core::recti& rect) {
    irr::core::recti square = rect;
    toCenteredSquare(square);
    Renderer2D& renderer = *context_->renderer2D;
    // The preview is a fixed green and asks neither the sensors nor the procedure.
    renderer.setColor(0xff00ff00);
    drawTexture(renderer, previews_[1], square.UpperLeftCorner, square.getWidth(), square.getHeight(), {0, 0}, 0);
    renderer.setColor(0xffffffff);
    if (type_ == kLampDefaultSensors)
        drawTexture(renderer, previews_[0], square.UpperLeftCorner, square.getWidth(), square.getHeight(), {0, 0}, 0);
}

}  // namespace altivue

#pragma once
// A whole application context (null driver, or OpenGL under a display) whose sensor manager routes every
// data type to one fake sensor, whose records a test sets.

#include "core/IniFile.h"
#include "sensors/LogFileSensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "tests/sensors/FakeSensors.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DrawingSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace altivue::test {

// Routes the listed types to one fake sensor serving exactly them (sensor 1); returns that sensor.
inline FakeSensor* routeToFakeSensor(SensorManager& manager, const std::vector<std::int32_t>& types) {
    if (!manager.getSensorDataFactory(0)) registerRecordFactories(manager);
    auto* factory = new FakeSensorFactory(manager, "fake", types);
    manager.addSensorFactory(factory);
    std::string text = "SensorCount = 2\n";
    for (std::int32_t type : types) text += "D" + std::to_string(type) + " = 1\n";
    text += "[S1]\nFactoryIndex = " + std::to_string(manager.getSensorFactoryCount() - 1) + "\n";
    IniFile ini;
    ini.parseText(text.c_str());
    manager.clearSensors();
    manager.loadConfiguration(ini);
    return factory->created.empty() ? nullptr : factory->created.back();
}

// Routes every data type to a log replay (sensor 1) of a recording the logs folder does not hold, as a
// configuration names one whose file was deleted; returns that sensor.
inline ISensor* routeToMissingReplay(SensorManager& manager, const std::string& logsFolder) {
    if (!manager.getSensorDataFactory(0)) registerRecordFactories(manager);
    manager.addSensorFactory(new LogFileSensorFactory(&manager, logsFolder));
    std::string text = "SensorCount = 2\n";
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) text += "D" + std::to_string(type) + " = 1\n";
    text += "[S1]\nFactoryIndex = " + std::to_string(manager.getSensorFactoryCount() - 1) +
            "\nfileName = Logs/gone.dat\nlevel = GOOD\n";
    IniFile ini;
    ini.parseText(text.c_str());
    manager.clearSensors();
    manager.loadConfiguration(ini);
    return manager.getSensorCount() == 2 ? manager.getSensorAt(1) : nullptr;
}

// The shown element with that text that was added last (the top dialog's, before a dialog behind it).
inline irr::gui::IGUIElement* lastShown(irr::gui::IGUIElement* element, const wchar_t* text) {
    if (!element->isVisible()) return nullptr;
    const auto& children = element->getChildren();
    for (auto it = children.getLast(); it != children.end(); --it)
        if (irr::gui::IGUIElement* found = lastShown(*it, text)) return found;
    return element->getText() && std::wstring(element->getText()) == text ? element : nullptr;
}

template <class Record>
Record& recordOf(FakeSensor& sensor, std::int32_t type) {
    return *static_cast<Record*>(sensor.getData(type));
}

// The attitude record of a pitch (nose up positive) and a bank (right wing down positive), in degrees: the
// rotation's third column is the forward axis, its second column the aircraft's up axis.
inline Matrix3x3 attitudeMatrix(double pitchDegrees, double bankDegrees) {
    const double p = pitchDegrees * 3.14159265358979323846 / 180.0;
    const double b = bankDegrees * 3.14159265358979323846 / 180.0;
    // Forward: (0, sin p, cos p); up before bank: (0, cos p, -sin p); right: (1, 0, 0). Banking turns up towards
    // right about forward.
    const double fwd[3] = {0, std::sin(p), std::cos(p)};
    const double up0[3] = {0, std::cos(p), -std::sin(p)};
    const double right[3] = {1, 0, 0};
    double up[3];
    for (int i = 0; i < 3; ++i) up[i] = std::cos(b) * up0[i] + std::sin(b) * right[i];
    Matrix3x3 m;
    for (int row = 0; row < 3; ++row) {
        m(row, 0) = 0;
        m(row, 1) = up[row];
        m(row, 2) = fwd[row];
    }
    // First column: up x forward keeps the frame right-handed.
    m(0, 0) = up[1] * fwd[2] - up[2] * fwd[1];
    m(1, 0) = up[2] * fwd[0] - up[0] * fwd[2];
    m(2, 0) = up[0] * fwd[1] - up[1] * fwd[0];
    return m;
}

// States of a fake sensor that a display must show as readings or flag: its level, whether it still
// delivers (past the staleness bound when not), and whether the display is flagged then.
struct FlagCase {
    const char* what;
    SensorWarningLevel level;
    bool delivering;
    bool flagged;
};
inline const std::vector<FlagCase>& flagCases() {
    static const std::vector<FlagCase> cases = {
        {"good", GOOD, true, false},       {"maybe wrong", MAYBE_WRONG, true, true}, {"wrong", WRONG, true, true},
        {"good again", GOOD, true, false}, {"stopped", GOOD, false, true},
    };
    return cases;
}

// Places on the two lines of the failure flag's cross over the area (between its corners moved in by an eighth
// of its shorter side), a fifth of the way from each end, that show the flag's red; 4 when the cross is there.
inline int failureCrossProbes(const Pixels& pixels, const irr::core::recti& area) {
    const auto red = [](irr::video::SColor c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    const irr::s32 inset = std::min(area.getWidth(), area.getHeight()) / 8;
    const irr::core::vector2di a = area.UpperLeftCorner + irr::core::vector2di(inset, inset);
    const irr::core::vector2di b = area.LowerRightCorner - irr::core::vector2di(inset, inset);
    int probes = 0;
    for (const double f : {0.2, 0.8}) {
        const irr::s32 x = a.X + static_cast<irr::s32>(f * (b.X - a.X));
        const irr::s32 down = a.Y + static_cast<irr::s32>(f * (b.Y - a.Y));
        const irr::s32 up = b.Y - static_cast<irr::s32>(f * (b.Y - a.Y));
        for (const irr::s32 y : {down, up})
            if (pixels.count(irr::core::recti(x - 2, y - 2, x + 3, y + 3), red) >= 4) ++probes;
    }
    return probes;
}

}  // namespace altivue::test

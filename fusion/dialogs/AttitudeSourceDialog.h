#pragma once
// The first question of the fusion sensor: may the device's own sensors give the attitude, or only the
// satellite position? A probe engine tests which sensors the device has while the dialog keeps drawing
// frames; the choice makes the sensor's engine (not started).

#include <irrlicht.h>

#include <array>
#include <functional>
#include <memory>

#include "fusion/InternalSensorFusion.h"

namespace altivue {

class DialogLayout;
class IniFile;
class UiContext;

class AttitudeSourceDialog {
public:
    static constexpr const char* kHelpPage = "Accuracy.hti";
    static constexpr const wchar_t* kMissingSensorsText =
        L"Error: Your device does not have the required sensors for AHRS.";
    static constexpr const wchar_t* kTestingText = L"Testing your internal sensors...";

    // makeEngine creates an engine (not started) with the attitude enabled or not; it makes the probe too.
    AttitudeSourceDialog(UiContext* context, std::function<std::unique_ptr<InternalSensorFusion>(bool)> makeEngine);
    ~AttitudeSourceDialog();
    AttitudeSourceDialog(const AttitudeSourceDialog&) = delete;
    AttitudeSourceDialog& operator=(const AttitudeSourceDialog&) = delete;

    // Runs until the pilot chooses; the engine then belongs to the caller. Null when the device stopped first.
    std::unique_ptr<InternalSensorFusion> run(bool& attitudeEnabled);

    // The text of the test result for gyroscope, accelerometer, magnetometer (and the fix, never shown).
    static std::wstring describeSensors(const std::array<bool, 4>& available);

    // For tests: the elements of the running dialog (null outside run).
    irr::gui::IGUIElement* getElement(const char* id) const;

private:
    UiContext* context_;
    std::function<std::unique_ptr<InternalSensorFusion>(bool)> makeEngine_;
    std::unique_ptr<InternalSensorFusion> probe_;
    std::unique_ptr<IniFile> layoutText_;
    std::unique_ptr<DialogLayout> layout_;
};

}  // namespace altivue

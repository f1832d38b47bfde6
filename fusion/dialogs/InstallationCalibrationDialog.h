#pragma once
// How the device is mounted in the aircraft: roll, pitch and yaw offsets typed, stepped by one degree or
// taken from the measured gravity, and the start of the gyro-rate calibration. While it runs, a model of the
// device turned by the offsets is drawn over a picture of an instrument panel, beside live previews of an
// attitude indicator and a compass. Built once, hidden; each run is modal.

#include <irrlicht.h>

#include <array>
#include <functional>
#include <memory>

#include "core/DerivativeFilter.h"

namespace altivue {

class CMBox;
class IPanel;
class InternalSensorFusion;
class UiContext;

class InstallationCalibrationDialog {
public:
    static constexpr const char* kHelpPage = "Calibration.hti";
    static constexpr const char* kAtRestError =
        "Pitch/Roll calibration error:\nPlease make sure your device is at rest.\nYou may also perform a gyro rate "
        "calibration.";
    // Makes the preview instruments (the compass when the flag is set); may answer null.
    using PreviewMaker = std::function<std::unique_ptr<IPanel>(bool compass)>;

    enum Row { kRoll, kPitch, kYaw };

    InstallationCalibrationDialog(UiContext* context, const PreviewMaker& makePreview);
    // Removes the window, the model and its camera.
    ~InstallationCalibrationDialog();
    InstallationCalibrationDialog(const InstallationCalibrationDialog&) = delete;
    InstallationCalibrationDialog& operator=(const InstallationCalibrationDialog&) = delete;

    // Runs until Ok, Cancel or Help closes it or the device stops.
    void run(InternalSensorFusion& engine);

    // The drawing of one frame's picture, model and previews (for tests, with any boxes' values).
    void drawPreviews();

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIEditBox* getBox(Row row) const { return boxes_[row]; }
    irr::gui::IGUIButton* getStepButton(Row row, bool up) const { return steps_[row][up ? 1 : 0]; }
    irr::gui::IGUIButton* getAutomaticButton() const { return automatic_; }
    irr::gui::IGUIButton* getOkButton() const { return ok_; }
    irr::gui::IGUIButton* getCancelButton() const { return cancel_; }
    irr::gui::IGUIButton* getHelpButton() const { return help_; }
    irr::gui::IGUIStaticText* getMeasuredLabel() const { return measured_; }
    const irr::core::recti& getPictureRect() const { return picture_; }

private:
    void measure(InternalSensorFusion& engine, const std::array<double, 3>& offsets);
    std::array<double, 3> boxValues() const;  // pitch, yaw, roll
    void setBox(Row row, double value);

    UiContext* context_;
    irr::s32 width_;
    irr::s32 height_;
    irr::gui::IGUIWindow* window_ = nullptr;  // grabbed until the destructor
    std::array<irr::gui::IGUIEditBox*, 3> boxes_{};
    // Pitch, yaw and roll as last read from complete numbers in the boxes.
    mutable std::array<double, 3> lastValues_{};
    std::array<std::array<irr::gui::IGUIButton*, 2>, 3> steps_{};
    irr::gui::IGUIButton* gyro_ = nullptr;
    irr::gui::IGUIButton* automatic_ = nullptr;
    irr::gui::IGUIButton* ok_ = nullptr;
    irr::gui::IGUIButton* cancel_ = nullptr;
    irr::gui::IGUIButton* help_ = nullptr;
    irr::gui::IGUIStaticText* measured_ = nullptr;
    irr::core::recti picture_;
    irr::core::recti attitudeRect_;
    irr::core::recti compassRect_;
    irr::video::ITexture* cockpit_ = nullptr;
    irr::scene::IAnimatedMeshSceneNode* model_ = nullptr;
    irr::scene::ICameraSceneNode* camera_ = nullptr;
    std::unique_ptr<IPanel> attitudePreview_;
    std::unique_ptr<IPanel> compassPreview_;

    // State of one run.
    bool previewsShown_ = true;
    bool applyNextPass_ = false;
    CMBox* question_ = nullptr;
    std::unique_ptr<VectorDerivativeFilter> gravity_;
    double measuredPitch_ = 0.0;
    double measuredRoll_ = 0.0;
    double strength_ = 0.0;
    Vector3d direction_;
};

}  // namespace altivue

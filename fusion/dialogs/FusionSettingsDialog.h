#pragma once
// The full-screen editor of the fusion settings of one sensor section: time-out, mode, the low-pass widths,
// rest thresholds, fallback speed, gyro recovery, roll contribution, the GPS filter with its limits and the
// auto-calibration. Built once, hidden; each run fills it from the section and writes every key back on Ok.

#include <irrlicht.h>

#include <array>
#include <string>
#include <vector>

#include "fusion/FusionSettings.h"

namespace altivue {

class IniFile;
class UiContext;

class FusionSettingsDialog {
public:
    // The boxes, in the order of kFields in the source.
    enum Box {
        kTimeout,
        kSlerpPerSecond,
        kRollContribution,
        kFallbackSpeed,
        kAccSigma,
        kMagSigma,
        kAngularSigma,
        kMaxAcc,
        kGpsK,
        kAutoCalibFactor,
        kRestAcc,
        kRestGyr,
        kAutoCalibRecoveryTime,
        kBoxCount
    };
    static constexpr const char* kHelpPage = "SensorFusion.hti";

    // Builds the hidden window; modeNames fill the "Mode: " combo box.
    FusionSettingsDialog(UiContext* context, const std::vector<std::wstring>& modeNames);
    ~FusionSettingsDialog();
    FusionSettingsDialog(const FusionSettingsDialog&) = delete;
    FusionSettingsDialog& operator=(const FusionSettingsDialog&) = delete;

    // Runs the dialog modally. The GPS filter flag, MaxAcc and gpsK of settings are taken from the section
    // when it opens; on Ok every box is read into settings and all fifteen keys are written into the section
    // (the caller saves the store). False after Cancel or when the device stopped.
    bool run(IniFile& ini, const std::string& section, FusionSettings& settings);

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIEditBox* getBox(Box box) const { return boxes_[box]; }
    irr::gui::IGUICheckBox* getGpsFilterCheck() const { return gpsFilter_; }
    irr::gui::IGUIComboBox* getModeChoice() const { return mode_; }
    irr::gui::IGUIButton* getOkButton() const { return ok_; }
    irr::gui::IGUIButton* getCancelButton() const { return cancel_; }
    irr::gui::IGUIButton* getHelpButton() const { return help_; }

private:
    // Every box holds a complete number; otherwise a message says what is wrong and the dialog stays.
    bool boxesHoldNumbers() const;
    void fill(IniFile& ini, const std::string& section, FusionSettings& settings);
    void read(FusionSettings& settings) const;
    static void write(IniFile& ini, const std::string& section, const FusionSettings& settings);

    UiContext* context_;
    irr::s32 width_;
    irr::s32 height_;
    irr::gui::IGUIWindow* window_ = nullptr;  // grabbed until the destructor
    std::array<irr::gui::IGUIEditBox*, kBoxCount> boxes_{};
    irr::gui::IGUICheckBox* gpsFilter_ = nullptr;
    irr::gui::IGUIComboBox* mode_ = nullptr;
    irr::gui::IGUIButton* ok_ = nullptr;
    irr::gui::IGUIButton* cancel_ = nullptr;
    irr::gui::IGUIButton* help_ = nullptr;
};

}  // namespace altivue

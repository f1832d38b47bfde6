#pragma once
// The glide information panel: the glide ratio flown over the last 30 seconds, the altitude at which a straight
// glide would reach the current procedure's destination (with an assumed ratio and with the ratio flown), and
// the average vertical speed, on the tinted frame of the single-value panels.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <deque>
#include <memory>
#include <string>

namespace altivue {

class InstrumentContext;
class SkinFrame;

// Samples of one quantity over time (seconds), at least 0.1 s apart and kept for 60 s.
class SampleHistory {
public:
    static constexpr double kMinSpacing = 0.1;
    static constexpr double kRetention = 60.0;

    void add(double value, double t);
    // The time-weighted mean over [min(from, to), max(from, to)]; false when the span is not longer than
    // minimumSpan or no sample lies at or after its start. Samples before the start older than keepFrom go.
    bool average(double from, double to, double keepFrom, double minimumSpan, double& mean);
    std::size_t size() const { return samples_.size(); }
    void clear() { samples_.clear(); }

private:
    struct Sample {
        double value;
        double t;
    };
    std::deque<Sample> samples_;
};

// What the panel shows, each cell's text.
struct GlideInfoTexts {
    std::wstring ratioButton;      // "1:" and the assumed inverse glide ratio
    std::wstring flownRatio;       // "+1:26", or "-" while level
    std::wstring assumedAltitude;  // glide altitude at the destination with the assumed ratio
    std::wstring flownAltitude;    // ... with the ratio flown
    std::wstring verticalSpeed;    // the average vertical speed
};

class GlideInfoPanel : public IPanel {
public:
    // The window over the last this many seconds.
    static constexpr double kAverageSeconds = 30.0;

    GlideInfoPanel(InstrumentContext* context, irr::video::SColor color);
    ~GlideInfoPanel() override;
    GlideInfoPanel(const GlideInfoPanel&) = delete;
    GlideInfoPanel& operator=(const GlideInfoPanel&) = delete;

    void onPageChanged() override;
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "GlideInfo"; }
    void hideControls() override;

    // One frame's inputs: samples the speeds into the histories and gives the texts in the current units.
    GlideInfoTexts update();

    irr::gui::IGUIButton* getRatioButton() const { return ratioButton_; }
    irr::gui::IGUIWindow* getEntryWindow() const { return entryWindow_; }
    irr::s32 getEntryOkId() const { return idBase_ + 1; }
    irr::s32 getEntryCancelId() const { return idBase_ + 2; }
    irr::s32 getEntryEditId() const { return idBase_; }

private:
    InstrumentContext* context_;
    irr::video::SColor color_;
    irr::video::SColor inverse_;
    int pilotRatio_ = 0;
    SampleHistory groundSpeeds_;
    SampleHistory verticalSpeeds_;
    irr::s32 idBase_;
    irr::gui::IGUIButton* ratioButton_ = nullptr;
    irr::gui::IGUIWindow* entryWindow_ = nullptr;
    std::shared_ptr<SkinFrame> frame_;
};

class GlideInfoPanelFactory : public InstrumentFactory {
public:
    explicit GlideInfoPanelFactory(InstrumentContext* context);
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override;

private:
    irr::video::SColor color_{0xff000080};
};

}  // namespace altivue

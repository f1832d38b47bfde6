#pragma once
// The side view: the vertical profile along the route of the procedure chain, distance from left to right
// and altitude from bottom to top, with the terrain, the airspaces the route crosses, the destinations as
// markers, an altitude scale, the planned altitude and the aircraft. Buttons and the mouse wheel zoom the
// altitude scale; the airspace search runs in short slices, one per frame.

#include "instruments/InstrumentFactory.h"
#include "ui/IPanel.h"

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class InstrumentContext;
class ProfileRequest;

// The ticks of the altitude scale between the lowest terrain and the top (metres): every `step` feet from
// the first whole thousand feet above the terrain; labels in thousands of feet, or metres when metric.
struct ScaleTick {
    double metres;
    std::wstring label;
};
std::vector<ScaleTick> altitudeScale(double minimum, double top, bool metric);

class SideViewPanel : public IPanel {
public:
    // The route length up to which the search starts without "Airspaces" (metres).
    static constexpr double kAutomaticSearchLength = 400000.0;
    // Scale top above the highest terrain and the aircraft, and the least span the scale shows (metres).
    static constexpr double kAircraftMargin = 300.0;
    static constexpr double kMinimumSpan = 300.0;
    static constexpr double kHighestTop = 121920.0;
    static constexpr irr::u32 kControlsShownMs = 3000;

    enum class Search { Idle, Requested, Running };

    SideViewPanel(InstrumentContext* context, double maxDist);
    ~SideViewPanel() override;
    SideViewPanel(const SideViewPanel&) = delete;
    SideViewPanel& operator=(const SideViewPanel&) = delete;

    void onPageChanged() override;
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "SideViewPanel"; }
    void onProcedureChanged() override { top_ = 0; }

    void setControlsVisible(bool show);

    double getTopAltitude() const { return top_; }
    double getMaxDist() const { return maxDist_; }
    Search getSearch() const;
    bool isNoticeShown() const { return noticeShown_; }
    // The height in the viewport of an altitude (metres) on the current scale.
    double altitudeToY(double metres) const;
    irr::gui::IGUIButton* getButton(int index) const { return buttons_[index]; }
    enum ButtonIndex { kAirspaces = 0, kZoomIn, kCenter, kZoomOut, kWide, kButtonCount };

    // Where and how the aircraft symbol was drawn at the last render.
    struct AircraftMark {
        bool drawn = false;
        irr::core::vector2di at;
        irr::u32 grey = 0;
        double pitch = 0;
        // The failure flag's label when the aircraft's position or altitude may not be shown; null otherwise.
        const wchar_t* flag = nullptr;
    };
    const AircraftMark& getAircraftMark() const { return aircraft_; }
    // The rectangles of the marker lines of the last render (viewport coordinates).
    const std::vector<irr::core::recti>& getMarkerLines() const { return markerLines_; }

private:
    void updateTop(const ProfileRequest& profile);
    void manageSearch(ProfileRequest& profile);
    void drawProfile(ProfileRequest& profile, irr::video::ITexture* side);
    void drawRoute(const ProfileRequest& profile);
    void drawAircraft(const ProfileRequest& profile);
    void zoom(double factor);
    bool isInside(irr::s32 x, irr::s32 y) const;

    InstrumentContext* context_;
    double maxDist_;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    irr::video::ITexture* plane_;
    irr::video::ITexture* tick_;
    irr::video::ITexture* course_;
    irr::video::ITexture* entry_;
    irr::gui::IGUIButton* buttons_[kButtonCount] = {};

    irr::s32 x1_ = 0, y1_ = 0, w_ = 0, h_ = 0;
    double minimum_ = 0;
    double top_ = 0;
    bool controlsShown_ = false;
    bool fullWidth_ = false;
    bool requested_ = false;
    bool running_ = false;
    bool forced_ = false;
    bool noticeShown_ = false;
    std::int64_t lastTouch_ = 0;
    const ProfileRequest* lastProfile_ = nullptr;
    AircraftMark aircraft_;
    std::vector<irr::core::recti> markerLines_;
};

class SideViewPanelFactory : public InstrumentFactory {
public:
    explicit SideViewPanelFactory(InstrumentContext* context);
    // maxDist in metres; a missing key reads as 0 (no airspace search).
    void load(IniFile& ini, const std::string& section) override;
    IPanel* createPanel() override;
    void drawPreview(const irr::core::recti& rect) override { drawStretched(rect); }
    double getMaxDist() const { return maxDist_; }

private:
    double maxDist_ = 10000000.0;
};

}  // namespace altivue

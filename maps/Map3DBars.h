#pragma once
// The flight-display layout of the 3D view, drawn in 2D over the scene: speed tape, altitude tape,
// vertical-speed tape and track bar, and in the pilot view the pitch ladder, the localizer and glideslope
// bars and the aircraft symbol.

#include "core/Matrix3x3.h"
#include "core/Units.h"

#include <irrlicht.h>
#include <optional>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace altivue {

class FontSet;
class IChart;
class LabelAtlasCache;
class MapContext;
class Renderer2D;
class SkinFrame;

// The flight-display bar settings of one view.
struct Map3DBarSettings {
    bool renderSpeedBar = true;
    bool renderAltBar = true;
    bool renderVSpeedBar = true;
    bool renderTrackBar = true;
    double pfdVertRatio = 0.3;       // width / height of the vertical bars
    irr::u32 pfdColor = 0x40808080;  // corner colour of the bar frames
    bool useGroundSpeed = true;      // ground speed instead of airspeed
    irr::s32 speedRange = 40;        // spans in the display unit
    irr::s32 altRange = 400;
    irr::s32 vSpeedRange = 400;
    irr::s32 trackRange = 40;
    double pfdSize = 1.0 / 7.0;  // bar width as a fraction of the viewport width
};

// Where the four bars lie for a panel viewport.
struct BarLayout {
    irr::core::recti speed, altitude, verticalSpeed, track;
};
BarLayout computeBarLayout(const irr::core::recti& viewport, double pfdSize, double pfdVertRatio, irr::s32 textHeight);
// The rectangles of the bars that the settings switch on, in the viewport's coordinates.
std::vector<irr::core::recti> shownBars(const irr::core::recti& viewport, const Map3DBarSettings& bars,
                                        irr::s32 textHeight);
// The inner rectangle of a bar: shrunk on every side by 8 % of its smaller side.
irr::core::recti innerRect(const irr::core::recti& outer);
// The destination line's distance and time to go: "12NM 0.25h"; a time that is not known (no speed) reads
// "--h", a negative distance leaves the line empty.
std::string destinationDistanceText(double remainingNm, std::int32_t timeToGoSeconds, bool metric = false);

// The font of a caption and the height of the strip it takes (at the top of a tape, above the track bar).
struct CaptionStyle {
    irr::gui::IGUIFont* font = nullptr;
    irr::s32 height = 0;
};
struct CaptionStyles {
    CaptionStyle tapes, track;
};
// A caption (text) and the width it must fit.
using CaptionWidth = std::pair<const wchar_t*, irr::s32>;
// The font set's "O" height below which a caption is too small to read (capitals of about 11 pixels).
constexpr irr::s32 kMinCaptionFontHeight = 19;
// A caption in two lines, for a tape too narrow for it in one: broken after a space (dropped), after a slash or
// between a small and a capital letter, where the longer line is shortest. Both empty without such a place.
std::pair<std::wstring, std::wstring> splitCaption(const std::wstring& text);
// Indices in the font set of the captions' sizes; -1: the value font.
struct CaptionSizes {
    irr::s32 tapes = -1, track = -1;
    // For each tape caption of the request, its lines: the second empty for one line.
    std::vector<std::pair<std::wstring, std::wstring>> tapeLines;
};
// The tapes' captions share one size of the set, the track bar's has its own: at least kMinCaptionFontHeight
// high and at most the value font's, then the largest at or below that in which each caption fits its width,
// however small. A tape caption that fits in one line only below kMinCaptionFontHeight is drawn in two where
// that gives it a larger size. Without a set, or with an empty one, none. Loads the fonts it measures.
CaptionSizes pickCaptionSizes(FontSet* set, irr::gui::IGUIFont* valueFont, irr::s32 panelWidth,
                              const std::vector<CaptionWidth>& tapeCaptions, const CaptionWidth& trackCaption);
// The fonts of the sizes and their heights; the value font and its height for a size of none.
CaptionStyles captionStyles(FontSet* set, irr::gui::IGUIFont* valueFont, const CaptionSizes& sizes);
// What the sizes were picked for: they are picked again only when it changes.
struct CaptionRequest {
    FontSet* set = nullptr;
    irr::gui::IGUIFont* valueFont = nullptr;
    irr::s32 panelWidth = 0;
    std::vector<CaptionWidth> tapeCaptions;
    CaptionWidth trackCaption{nullptr, 0};
    bool operator==(const CaptionRequest& other) const {
        return set == other.set && valueFont == other.valueFont && panelWidth == other.panelWidth &&
               tapeCaptions == other.tapeCaptions && trackCaption == other.trackCaption;
    }
};

// The caption sizes of a view and what they were picked for, kept from frame to frame.
struct CaptionCache {
    CaptionRequest request;
    CaptionSizes sizes;
};

// Screen position (relative to the viewport in force) of a point in the scene seen through the camera; false
// when it lies behind the camera.
bool projectToScreen(irr::scene::ICameraSceneNode* camera, irr::scene::ISceneCollisionManager* collisions,
                     const irr::core::vector3df& point, irr::core::vector2di& screen);

// What the bars read of their view for one frame, filled by the view before they draw.
struct Map3DBarInputs {
    Map3DBarSettings bars;
    MapContext* context = nullptr;
    IChart* chart = nullptr;
    irr::video::IVideoDriver* driver = nullptr;
    Renderer2D* renderer2D = nullptr;
    irr::gui::IGUIFont* font = nullptr;  // the skin's
    irr::core::recti viewport;           // the panel's, in screen coordinates
    irr::s32 screenWidth = 0;
    irr::s32 screenHeight = 0;
    irr::scene::ICameraSceneNode* camera = nullptr;
    irr::scene::ISceneCollisionManager* collisions = nullptr;
    // The view's own state of this frame: altitude (metres), heading (degrees), its attitude (level about
    // the heading when the attitude failed) and the minimum safe altitude (metres).
    double altitude = 0.0;
    double heading = 0.0;
    Matrix3x3 attitude;
    bool attitudeFailed = false;
    double minimumSafeAltitude = 0.0;
    irr::video::ITexture* whiteTexture = nullptr;
    irr::video::ITexture* roundlineTexture = nullptr;
    irr::video::ITexture* speedBarTexture = nullptr;
    irr::video::ITexture* pointerTexture = nullptr;
    irr::video::ITexture* aircraftSymbolTexture = nullptr;
    SkinFrame* barFrame = nullptr;
    SkinFrame* valueFrame = nullptr;
    SkinFrame* infoFrame = nullptr;
    // Frames drawn from the label atlases, in the atlas material (fading: it takes the whole vertex colour).
    bool atlasDrawing = true;
    LabelAtlasCache* labelAtlases = nullptr;
    irr::s32 labelMaterial = 0;
    bool labelMaterialFades = false;
    CaptionCache* captions = nullptr;  // the view's, updated when what is measured changes
    // What the last frame's track bar showed (getTrackReadouts), in screen coordinates: the pitch ladder's
    // labels keep off it.
    std::vector<irr::core::recti> lastTrackReadouts;
};

// Draws a skin frame stretched into the rectangle in one colour, also right after Renderer2D drawing.
void drawSkinFrame(irr::video::IVideoDriver* driver, SkinFrame* frame, const irr::core::recti& rect,
                   irr::video::SColor color, const irr::core::recti* clip);

// Knots to km/h.
constexpr double kKnotsToKmh = units::kShownKmhPerKnot;

class Map3DBars {
public:
    explicit Map3DBars(const Map3DBarInputs& inputs);

    // In the panel's viewport, before the tapes.
    void drawPilotOverlay();
    // In screen coordinates, clipped to the panel.
    void drawTapes();
    // What drawTapes drew of the track bar and the lines it hangs (turn rate, destination, bearing), in screen
    // coordinates: readouts that a screen message must leave uncovered.
    const std::vector<irr::core::recti>& getTrackReadouts() const { return trackReadouts_; }

private:
    void drawFrame(SkinFrame* frame, const irr::core::recti& rect, irr::video::SColor color,
                   const irr::core::recti* clip);
    void drawText(irr::gui::IGUIFont* font, const std::wstring& text, const irr::core::recti& rect,
                  irr::video::SColor color, const irr::core::recti* clip);
    void drawPointer(const irr::core::recti& rect, irr::f32 angle, irr::video::SColor color);
    // A pointer of the track bar's lines, kept among its readouts.
    void drawTrackPointer(const irr::core::recti& rect, irr::f32 angle, irr::video::SColor color);
    void drawTick(irr::s32 x1, irr::s32 x2, irr::s32 y, irr::video::SColor color);
    // Where the pitch ladder's labels may not go: the bars shown (the track bar with its caption above it),
    // and what the last frame's track bar hung below it, in screen coordinates.
    std::vector<irr::core::recti> ladderKeepOut() const;
    const wchar_t* speedCaption() const;
    const wchar_t* altitudeCaption() const;
    const wchar_t* verticalSpeedCaption() const;
    // A tape's caption as drawn: one line, or two, in a strip of the height at the tape's top.
    struct TapeCaption {
        std::wstring first, second;
        irr::s32 height = 4;
    };
    // The caption's lines centred in its strip.
    void drawCaption(const TapeCaption& caption, const irr::core::recti& outer);
    // A value box at the left of a tape as drawn: widened to the left for a wider text.
    irr::core::recti valueBoxFor(const std::wstring& text, irr::core::recti box) const;
    // A value box at the left of a tape, widened to the left for a wider text.
    void drawValueBox(const std::wstring& text, irr::core::recti box, SkinFrame* frame, irr::video::SColor frameColor,
                      irr::video::SColor textColor, irr::video::SColor pointerColor, irr::s32 pointerWidth,
                      const irr::core::recti& clip);
    // Labels and ticks of a vertical tape; labels and majors every step, minors half way. Labels and ticks
    // reaching above labelTop (into the tape's caption) are left out, and so are the labels that would lie
    // under one of the boxes or pointers drawn over the tape (keepOut), which would hide them only in part.
    void drawScale(const irr::core::recti& inner, double value, irr::s32 range, irr::s32 step, bool skipNegative,
                   irr::video::SColor color, bool metricVerticalSpeed, bool divideLabels, irr::s32 labelTop,
                   const std::vector<irr::core::recti>& keepOut);
    // The routed value when its record is usable (OwnShip's usable reading); none otherwise, and a
    // negative speed (the producer's mark of an unknown one) is none too.
    std::optional<double> readValue(int type) const;

    void drawSpeedTape(const irr::core::recti& outer);
    void drawAltitudeTape(const irr::core::recti& outer);
    // Its value reaches out to the left no further than leftmost (the altitude's pointer ends there).
    void drawVerticalSpeedTape(const irr::core::recti& outer, irr::s32 leftmost);
    // The track bar, in its stages.
    void drawTrackBar(const irr::core::recti& outer);
    void drawTrackCaption(const irr::core::recti& outer);
    void drawTrackLines(const irr::core::recti& inner);
    irr::s32 drawTurnRateBox(const irr::core::recti& outer, const irr::core::recti& inner);
    void drawDestination(const irr::core::recti& outer, const irr::core::recti& inner, irr::s32 destinationTop);
    void drawCourseBox(const irr::core::recti& outer, const irr::core::recti& inner, const irr::core::recti& lineBox,
                       const std::wstring& text, double x, bool guiding);
    void drawTrackScale(const irr::core::recti& inner);
    void drawTrackBox(const irr::core::recti& inner);
    // Side of the aircraft symbol's square, drawn at the panel's middle.
    double aircraftSymbolSize() const;

    const Map3DBarInputs in_;
    irr::video::IVideoDriver* driver_;
    std::vector<irr::core::recti> trackReadouts_;
    irr::gui::IGUIFont* font_ = nullptr;
    irr::gui::IGUIFont* captionFont_ = nullptr;
    irr::gui::IGUIFont* trackCaptionFont_ = nullptr;
    irr::s32 textH_ = 10;
    TapeCaption speedCaption_, altitudeCaption_, verticalSpeedCaption_;
    // Height of the caption's strip above the track bar.
    irr::s32 trackCaptionH_ = 4;
    bool metric_ = false;
    irr::core::recti panel_;
    irr::s32 lineWidth_ = 1;
};

}  // namespace altivue

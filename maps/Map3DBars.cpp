/*
 * Draws the speed, altitude and vertical speed tapes over a 3D map, and the pilot's pitch ladder
 * with its landing-aid needles, aircraft symbol and failure flag. The constructor settles the text
 * height, units and caption fonts that the drawing methods read, and stores the measured caption
 * sizes outside the object for reuse. drawTapes lays the bars out and draws them in one renderer
 * batch; text and driver-drawn frames flush that batch first, which keeps the order of calls as
 * the order on screen. The ladder uses the same layout to leave out labels the bars would cover.
 */
#include "maps/Map3DBars.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "core/Units.h"
#include "maps/Map3DBarsPrivate.h"
#include "maps/Map3DGeometry.h"
#include "maps/MapContext.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/DrawnRecord.h"
#include "ui/FailureFlag.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/LabelAtlas.h"
#include "ui/Renderer2D.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <tuple>
#include <utility>

namespace altivue {

Map3DBars::Map3DBars(const Map3DBarInputs& inputs) : in_(inputs), driver_(inputs.driver) {
    panel_ = in_.viewport;
    font_ = in_.font;
    if (font_) textH_ = std::max<irr::s32>(1, static_cast<irr::s32>(font_->getDimension(L"O").Height));
    captionFont_ = trackCaptionFont_ = font_;
    trackCaptionH_ = textH_;
    // Filled under the same conditions and in the same order as the measured captions below, so
    // that index i means the same tape in both lists and in sizes.tapeLines.
    std::vector<TapeCaption*> tapeCaptions;
    const Map3DBarSettings& bars = in_.bars;
    if (bars.renderSpeedBar) tapeCaptions.push_back(&speedCaption_);
    if (bars.renderAltBar) tapeCaptions.push_back(&altitudeCaption_);
    if (bars.renderVSpeedBar) tapeCaptions.push_back(&verticalSpeedCaption_);
    // The height for a tape that is not shown, and for the case without a screen, where nothing is
    // measured.
    speedCaption_.height = altitudeCaption_.height = verticalSpeedCaption_.height = textH_;
    if (IScreen* screen = in_.context->screen) {
        // Must be set before the caption methods are called, since they choose their text by it.
        metric_ = screen->isMetric();
        // A caption of the height the layout gives (textH / 2.5) is a few pixels high: the captions get a
        // readable size where their bars are wide enough for it, in two lines where one is too wide.
        const BarLayout layout = computeBarLayout(panel_, bars.pfdSize, bars.pfdVertRatio, textH_);
        std::vector<CaptionWidth> captions;
        // Off the bars' rims.
        constexpr irr::s32 kMargin = 4;
        if (bars.renderSpeedBar) captions.emplace_back(speedCaption(), layout.speed.getWidth() - kMargin);
        if (bars.renderAltBar) captions.emplace_back(altitudeCaption(), layout.altitude.getWidth() - kMargin);
        if (bars.renderVSpeedBar)
            captions.emplace_back(verticalSpeedCaption(), layout.verticalSpeed.getWidth() - kMargin);
        CaptionRequest request{screen->getFontSet(false),
                               font_,
                               panel_.getWidth(),
                               std::move(captions),
                               {kTrackCaption, layout.track.getWidth() - 2 * (textH_ / 4) - kMargin}};
        // Measuring loads fonts: done again only when what is measured changes.
        if (!(request == in_.captions->request)) {
            in_.captions->sizes =
                pickCaptionSizes(request.set, font_, request.panelWidth, request.tapeCaptions, request.trackCaption);
            // Stored only after measuring, which still reads the request's fields. From here on
            // the stored request is the one to read, because the local one has been moved from.
            in_.captions->request = std::move(request);
        }
        const CaptionSizes& sizes = in_.captions->sizes;
        const CaptionStyles styles = captionStyles(in_.captions->request.set, font_, sizes);
        captionFont_ = styles.tapes.font;
        trackCaptionFont_ = styles.track.font;
        // Every strip at least as high as the speed tape's of the layout (textH / 2).
        for (size_t i = 0; i < tapeCaptions.size(); ++i) {
            TapeCaption& caption = *tapeCaptions[i];
            // Without a usable font set no lines were worked out, and the caption stays whole on
            // one line.
            if (i < sizes.tapeLines.size())
                std::tie(caption.first, caption.second) = sizes.tapeLines[i];
            else
                caption.first = in_.captions->request.tapeCaptions[i].first;
            // Two lines need twice the font's height. With a caption font 9 high and textH_ 24,
            // one line gets max(9, 12) = 12 and two lines get 18.
            caption.height = std::max(styles.tapes.height * (caption.second.empty() ? 1 : 2), textH_ / 2);
        }
        trackCaptionH_ = std::max(styles.track.height, textH_ / 2);
    } else {
        speedCaption_.first = speedCaption();
        altitudeCaption_.first = altitudeCaption();
        verticalSpeedCaption_.first = verticalSpeedCaption();
    }
    // The thickness of the scale's ticks, 2.5% of the view's height: 17 for a view 700 high.
    lineWidth_ = trunc32(panel_.getHeight() * 0.025);
}

// Returns nothing when there is no usable record, so that the callers can show dashes instead of a
// false zero. Vertical speed and turn rate skip the check for negative values, because a descent
// or a turn to one side is a valid negative reading.
std::optional<double> Map3DBars::readValue(int type) const {
    const OwnShip& ship = ownShipOf(in_.context->sensorManager.get());
    // Speeds and heading below zero are the producer's mark of a value it does not know.
    const auto known = [](const auto* record, double value) -> std::optional<double> {
        if (!record || value < 0) return std::nullopt;
        return value;
    };
    switch (type) {
        case SensorDataType::GroundSpeed: {
            // The record may be null, and the second argument is evaluated before known() can test
            // it, hence the stand-by zero.
            const auto* r = ship.groundSpeed().usable();
            return known(r, r ? r->groundSpeed : 0.0);
        }
        case SensorDataType::AirSpeed: {
            const auto* r = ship.airSpeed().usable();
            return known(r, r ? r->airSpeed : 0.0);
        }
        case SensorDataType::Heading: {
            const auto* r = ship.heading().usable();
            return known(r, r ? r->heading : 0.0);
        }
        case SensorDataType::VerticalSpeed:
            if (const auto* r = ship.verticalSpeed().usable()) return r->verticalSpeed;
            return std::nullopt;
        case SensorDataType::TurnRate:
            if (const auto* r = ship.turnRate().usable()) return r->turnRate;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The touch covers four corners, four edges and the centre, skipping textures that are missing. It
// has to precede the real drawing of the same textures; without a frame nothing is drawn.
void drawSkinFrame(irr::video::IVideoDriver* driver, SkinFrame* frame, const recti& rect, SColor color,
                   const recti* clip) {
    if (!frame) return;
    // After the Renderer2D's mesh drawing, the OpenGL driver draws a texture as a stretched, coloured 2D image
    // only once it was drawn as a plain one: one texel of each piece is drawn fully transparent first.
    auto touch = [driver, &rect](irr::video::ITexture* texture) {
        if (texture)
            driver->draw2DImage(texture, rect.UpperLeftCorner, recti(0, 0, 1, 1), nullptr, SColor(0x00ffffff), true);
    };
    for (int i = 0; i < 4; ++i) {
        touch(frame->getCornerTexture(i));
        touch(frame->getEdgeTexture(i));
    }
    touch(frame->getCentreTexture());
    const SColor colors[4] = {color, color, color, color};
    frame->draw(rect, clip, colors);
}

namespace {

// A value box with its pointer of `width` at its right.
recti withPointer(recti box, irr::s32 width) {
    box.LowerRightCorner.X += width;
    return box;
}

// Shared edges count as covered, so a frame that exactly fills its clip still qualifies for the
// atlas.
bool covers(const recti& outer, const recti& inner) {
    return outer.UpperLeftCorner.X <= inner.UpperLeftCorner.X && outer.UpperLeftCorner.Y <= inner.UpperLeftCorner.Y &&
           inner.LowerRightCorner.X <= outer.LowerRightCorner.X && inner.LowerRightCorner.Y <= outer.LowerRightCorner.Y;
}

}  // namespace

// Takes one of two routes: through the label atlas, which keeps the running batch together, or
// through the driver, which forces a flush. If any condition fails or no atlas is returned, the
// driver route is taken.
void Map3DBars::drawFrame(SkinFrame* frame, const recti& rect, SColor color, const recti* clip) {
    Renderer2D* r = in_.renderer2D;
    // A tape's own frame carries its scale; every other frame is a plate that hides what lies under it.
    if (frame != in_.barFrame) noteDrawnSymbol(L"plate", rect, clip);
    // Inside the tapes' batch a frame that its clip leaves whole draws from the atlas of the bars' font and
    // the frame; a translucent one only where the atlas's material fades by the vertex colour.
    if (r && r->isBatching() && in_.atlasDrawing && frame && (!clip || covers(*clip, rect)) &&
        (color.getAlpha() == 255 || in_.labelMaterialFades))
        if (LabelAtlas* atlas = in_.labelAtlases->get(font_, frame)) {
            const irr::s32 type = r->getMaterialType();
            // A copy, not a reference: the filter calls below change the renderer's own layer, and
            // these old values are needed to put it back for the rest of the batch.
            const irr::video::SMaterialLayer filter = r->getMaterial().TextureLayer[0];
            r->setMaterialType(in_.labelMaterial);
            r->setTextureFilter(false, false, 0);
            // The frame's own rectangle can serve as the clip here, since the test above has shown
            // that the caller's clip does not cut it.
            atlas->draw(r, font_, std::wstring(), rect, color, &rect, color);
            r->setMaterialType(type);
            r->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
            return;
        }
    // The driver's own 2D calls come after what the renderer gathered.
    if (r) r->flush();
    drawSkinFrame(driver_, frame, rect, color, clip);
}

// Centres the text both ways in the rectangle. The font draws past the renderer, so whatever the
// renderer has gathered must go out first, or it would land on top of the text.
void Map3DBars::drawText(irr::gui::IGUIFont* font, const std::wstring& text, const recti& rect, SColor color,
                         const recti* clip) {
    if (!font) return;
    if (in_.renderer2D) in_.renderer2D->flush();
    font->draw(text.c_str(), rect, color, true, true, clip);
    noteDrawnText(font, text.c_str(), rect, true, true, clip);
}

// Turns the pointer texture about the rectangle's centre: 0 degrees for the pointers at the right
// of value boxes, -90 for the descent arrow and 90 for the climb arrow.
void Map3DBars::drawPointer(const recti& rect, irr::f32 angle, SColor color) {
    Renderer2D* r = in_.renderer2D;
    if (!r) return;
    noteDrawnSymbol(L"pointer", rect, &panel_);
    // Clamping keeps the texture's opposite edge from showing at the border when it is filtered.
    // Wrap and colour are put back afterwards, because later drawing shares the same renderer
    // state.
    r->setTextureWrap(irr::video::ETC_CLAMP_TO_EDGE, irr::video::ETC_CLAMP_TO_EDGE);
    r->setColor(color);
    r->drawImage(in_.pointerTexture, rect.getCenter(), rect.getWidth(), rect.getHeight(), vector2df(0.5f, 0.5f), angle);
    r->setColor(SColor(kWhite));
    r->setTextureWrap(irr::video::ETC_REPEAT, irr::video::ETC_REPEAT);
}

// Resets the colour to white afterwards, so that the next image drawn is not tinted by the tick's
// colour.
void Map3DBars::drawTick(irr::s32 x1, irr::s32 x2, irr::s32 y, SColor color) {
    Renderer2D* r = in_.renderer2D;
    if (!r) return;
    r->setColor(color);
    r->drawLine(in_.roundlineTexture, vector2di(x1, y), vector2di(x2, y), lineWidth_, 0.5f);
    r->setColor(SColor(kWhite));
}

// The caption methods return string literals, so a kept pointer stays valid. The text depends on
// metric_, which must therefore be set first.
const wchar_t* Map3DBars::speedCaption() const {
    const bool ground = in_.bars.useGroundSpeed;
    return metric_ ? (ground ? L"GS km/h" : L"AS km/h") : (ground ? L"GroundSpeed" : L"KIAS");
}

// The hundred in the caption matches drawScale, which divides this tape's labels by their step of
// 100: a label 12 stands for 1200.
const wchar_t* Map3DBars::altitudeCaption() const {
    return metric_ ? L"MSL (100m)" : L"MSL (100ft)";
}

// The metric scale converts its labels to metres per second, while the other one divides feet per
// minute by 100, so the two captions name different scalings.
const wchar_t* Map3DBars::verticalSpeedCaption() const {
    return metric_ ? L"m/s" : L"100ft/min";
}

// Dividing the running product rather than the height hands the odd pixel to the last line: a
// strip 25 high splits into rows 0 to 12 and 12 to 25, with no gap.
void Map3DBars::drawCaption(const TapeCaption& caption, const recti& outer) {
    const irr::s32 lines = caption.second.empty() ? 1 : 2;
    for (irr::s32 i = 0; i < lines; ++i) {
        const irr::s32 top = outer.UpperLeftCorner.Y + caption.height * i / lines;
        const irr::s32 bottom = outer.UpperLeftCorner.Y + caption.height * (i + 1) / lines;
        drawText(captionFont_, i == 0 ? caption.first : caption.second,
                 recti(outer.UpperLeftCorner.X, top, outer.LowerRightCorner.X, bottom), SColor(kBlack), &outer);
    }
}

// Widens only to the left, so that the right edge, where the pointer joins, stays put: a box from
// 10 to 70 with a text 80 wide becomes -10 to 70. The tapes also use it to learn the final box
// before drawing the scale.
recti Map3DBars::valueBoxFor(const std::wstring& text, recti box) const {
    if (font_) {
        const irr::s32 tw = static_cast<irr::s32>(font_->getDimension(text.c_str()).Width);
        if (tw > box.getWidth()) box.UpperLeftCorner.X = box.LowerRightCorner.X - tw;
    }
    return box;
}

// The clip applies to the frame and the text, not to the pointer. A pointer width of zero draws
// the box alone, as for a minimum safe altitude that is off its tape.
void Map3DBars::drawValueBox(const std::wstring& text, recti box, SkinFrame* frame, SColor frameColor, SColor textColor,
                             SColor pointerColor, irr::s32 pointerWidth, const recti& clip) {
    box = valueBoxFor(text, box);
    drawFrame(frame, box, frameColor, &clip);
    drawText(font_, text, box, textColor, &clip);
    if (pointerWidth > 0)
        drawPointer(recti(box.LowerRightCorner.X, box.UpperLeftCorner.Y, box.LowerRightCorner.X + pointerWidth,
                          box.UpperLeftCorner.Y + textH_),
                    0.0f, pointerColor);
}

// Offsets count from the inner top and shrink as the value grows, so both loops climb from the
// bottom and stop once above the top. Nothing is drawn above labelTop, which keeps the caption's
// strip free, and labels that touch a keepOut rectangle are dropped whole instead of being cut.
void Map3DBars::drawScale(const recti& inner, double value, irr::s32 range, irr::s32 step, bool skipNegative,
                          SColor color, bool metricVerticalSpeed, bool divideLabels, irr::s32 labelTop,
                          const std::vector<recti>& keepOut) {
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const irr::s32 top = inner.UpperLeftCorner.Y;
    const irr::s32 left = inner.UpperLeftCorner.X;
    if (range <= 0 || ih <= 0) return;
    // The first tick lies at or below the inner bottom: ticks below it are skipped, not the whole scale.
    for (irr::s32 k = firstMajorTick(value, range, step);; k += step) {
        const irr::s32 y = tapeOffset(k, value, ih, range);
        // Labels are centred on their tick, so a tick up to one text height outside the tape is
        // still visited: its label may reach in, and the clip cuts the rest.
        if (y < -textH_) break;
        if (y >= ih + textH_ || (skipNegative && k < 0)) continue;
        // The line's width is subtracted so that a thick tick does not reach up into the caption.
        if (y >= 0 && y < ih && top + y - lineWidth_ >= labelTop)
            drawTick(left + trunc32(0.75 * iw), inner.LowerRightCorner.X, top + y, color);
        std::wstring label;
        // Here k is in feet per minute: 500 times 0.3048 over 60 gives 2.54 m/s before formatting.
        // Otherwise divideLabels turns 500 with a step of 100 into 5.
        if (metricVerticalSpeed)
            label = widen(formatNumber(1, k * units::kMetresPerFoot / 60.0));
        else
            label = intToWideString(divideLabels ? k / step : k);
        // Half the height is taken off and the full height added back, so an odd height is kept:
        // with textH_ 15 the box runs from -7 to +8 around the tick.
        const recti box(left, top + y - textH_ / 2, left + trunc32(0.75 * iw), top + y - textH_ / 2 + textH_);
        const bool covered =
            std::any_of(keepOut.begin(), keepOut.end(), [&box](const recti& over) { return over.isRectCollided(box); });
        if (box.UpperLeftCorner.Y >= labelTop && !covered) drawText(font_, label, box, color, &inner);
    }
    // The minor ticks carry no label and start at 85% of the width instead of 75%, so they are
    // shorter. Having no label to reach in, they can stop right at the tape's edge.
    for (irr::s32 m = firstMinorTick(value, range, step);; m += step) {
        const irr::s32 y = tapeOffset(m, value, ih, range);
        if (y < 0) break;
        if (y >= ih || (skipNegative && m < 0) || top + y - lineWidth_ < labelTop) continue;
        drawTick(left + trunc32(0.85 * iw), inner.LowerRightCorner.X, top + y, color);
    }
}

void Map3DBars::drawSpeedTape(const recti& outer) {
    const Map3DBarSettings& bars = in_.bars;
    drawFrame(in_.barFrame, outer, SColor(bars.pfdColor), &panel_);
    const recti inner = innerRect(outer);
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const std::optional<double> reading =
        readValue(bars.useGroundSpeed ? SensorDataType::GroundSpeed : SensorDataType::AirSpeed);
    double v = reading.value_or(0.0);
    // The reading and the limit speeds below are converted by the same factor, so that both lie on
    // one scale. speedRange is not converted and counts in the displayed unit.
    if (metric_) v *= kKnotsToKmh;
    int speeds[6];
    if (!in_.context->getAircraftVSpeeds(speeds)) std::copy(kDefaultVSpeeds, kDefaultVSpeeds + 6, speeds);
    if (metric_)
        for (int& s : speeds) s = trunc32(s * kKnotsToKmh);
    // At least 1, because drawScale draws nothing for a range of zero or less.
    const irr::s32 range = std::max(1, bars.speedRange);
    // Clamped to the tape, so a band partly in view is cut at its end, and one wholly outside
    // shrinks to no height and is skipped by band().
    auto y = [&](double x) { return std::clamp(tapeOffset(x, v, ih, range), 0, ih); };
    const irr::s32 vso = y(speeds[0]), vs = y(speeds[1]), vfe = y(speeds[2]), vno = y(speeds[3]), vne = y(speeds[4]);

    Renderer2D* r = in_.renderer2D;
    // The caption's strip at the top is left to the caption.
    const irr::s32 labelTop = outer.UpperLeftCorner.Y + speedCaption_.height;
    // The rows of the inner rectangle that lie under the caption. With the strip ending 20 below
    // the outer top and the inner top 8 below it, 12 rows are kept free.
    const irr::s32 captionRows = std::max(0, labelTop - inner.UpperLeftCorner.Y);
    const irr::s32 bandLeft = inner.UpperLeftCorner.X + trunc32(0.85 * iw);
    // Rows run downwards while speeds run upwards, so `from` takes the offset of the higher speed.
    // Passed the other way round, the height would be negative and the band would vanish.
    auto band = [&](irr::s32 from, irr::s32 to, irr::s32 left, SColor color) {
        from = std::max(from, captionRows);
        if (!r || to - from <= 0) return;
        r->setColor(color);
        r->drawImage(in_.speedBarTexture, vector2di(left, inner.UpperLeftCorner.Y + from),
                     inner.LowerRightCorner.X - left, to - from, vector2df(0, 0), 0.0f);
        r->setColor(SColor(kWhite));
    };
    band(vno, vs, bandLeft, SColor(0xff00ff00));
    band(vne, vno, bandLeft, SColor(0xffffff00));
    // Drawn after the green band and starting further right, so that green stays visible beside
    // white where the two speed ranges overlap.
    band(vfe, vso, bandLeft + trunc32(0.075 * iw), SColor(0xffffffff));
    // Uses the unclamped offset, unlike the bands: a limit outside the tape is left out rather
    // than shown falsely at its end.
    auto limitLine = [&](double speed, SColor color) {
        const irr::s32 yl = tapeOffset(speed, v, ih, range);
        if (yl <= captionRows || yl >= ih || !r) return;
        r->setColor(color);
        r->drawLine(in_.roundlineTexture, vector2di(inner.UpperLeftCorner.X, inner.UpperLeftCorner.Y + yl),
                    vector2di(inner.LowerRightCorner.X, inner.UpperLeftCorner.Y + yl),
                    trunc32(panel_.getHeight() * 0.075), 0.5f);
        r->setColor(SColor(kWhite));
    };
    limitLine(speeds[4], SColor(0xffff0000));
    // A negative sixth speed means that there is no such line. The conversion to km/h keeps the
    // sign, as -1 times 1.852 truncates to -1.
    if (speeds[5] >= 0) limitLine(speeds[5], SColor(0xff004589));

    const irr::s32 mid = inner.getCenter().Y;
    const recti box(outer.UpperLeftCorner.X, mid - textH_ / 2, inner.UpperLeftCorner.X + trunc32(0.75 * iw),
                    mid - textH_ / 2 + textH_);
    const std::wstring text =
        reading ? intToWideString(static_cast<irr::s32>(std::lround(v))) : std::wstring(kNoValueText);
    const irr::s32 pointer = trunc32(0.25 * iw);
    // The scale comes first with the box's final extent kept out, then the caption, then the value
    // box on top. The box takes 75% of the inner width and its pointer the other 25%.
    drawScale(inner, v, range, 10, true, SColor(kWhite), false, false, labelTop,
              {withPointer(valueBoxFor(text, box), pointer)});
    drawCaption(speedCaption_, outer);
    drawValueBox(text, box, in_.valueFrame, SColor(kBlack), SColor(kWhite), SColor(kBlack), pointer, outer);
}

// Altitude and minimum safe altitude arrive in metres and are turned into feet unless the screen
// is metric. Their boxes are placed before the scale is drawn, because the scale must leave out
// the labels beneath both.
void Map3DBars::drawAltitudeTape(const recti& outer) {
    const Map3DBarSettings& bars = in_.bars;
    drawFrame(in_.barFrame, outer, SColor(bars.pfdColor), &panel_);
    const recti inner = innerRect(outer);
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const OwnShip& ship = ownShipOf(in_.context->sensorManager.get());
    const bool placeKnown = ship.position().usable() != nullptr;
    const bool usable = ship.altitude().usable() != nullptr;
    // Without a usable altitude the scale stands at zero behind the dashes, as the speed tape's does.
    const double shown = usable ? in_.altitude : 0.0;
    const double a = static_cast<double>(std::lround(metric_ ? shown : shown / units::kMetresPerFoot));
    const irr::s32 range = std::max(1, bars.altRange);

    // Without a usable position the minimum safe altitude is unknown, and without the altitude too the
    // comparison: dashes, and a neutral box instead of red or green.
    const double msa = in_.minimumSafeAltitude;
    const std::wstring msaText =
        placeKnown ? intToWideString(static_cast<irr::s32>(std::lround(metric_ ? msa : msa / units::kMetresPerFoot)))
                   : std::wstring(kNoValueText);
    // Compares the two values in metres as they came in, independent of the displayed unit and its
    // rounding.
    const SColor color(placeKnown && usable ? safeAltitudeColor(in_.altitude, msa) : kWhite);
    // Off the tape the box stays at its end, whole inside the tape and below the caption.
    const irr::s32 offset = tapeOffset(metric_ ? msa : msa / units::kMetresPerFoot, a, ih, range);
    // The limits are for the box's centre, hence the half text height. With 12 rows under the
    // caption, textH_ 24 and ih 300, they are 24 and 288.
    const irr::s32 highest =
        std::max(0, outer.UpperLeftCorner.Y + altitudeCaption_.height - inner.UpperLeftCorner.Y) + textH_ / 2;
    // On a very low tape the lower limit could fall above the upper one, which std::clamp does not
    // allow; the max prevents that.
    const irr::s32 lowest = std::max(highest, ih - textH_ / 2);
    irr::s32 ym = std::clamp(offset, highest, lowest);
    // Near the altitude the box would lie over the altitude's own: it keeps beside it instead, on the side of
    // its value where there is room, and like a box at the tape's end points at nothing.
    const irr::s32 middle = ih / 2;
    const bool beside = std::abs(ym - middle) < textH_;
    if (beside) {
        const irr::s32 above = middle - textH_, below = middle + textH_;
        // With ih 300 and textH_ 24, an offset of 140 moves the box up to 126 and one of 160 down
        // to 174. If the preferred side lacks room, the other one is taken.
        ym = (offset <= middle && above >= highest) || below > lowest ? above : below;
    }
    const irr::s32 boxTop = inner.UpperLeftCorner.Y + ym - textH_ / 2;
    const recti msaBox(outer.UpperLeftCorner.X, boxTop, outer.UpperLeftCorner.X + trunc32(0.75 * iw), boxTop + textH_);
    // Judged by the raw offset, not the clamped one, so a box held at the tape's end loses its
    // pointer and gets the info frame.
    const bool onTape = offset >= 0 && offset <= ih && !beside;
    const irr::s32 msaPointer = onTape ? trunc32(0.25 * iw) : 0;

    const irr::s32 mid = inner.getCenter().Y;
    const recti box(outer.UpperLeftCorner.X, mid - textH_ / 2, outer.UpperLeftCorner.X + trunc32(0.75 * iw),
                    mid - textH_ / 2 + textH_);
    // Rounded to the nearest ten, so that the last digit does not flicker: 1234 is shown as 1230.
    const std::wstring text =
        usable ? intToWideString(static_cast<irr::s32>(std::lround(a * 0.1)) * 10) : std::wstring(kNoValueText);
    const irr::s32 pointer = trunc32(0.25 * iw);
    drawScale(inner, a, range, 100, false, SColor(kWhite), false, true,
              outer.UpperLeftCorner.Y + altitudeCaption_.height,
              {withPointer(valueBoxFor(msaText, msaBox), msaPointer), withPointer(valueBoxFor(text, box), pointer)});
    // The altitude's own box is drawn after this one and the caption, so it stays on top if they
    // meet.
    drawValueBox(msaText, msaBox, onTape ? in_.valueFrame : in_.infoFrame, color, SColor(kBlack), color, msaPointer,
                 outer);
    drawCaption(altitudeCaption_, outer);
    drawValueBox(text, box, in_.valueFrame, SColor(kBlack), SColor(kWhite), SColor(kBlack), pointer, outer);
}

// Works in feet per minute throughout, and only the texts change for a metric screen. `leftmost`
// is how far the value box may reach out over the neighbouring tape.
void Map3DBars::drawVerticalSpeedTape(const recti& outer, irr::s32 leftmost) {
    const Map3DBarSettings& bars = in_.bars;
    drawFrame(in_.barFrame, outer, SColor(bars.pfdColor), &panel_);
    const recti inner = innerRect(outer);
    const irr::s32 iw = inner.getWidth();
    const std::optional<double> reading = readValue(SensorDataType::VerticalSpeed);
    const irr::s32 v = feetPerMinute(reading.value_or(0.0));
    const irr::s32 arrow = trunc32(0.25 * iw);
    const irr::s32 middle = outer.getCenter().X;
    // The up arrow lies under the caption, and the scale's labels under the arrow.
    irr::s32 labelTop = outer.UpperLeftCorner.Y + verticalSpeedCaption_.height;
    // Stays empty unless there is a descent arrow; its area is tested below before it joins the
    // kept-out rectangles.
    recti down;
    // No arrow between -100 and 100 feet per minute, so that small movements in level flight do
    // not make one appear and vanish.
    if (v < -100 || v > 100) {
        if (v <= 0) {
            down = recti(middle + trunc32(0.125 * iw), outer.LowerRightCorner.Y - arrow,
                         middle + trunc32(0.125 * iw) + arrow, outer.LowerRightCorner.Y);
            drawPointer(down, -90.0f, SColor(kBlack));
        } else {
            drawPointer(
                recti(middle - trunc32(0.125 * iw) - arrow, labelTop, middle - trunc32(0.125 * iw), labelTop + arrow),
                90.0f, SColor(kBlack));
            // The climb arrow sits at the top, so moving the limit down clears it; the descent
            // arrow at the bottom is kept free through keepOut instead.
            labelTop += arrow;
        }
    }
    // Feet per minute are rounded to the nearest 50: 1234 is shown as 1250.
    const std::wstring text = !reading  ? std::wstring(kNoValueText)
                              : metric_ ? widen(formatNumber(1, v * units::kMetresPerFoot / 60.0))
                                        : intToWideString(static_cast<irr::s32>(std::lround(v / 50.0)) * 50);
    const irr::s32 mid = inner.getCenter().Y;
    recti box(outer.UpperLeftCorner.X, mid - textH_ / 2, outer.UpperLeftCorner.X + trunc32(0.75 * iw),
              mid - textH_ / 2 + textH_);
    if (font_) {
        const irr::s32 tw = static_cast<irr::s32>(font_->getDimension(text.c_str()).Width);
        // A text narrower than the box shrinks the box around its centre, so the pointer moves in
        // with the right edge.
        if (tw < box.getWidth()) {
            const irr::s32 centre = box.getCenter().X;
            box.UpperLeftCorner.X = centre - tw / 2;
            box.LowerRightCorner.X = box.UpperLeftCorner.X + tw;
        } else {
            // On a narrow tape the value (its sign first) reaches out to the left rather than being cut, as far
            // as the end of the altitude's pointer.
            box.UpperLeftCorner.X = std::max(box.LowerRightCorner.X - tw, leftmost);
            // When `leftmost` stops the box, it grows to the right instead of losing width. With
            // the right edge at 960, a text 70 wide and a limit of 895, it runs from 895 to 965.
            box.LowerRightCorner.X = box.UpperLeftCorner.X + tw;
        }
    }
    std::vector<recti> keepOut = {withPointer(box, arrow)};
    if (down.getArea() > 0) keepOut.push_back(down);
    drawScale(inner, v, std::max(1, bars.vSpeedRange), 100, false, SColor(kBlack), metric_, true, labelTop, keepOut);
    drawCaption(verticalSpeedCaption_, outer);
    // The tape alone would cut a box that reaches out to the left, so the clip is stretched to the
    // box's corner and then held within the view.
    recti clip = outer;
    clip.addInternalPoint(box.UpperLeftCorner);
    clip.clipAgainst(panel_);
    drawFrame(in_.valueFrame, box, SColor(kBlack), &clip);
    drawText(font_, text, box, SColor(kWhite), &clip);
    drawPointer(
        recti(box.LowerRightCorner.X, box.UpperLeftCorner.Y, box.LowerRightCorner.X + arrow, box.LowerRightCorner.Y),
        0.0f, SColor(kBlack));
}

// Uses the same layout inputs as the constructor, so the bars are as wide as the captions were
// measured for. The vertical speed tape follows the altitude tape because its value may reach out
// over it.
void Map3DBars::drawTapes() {
    const Map3DBarSettings& bars = in_.bars;
    const BarLayout layout = computeBarLayout(panel_, bars.pfdSize, bars.pfdVertRatio, textH_);
    Renderer2D* r = in_.renderer2D;
    if (r) r->beginBatch();
    if (bars.renderSpeedBar) drawSpeedTape(layout.speed);
    if (bars.renderAltBar) drawAltitudeTape(layout.altitude);
    if (bars.renderVSpeedBar) {
        // The altitude's box and pointer end short of their tape's edge.
        const irr::s32 altitudeWidth = innerRect(layout.altitude).getWidth();
        // Truncates the two parts separately, as the altitude tape does when drawing: an inner
        // width of 90 gives 67 + 22 = 89.
        const irr::s32 pointerEnd =
            layout.altitude.UpperLeftCorner.X + trunc32(0.75 * altitudeWidth) + trunc32(0.25 * altitudeWidth);
        drawVerticalSpeedTape(layout.verticalSpeed, bars.renderAltBar ? pointerEnd : panel_.UpperLeftCorner.X);
    }
    if (bars.renderTrackBar) drawTrackBar(layout.track);
    if (r) r->endBatch();
}

// Enlarges the last rectangle upwards by the caption above the track bar, which works because
// shownBars puts that bar last. The track's readouts are added only while the bar is shown.
std::vector<recti> Map3DBars::ladderKeepOut() const {
    const Map3DBarSettings& bars = in_.bars;
    std::vector<recti> keepOut = shownBars(panel_, bars, textH_);
    if (bars.renderTrackBar && !keepOut.empty()) {
        keepOut.back().UpperLeftCorner.Y -= trackCaptionH_;
        keepOut.insert(keepOut.end(), in_.lastTrackReadouts.begin(), in_.lastTrackReadouts.end());
    }
    return keepOut;
}

// The smaller of 32% of the screen's height and 90% of the width left beside two bar widths on
// either side. For a screen height of 600, a width of 1000 and pfdSize 0.1 that is min(192, 540) =
// 192.
double Map3DBars::aircraftSymbolSize() const {
    return std::min(0.32 * in_.screenHeight, 0.9 * panel_.getWidth() * (1.0 - 4.0 * in_.bars.pfdSize));
}

// Lines and symbols use coordinates that start at the view's own corner, while ladder labels use
// those of the whole screen. The ladder comes first, then the needles, the aircraft symbol and the
// failure flag, each over what came before.
void Map3DBars::drawPilotOverlay() {
    Renderer2D* r = in_.renderer2D;
    if (!r) return;
    const irr::s32 w = panel_.getWidth();
    const irr::s32 h = panel_.getHeight();
    const double length = aircraftSymbolSize();
    // At distance 1, a point this far to the side lies a quarter of the field of view off the
    // centre.
    const double t = std::tan(in_.camera->getFOV() * 0.25);
    const Matrix3x3& m = in_.attitude;
    // The attitude's third column with its height removed gives a level direction, so the ladder
    // stays tied to the horizon whatever the pitch and roll.
    Vector3d d(m(0, 2), 0.0, m(2, 2));
    // When that column points almost straight up or down nothing level remains, and normalizing
    // would divide by nearly zero; a fixed direction takes its place.
    if (d.getLength() < 1e-9) d = Vector3d(0, 0, 1);
    d.normalize();
    Matrix3x3 frame;
    frame.fromColumns(Vector3d(0, 1, 0), d);
    const vector3df eye = in_.camera->getAbsolutePosition();
    const irr::s32 width = std::max(2, trunc32(h * 0.003));
    const recti local(0, 0, w, h);
    // The points are set at distance 1 from the camera's own position, so moving the camera does
    // not shift the ladder against the horizon.
    auto project = [&](const Matrix3x3& rotation, double side, vector2di& out) {
        const Vector3d p = Matrix3x3::transform(rotation, Vector3d(side, 0, 1));
        return projectToScreen(in_.camera, in_.collisions, eye + toF(p), out);
    };
    r->setColor(SColor(kLadderColor));
    vector2di a, b;
    if (project(frame, -t, a) && project(frame, t, b)) {
        const vector2df middle((a.X + b.X) / 2.0f, (a.Y + b.Y) / 2.0f);
        vector2df dir(static_cast<irr::f32>(b.X - a.X), static_cast<irr::f32>(b.Y - a.Y));
        if (dir.getLength() > 0) {
            dir.normalize();
            // The view's diagonal, taken in both directions from the middle, carries the horizon
            // across the whole view at any slope when its middle is in view.
            const irr::f32 half = static_cast<irr::f32>(std::sqrt(double(w) * w + double(h) * h));
            r->drawLine(in_.whiteTexture, vector2di(trunc32(middle.X - dir.X * half), trunc32(middle.Y - dir.Y * half)),
                        vector2di(trunc32(middle.X + dir.X * half), trunc32(middle.Y + dir.Y * half)), width, 0.5f);
        }
    }
    // The bars and what the track bar hangs above and below it would hide a ladder label in part: such a
    // label is left out, as a chart label under a bar is.
    const std::vector<recti> keepOut = ladderKeepOut();
    // Rungs from -85 to 85 degrees in steps of 5; zero is skipped because the horizon line is
    // already drawn.
    for (int j = -17; j <= 17; ++j) {
        if (j == 0) continue;
        const Matrix3x3 rotation = Matrix3x3::multiply(frame, pitchRotation(5.0 * j));
        vector2di left, right;
        const bool hasLeft = project(rotation, -t, left);
        const bool hasRight = project(rotation, t, right);
        if (!hasLeft || !hasRight) continue;
        // A rung is dropped only if both of its projected points are outside, so one that is
        // partly in view is still drawn.
        if (!local.isPointInside(left) && !local.isPointInside(right)) continue;
        const vector2df middle((left.X + right.X) / 2.0f, (left.Y + right.Y) / 2.0f);
        vector2df dir(static_cast<irr::f32>(right.X - left.X), static_cast<irr::f32>(right.Y - left.Y));
        if (dir.getLength() <= 0) continue;
        dir.normalize();
        // Every 10 degrees the rung is half the symbol's size long, and at the 5 degree steps
        // between a quarter: 96 and 48 for a size of 192. This is half of that, measured from the
        // middle.
        const irr::f32 half = static_cast<irr::f32>((j % 2 == 0 ? length / 2 : length / 4) / 2);
        const vector2di from(trunc32(middle.X - dir.X * half), trunc32(middle.Y - dir.Y * half));
        const vector2di to(trunc32(middle.X + dir.X * half), trunc32(middle.Y + dir.Y * half));
        r->setColor(SColor(kLadderColor));
        r->drawLine(in_.whiteTexture, from, to, width, 0.5f);
        if (j % 2 == 0 && font_) {
            // The sign is dropped, so rungs at 20 degrees above and below the horizon both read
            // 20.
            const std::wstring text = intToWideString(std::abs(5 * j)) + L"\xb0";
            const irr::core::dimension2du size = font_->getDimension(text.c_str());
            // The view's corner is added because the label is drawn with the viewport set to the
            // whole screen.
            const irr::s32 x = to.X + panel_.UpperLeftCorner.X + 2;
            const irr::s32 y = to.Y + panel_.UpperLeftCorner.Y - static_cast<irr::s32>(size.Height) / 2;
            const recti box(x, y, x + static_cast<irr::s32>(size.Width), y + static_cast<irr::s32>(size.Height));
            if (std::any_of(keepOut.begin(), keepOut.end(),
                            [&box](const recti& bar) { return bar.isRectCollided(box); }))
                continue;
            // The previous viewport is put back after the label, since the following rungs are
            // again placed relative to the view.
            const recti saved = driver_->getViewPort();
            driver_->setViewPort(recti(0, 0, in_.screenWidth, in_.screenHeight));
            font_->draw(text.c_str(), box, SColor(kWhite), false, false, &panel_);
            noteDrawnText(font_, text.c_str(), box, false, false, &panel_);
            driver_->setViewPort(saved);
        }
    }

    SensorManager* sensors = in_.context->sensorManager.get();
    const irr::s32 span = std::min(w, h);
    const irr::s32 barWidth = std::max(4, trunc32(h * 0.009));
    for (std::int32_t type : {SensorDataType::Localizer, SensorDataType::Glideslope}) {
        const LocGs_Data* data = ownShipOf(sensors).landingAid(type == SensorDataType::Glideslope).record();
        double dev = 0.0;
        // A needle without data, or without a deviation that can be worked out, is left out rather
        // than shown centred, which would read as being on course.
        if (!data || !ilsDeviation(data->amplitude90Hz, data->amplitude150Hz, span, dev)) continue;
        r->setColor(SColor(kDeviationColor));
        // The localizer's needle is upright and moves sideways, the glideslope's lies flat and
        // moves up or down. Both are half of span long: 300 on a view of 1000 by 600.
        if (type == SensorDataType::Localizer)
            r->drawLine(in_.whiteTexture, vector2di(trunc32(w / 2 + dev), h / 2 - span / 4),
                        vector2di(trunc32(w / 2 + dev), h / 2 + span / 4), barWidth, 0.5f);
        else
            r->drawLine(in_.whiteTexture, vector2di(w / 2 - span / 4, trunc32(h / 2 + dev)),
                        vector2di(w / 2 + span / 4, trunc32(h / 2 + dev)), barWidth, 0.5f);
    }
    r->setColor(SColor(kLadderColor));
    const irr::s32 size = trunc32(length);
    r->drawImage(in_.aircraftSymbolTexture, vector2di(w / 2, h / 2), size, size, vector2df(0.5f, 0.5f), 0.0f);
    r->setColor(SColor(kWhite));
    if (in_.attitudeFailed) {
        // The flag fills the largest centred square: on a view of 1000 by 600 it covers 200 to 800
        // across and the full height.
        const irr::s32 half = std::min(w, h) / 2;
        drawFailureFlag(driver_, *r, in_.whiteTexture, recti(w / 2 - half, h / 2 - half, w / 2 + half, h / 2 + half),
                        font_, L"ATT");
    }
}

}  // namespace altivue

/*
 * Paints the heading scale of the 3D view with its caption, acceleration and turn rate marks,
 * destination line and course box. drawTrackBar runs the parts in a fixed order: the turn rate box
 * returns the height at which the destination line starts, and that line's box in turn helps to
 * place the course box. Ticks and course go through the same mapping from degrees to pixels,
 * trackOffset, so they line up. The rectangles of the bar and of several of its boxes are gathered
 * in trackReadouts_. A missing sensor value or procedure drops or dashes just the part that needs
 * it.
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

void Map3DBars::drawTrackBar(const recti& outer) {
    drawFrame(in_.barFrame, outer, SColor(in_.bars.pfdColor), &panel_);
    // Nothing in these methods empties trackReadouts_, so it has to be cleared before the bar is
    // drawn again or the rectangles pile up.
    trackReadouts_.push_back(outer);
    drawTrackCaption(outer);
    const recti inner = innerRect(outer);
    drawTrackLines(inner);
    const irr::s32 destinationTop = drawTurnRateBox(outer, inner);
    drawDestination(outer, inner, destinationTop);
    drawTrackScale(inner);
    drawTrackBox(inner);
}

void Map3DBars::drawTrackCaption(const recti& outer) {
    if (!trackCaptionFont_) return;
    // Above the bar lies the scene (and the ladder's labels): the caption has a plate of its own.
    const irr::s32 tw = static_cast<irr::s32>(trackCaptionFont_->getDimension(kTrackCaption).Width);
    // A quarter of textH_ is left free on either side of the text: with tw 60, textH_ 20 and the
    // bar's middle at 400, the plate runs from 365 to 435.
    const irr::s32 left = outer.getCenter().X - tw / 2 - textH_ / 4;
    const recti plate(left, outer.UpperLeftCorner.Y - trackCaptionH_, left + tw + 2 * (textH_ / 4),
                      outer.UpperLeftCorner.Y);
    drawFrame(in_.infoFrame, plate, SColor(kInfoColor), &panel_);
    drawText(trackCaptionFont_, kTrackCaption, plate, SColor(kBlack), &panel_);
}

// The lines under the bar: the middle, the quarter marks and the lateral acceleration.
void Map3DBars::drawTrackLines(const recti& inner) {
    Renderer2D* r = in_.renderer2D;
    if (!r) return;
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const irr::s32 cx = inner.UpperLeftCorner.X + iw / 2;
    const irr::s32 bottom = inner.LowerRightCorner.Y;
    auto line = [&](irr::s32 x, irr::s32 width, SColor color) {
        r->setColor(color);
        r->drawLine(in_.roundlineTexture, vector2di(x, bottom), vector2di(x, bottom + ih / 3), width, 0.5f);
        r->setColor(SColor(kWhite));
    };
    // Drawn before the middle line, which is a third as wide and so stays visible on top when the
    // acceleration is near zero.
    if (const Acceleration_Data* accel = ownShipOf(in_.context->sensorManager.get()).acceleration().usable()) {
        const double length = std::sqrt(accel->x * accel->x + accel->y * accel->y + accel->z * accel->z);
        // The sideways share of the whole acceleration, from -1 to 1. A zero vector would divide
        // by zero, so its x, then also 0, is taken as it is.
        const double a = length > 0.0 ? accel->x / length : accel->x;
        // The offset grows fast near the middle and flattens towards the ends, so it stays within
        // the bar. A share of 0.4 gives exp(-0.693), about 0.5: with iw 400 the line stands 100
        // pixels off the middle, on the quarter mark. The full share of 1 gives about 165 of the
        // 200 pixels.
        const double o = std::copysign(std::lround(iw / 2.0 * (1.0 - std::exp(-1.732875 * std::fabs(a)))), a);
        line(cx + trunc32(o), 3 * ih / 2, SColor(0xff0080ff));
    }
    line(cx, ih / 2, SColor(kBlack));
    line(cx - iw / 4, ih, SColor(kWhite));
    line(cx + iw / 4, ih, SColor(kWhite));
}

// The turn rate's pointers and box under the bar; returns where the destination line may start.
irr::s32 Map3DBars::drawTurnRateBox(const recti& outer, const recti& inner) {
    const irr::s32 bottom = inner.LowerRightCorner.Y;
    const std::optional<double> turnRate = readValue(SensorDataType::TurnRate);
    // Without a rate nothing is drawn here, and the destination line moves up to the bar's lower
    // edge.
    if (!turnRate) return bottom;
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const irr::s32 cx = inner.UpperLeftCorner.X + iw / 2;
    const double rate = *turnRate;
    // Rates up to 0.35 either way get no pointer at the bar's end; the box below still shows them.
    if (std::fabs(rate) > 0.35) {
        const irr::s32 size = ih / 2;
        if (rate >= 0) {
            const irr::s32 y = bottom + ih / 3 - trunc32(0.75 * ih);
            drawPointer(recti(outer.LowerRightCorner.X, y, outer.LowerRightCorner.X + size, y + size), 0.0f,
                        SColor(kBlack));
        } else {
            const irr::s32 y = bottom + ih / 3 - trunc32(0.25 * ih);
            drawPointer(recti(outer.UpperLeftCorner.X - size, y, outer.UpperLeftCorner.X, y + size), 180.0f,
                        SColor(kBlack));
        }
    }
    // A rate below 0.01 either way is formatted as plain zero, so that noise such as -0.004 hands
    // no minus sign to the text.
    const std::wstring text = widen(formatNumber(1, std::fabs(rate) < 0.01 ? 0.0 : rate)) + L" \xb0/s";
    const irr::core::dimension2du size = font_ ? font_->getDimension(text.c_str()) : irr::core::dimension2du(0, 0);
    // The curve of the acceleration line with slower growth: 3 degrees a second, a standard rate
    // turn, gives about half, so with iw 400 the box is centred 100 pixels off the middle, on the
    // quarter mark. The sign is put on after rounding, which keeps left and right symmetric.
    const irr::s32 x = cx + static_cast<irr::s32>(std::copysign(
                                std::lround(iw / 2.0 * (1.0 - std::exp(-0.23105 * std::fabs(rate)))), rate));
    // The marks end a third of ih below the bar, the pointer fills the next third and the box
    // follows: with ih 30, the pointer spans bottom + 10 to bottom + 20 and the box starts at
    // bottom + 20.
    const irr::s32 top = bottom + 2 * ih / 3;
    const irr::s32 tw = static_cast<irr::s32>(size.Width);
    const recti box(x - tw / 2, top, x - tw / 2 + tw, top + textH_);
    drawPointer(recti(x - ih / 6, top - ih / 3, x - ih / 6 + ih / 3, top), 90.0f, SColor(kBlack));
    drawFrame(in_.infoFrame, box, SColor(kBlack), &panel_);
    drawText(font_, text, box, SColor(kWhite), &panel_);
    trackReadouts_.push_back(box);
    return box.LowerRightCorner.Y;
}

// The destination line under the bar and the course's box with its pointer.
void Map3DBars::drawDestination(const recti& outer, const recti& inner, irr::s32 destinationTop) {
    ProcedureManager* procedures = in_.context->procedureManager.get();
    IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
    // The font is tested here for drawCourseBox as well, which measures its text through font_
    // without a check of its own.
    if (!procedure || procedure->getKind() == kNullProcedure || !font_) return;
    // Guidance that is over (the procedure finished) or stale (no usable position) reads as dashes over the
    // bar's middle.
    const bool guiding = procedures->getGuidingProcedure() == procedure && procedure->getCourse() >= 0.0;
    const double course = procedure->getCourse();
    const irr::s32 iw = inner.getWidth();
    // Without guidance x is the exact middle, so drawCourseBox never takes the dashes for a course
    // off the scale. The range has the same lower limit of 1 as in drawTrackScale; a different one
    // would shift the course against the ticks.
    const double x = guiding ? trackOffset(course, in_.heading, iw, std::max(1, in_.bars.trackRange)) : iw / 2.0;

    std::string line;
    // The name is optional: without a chart or a matching element the line holds the distance part
    // alone.
    if (procedure->getDestinationType() == kChartElement)
        if (IChart* chart = in_.chart)
            if (IChartElement* element = chart->getElement(procedure->getDestinationIndex()))
                line = element->getDisplayName(false, metric_) + " ";
    line += guiding ? destinationDistanceText(procedure->getRemainingDistance(), procedure->getTimeToGo(), metric_)
                    : toNarrow(kNoValueText);
    const std::wstring wide = widen(line);
    const irr::core::dimension2du size = font_->getDimension(wide.c_str());
    // Centred on the panel, not on the bar.
    const irr::s32 centre = panel_.getCenter().X;
    const recti lineBox(centre - static_cast<irr::s32>(size.Width) / 2, destinationTop,
                        centre - static_cast<irr::s32>(size.Width) / 2 + static_cast<irr::s32>(size.Width),
                        destinationTop + static_cast<irr::s32>(size.Height));
    drawFrame(in_.infoFrame, lineBox, SColor(kInfoColor), &panel_);
    drawText(font_, wide, lineBox, SColor(kBlack), &panel_);
    trackReadouts_.push_back(lineBox);

    const std::wstring text =
        guiding ? intToWideString(static_cast<irr::s32>(std::lround(course))) : std::wstring(kNoValueText);
    drawCourseBox(outer, inner, lineBox, text, x, guiding);
}

// The course's box: above the caption's plate, which it would cover otherwise; on a view too low for that row
// to clear the aircraft symbol (its ring reaches a tenth of its size below the middle), beside the destination
// line, on the side of the course. x is the course's place on the bar (outside it: a pointer to its side).
void Map3DBars::drawCourseBox(const recti& outer, const recti& inner, const recti& lineBox, const std::wstring& text,
                              double x, bool guiding) {
    const irr::s32 tw = static_cast<irr::s32>(font_->getDimension(text.c_str()).Width);
    const irr::s32 iw = inner.getWidth();
    const irr::s32 left = inner.UpperLeftCorner.X;
    // The lower edge of the row meant for the box: the top of the caption's plate, or the inner
    // top when there is no caption font and so no plate.
    const irr::s32 base = trackCaptionFont_ ? outer.UpperLeftCorner.Y - trackCaptionH_ : inner.UpperLeftCorner.Y;
    const irr::s32 symbolFoot = panel_.UpperLeftCorner.Y + panel_.getHeight() / 2 +
                                static_cast<irr::s32>(std::ceil(0.1 * aircraftSymbolSize()));
    // For example, with base 500 and textH_ 20 the row starts at 480. On a panel from 0 to 900 a
    // symbol of size 400 reaches down to 490, so the view is low; one of size 200 ends at 470 and
    // leaves the row free.
    const bool low = base - textH_ < symbolFoot;
    const irr::s32 top = low ? lineBox.UpperLeftCorner.Y : base - textH_;
    recti box;
    Renderer2D* r2 = in_.renderer2D;
    if (low) {
        const irr::s32 gap = textH_ / 4;
        // Dashes have x at exactly iw / 2 and so go to the right of the line.
        if (x < iw / 2.0) {
            const irr::s32 right = lineBox.UpperLeftCorner.X - gap;
            box = recti(right - tw, top, right, top + textH_);
            // A course within the scale gets no pointer here, as the box beside the line no longer
            // stands over its place on the bar.
            if (x < 0 && r2) {
                // The flip object lives only to the end of this block, before the box's frame and
                // text are drawn. Without a renderer the pointer is left out but the box remains.
                const ScopedTextureFlip mirrored(r2, true, false);
                drawTrackPointer(recti(box.UpperLeftCorner.X - textH_, top, box.UpperLeftCorner.X, top + textH_), 0.0f,
                                 SColor(kBearingColor));
            }
        } else {
            const irr::s32 boxLeft = lineBox.LowerRightCorner.X + gap;
            box = recti(boxLeft, top, boxLeft + tw, top + textH_);
            if (x >= iw)
                drawTrackPointer(recti(box.LowerRightCorner.X, top, box.LowerRightCorner.X + textH_, top + textH_),
                                 0.0f, SColor(kBearingColor));
        }
    } else if (x < 0) {
        // The pointer takes the first textH_ pixels of the bar and the box comes after it, so
        // neither sticks out past the left end.
        box = recti(left + textH_, top, left + textH_ + tw, top + textH_);
        if (r2) {
            const ScopedTextureFlip mirrored(r2, true, false);
            drawTrackPointer(recti(left, top, left + textH_, top + textH_), 0.0f, SColor(kBearingColor));
        }
    } else if (x >= iw) {
        const irr::s32 right = inner.LowerRightCorner.X - textH_;
        box = recti(right - tw, top, right, top + textH_);
        drawTrackPointer(recti(right, top, right + textH_, top + textH_), 0.0f, SColor(kBearingColor));
    } else {
        // Truncated like the ticks' x, so that the box is centred on the pixel where a tick at the
        // same course would stand.
        const irr::s32 middle = left + trunc32(x);
        box = recti(middle - tw / 2, top, middle - tw / 2 + tw, top + textH_);
        // Turned, the pointer is 1.5 textH tall: it ends at the base, beside the box. Dashes point nowhere.
        const irr::s32 row = base - trunc32(0.75 * textH_);
        if (guiding)
            drawTrackPointer(recti(box.LowerRightCorner.X, row - tw / 2, box.LowerRightCorner.X + trunc32(1.5 * textH_),
                                   row - tw / 2 + tw),
                             -90.0f, SColor(kBearingColor));
    }
    drawFrame(in_.infoFrame, box, SColor(kBearingColor), &panel_);
    drawText(font_, text, box, SColor(kWhite), &panel_);
    trackReadouts_.push_back(box);
}

// The bar's ticks: every 5 degrees, longer every 10.
void Map3DBars::drawTrackScale(const recti& inner) {
    Renderer2D* r = in_.renderer2D;
    if (!r) return;
    const irr::s32 iw = inner.getWidth();
    const irr::s32 ih = inner.getHeight();
    const irr::s32 left = inner.UpperLeftCorner.X;
    const irr::s32 bottom = inner.LowerRightCorner.Y;
    const irr::s32 range = std::max(1, in_.bars.trackRange);
    const double track = in_.heading;
    r->setColor(SColor(kWhite));
    // Long ticks start at the same 0.6 of the height where drawTrackBox ends its box, so they stay
    // below it. With ih 30 they start 18 pixels down and the short ones 24.
    const irr::s32 majorTop = inner.UpperLeftCorner.Y + trunc32(0.6 * ih);
    const irr::s32 minorTop = (majorTop + bottom) / 2;
    // floor, unlike integer division, also rounds down below zero: track 3 with range 30 gives -27
    // / 5 = -5.4, then -6, so k starts at -30. k is not wrapped, which lets the loop run through
    // north without a break.
    const irr::s32 first = static_cast<irr::s32>(std::floor((track - range) / 5.0)) * 5;
    for (irr::s32 k = first; k <= track + range; k += 5) {
        const double x = trackOffset(k, track, iw, range);
        // Drops the ticks outside the bar, such as a first one that rounding put before the range.
        // The limits are those drawCourseBox uses for a course off the scale.
        if (x < 0 || x >= iw) continue;
        const bool major = k % 10 == 0;
        r->drawLine(in_.roundlineTexture, vector2di(left + trunc32(x), major ? majorTop : minorTop),
                    vector2di(left + trunc32(x), bottom), lineWidth_, 0.5f);
    }
}

// The track's box in the bar's middle.
void Map3DBars::drawTrackBox(const recti& inner) {
    if (!font_) return;
    const irr::s32 ih = inner.getHeight();
    const irr::s32 cx = inner.UpperLeftCorner.X + inner.getWidth() / 2;
    // Without a usable heading (a missing record, or the -1 of no fix) the box shows dashes, not 359.
    const std::wstring text = readValue(SensorDataType::Heading)
                                  ? intToWideString(static_cast<irr::s32>(std::lround(wrap360(in_.heading))))
                                  : std::wstring(kNoValueText);
    const irr::s32 tw = static_cast<irr::s32>(font_->getDimension(text.c_str()).Width);
    const recti box(cx - tw / 2, inner.UpperLeftCorner.Y, cx - tw / 2 + tw,
                    inner.UpperLeftCorner.Y + trunc32(0.6 * ih));
    drawFrame(in_.infoFrame, box, SColor(kBlack), &panel_);
    drawText(font_, text, box, SColor(kWhite), &panel_);
    drawPointer(recti(box.LowerRightCorner.X, box.LowerRightCorner.Y - tw, box.LowerRightCorner.X + textH_ / 2,
                      box.LowerRightCorner.Y),
                -90.0f, SColor(kBlack));
}

// Used for the course's pointers so that they are recorded in trackReadouts_ too; the turn rate
// and track pointers call drawPointer directly and are not.
void Map3DBars::drawTrackPointer(const recti& rect, irr::f32 angle, SColor color) {
    drawPointer(rect, angle, color);
    // Turned about its middle: the square around it holds it at any angle.
    const irr::s32 half = std::max(rect.getWidth(), rect.getHeight()) / 2 + 1;
    const vector2di middle = rect.getCenter();
    trackReadouts_.push_back(recti(middle.X - half, middle.Y - half, middle.X + half, middle.Y + half));
}

std::string destinationDistanceText(double remainingNm, std::int32_t timeToGoSeconds, bool metric) {
    // Written as a negation so that NaN is caught together with negative distances.
    if (!(remainingNm >= 0.0)) return "";
    // Hours as a decimal fraction, not hours and minutes: 5400 seconds are 1.5 hours. A negative
    // time means none is known and leaves dashes before the "h".
    const std::string time = timeToGoSeconds < 0 ? "--" : formatNumber(2, timeToGoSeconds / 3600.0);
    const double distance = units::distance(remainingNm, metric);
    // The limit of 10 applies to the converted distance, so the same leg can have a decimal in one
    // unit and none in the other.
    return formatNumber(distance >= 10.0 ? 0 : 1, distance) + units::distanceUnit(metric) + " " + time + "h";
}

}  // namespace altivue

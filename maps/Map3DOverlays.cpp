/*
 * Draws what lies over the 3D scene: text labels with plates and stalks, and other traffic. Labels
 * are queued by addLabel into reusable slots, put in order from far to near, placed on the screen,
 * thinned where they crowd each other and then drawn, through a glyph atlas where possible and
 * otherwise through the font. Traffic is read from the sensor data and drawn directly, without the
 * queue. Both work in the coordinates of the panel's viewport and switch to the whole screen only
 * around font calls, so the viewport has to be put back after each of these.
 */
#include "maps/Map3D.h"

#include "core/Geo.h"
#include "maps/Map3DBars.h"
#include "maps/Map3DGeometry.h"
#include "maps/MapContext.h"
#include "maps/MapLabels.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "sensors/TrafficData.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace altivue {

using irr::core::vector2di;
using irr::core::vector3df;
using irr::video::SColor;

namespace {

constexpr irr::u32 kTrafficColor = 0xff87a3ff;
constexpr double kTrafficRange = 46300.0;  // metres (25 NM)

// The parts of the segment from a to b that lie outside every rectangle, as fractions of its length in order.
std::vector<std::pair<double, double>> partsOutside(vector2di a, vector2di b,
                                                    const std::vector<irr::core::recti>& rects) {
    std::vector<std::pair<double, double>> inside;
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    for (const irr::core::recti& r : rects) {
        // Clipped against each side in turn: u runs from a (0) to b (1).
        double u0 = 0.0, u1 = 1.0;
        // For each side, p is how fast the segment moves outwards across it and q how far inside
        // it a lies; q / p is the fraction at which the side is crossed. From (0, 0) to (100, 0),
        // a rectangle spanning x 20 to 40 around that line covers 0.2 to 0.4, leaving 0 to 0.2 and
        // 0.4 to 1.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {
            static_cast<double>(a.X - r.UpperLeftCorner.X), static_cast<double>(r.LowerRightCorner.X - a.X),
            static_cast<double>(a.Y - r.UpperLeftCorner.Y), static_cast<double>(r.LowerRightCorner.Y - a.Y)};
        for (int i = 0; i < 4 && u0 <= u1; ++i) {
            if (p[i] == 0.0) {
                // The segment runs parallel to this side and wholly outside it; an end below the
                // start makes the range empty, so the rectangle is ignored.
                if (q[i] < 0.0) u1 = -1.0;
            } else if (p[i] < 0.0) {
                u0 = std::max(u0, q[i] / p[i]);
            } else {
                u1 = std::min(u1, q[i] / p[i]);
            }
        }
        if (u0 <= u1) inside.emplace_back(u0, u1);
    }
    // The sweep below needs the covered ranges by rising start, as rectangles may overlap.
    std::sort(inside.begin(), inside.end());
    std::vector<std::pair<double, double>> outside;
    double from = 0.0;
    for (const auto& [u0, u1] : inside) {
        if (u0 > from) outside.emplace_back(from, u0);
        // A range nested in an earlier one must not pull the position back, or covered parts would
        // be returned as free.
        from = std::max(from, u1);
    }
    if (from < 1.0) outside.emplace_back(from, 1.0);
    return outside;
}

}  // namespace

void Map3D::addLabel(const std::string& text, irr::s32 yOffset, bool stalk, const SColor* textColor, bool background,
                     const SColor* backgroundColor, double longitude, double latitude, double labelAltitude,
                     double anchorAltitude, double distance) {
    // A label queued outside a walk is not one of the walk's: the next frame walks again.
    if (!walking_) walkCurrent_ = false;
    // During a revisit the queue stays as it is, so nothing is added twice.
    if (revisiting_) return;
    if (queuedLabels_ == labelSlots_.size()) labelSlots_.emplace_back();
    // The order refers to slots by index, which stays valid when labelSlots_ grows.
    labelOrder_.emplace_back(labelKey(distance), static_cast<std::uint32_t>(queuedLabels_));
    labelsOrdered_ = false;
    Label3D& label = labelSlots_[queuedLabels_++];
    // Must come before the text is overwritten: a slot that gets the same text again keeps its
    // wide text and measured size, while a new text has to be measured again.
    if (label.text != text) label.measuredWith = nullptr;
    label.text = text;
    label.longitude = longitude;
    label.latitude = latitude;
    label.labelAltitude = labelAltitude;
    label.anchorAltitude = anchorAltitude;
    label.yOffset = yOffset;
    label.stalk = stalk;
    label.hasTextColor = textColor != nullptr;
    label.textColor = textColor ? *textColor : SColor(0);
    label.background = background;
    label.hasBackgroundColor = backgroundColor != nullptr;
    label.backgroundColor = backgroundColor ? *backgroundColor : SColor(0);
    label.distance = distance;
}

// The slots themselves stay, with their strings and measurements, for the next labels queued. An
// empty order counts as ordered.
void Map3D::clearLabels() {
    queuedLabels_ = 0;
    labelOrder_.clear();
    labelsOrdered_ = true;
}

// Leaves one label per key, with the farthest first because the keys are negated distances.
// Entries (-3281, 0), (-3281, 4) and (-100, 2) become (-3281, 4) and (-100, 2). Labels queued
// after an earlier ordering get higher slots, so the latest still wins.
void Map3D::orderLabels() {
    if (labelsOrdered_) return;
    // Slots ascend in queueing order: of equal keys, the last one of each run was queued last.
    std::sort(labelOrder_.begin(), labelOrder_.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < labelOrder_.size(); ++i)
        if (i + 1 == labelOrder_.size() || labelOrder_[i + 1].first != labelOrder_[i].first)
            labelOrder_[kept++] = labelOrder_[i];
    labelOrder_.resize(kept);
    labelsOrdered_ = true;
}

// Gives the same result before and after orderLabels: entries of equal key stand in queueing order
// either way, so the last one overwrites the others.
std::map<irr::s32, Label3D> Map3D::getLabels() const {
    std::map<irr::s32, Label3D> labels;
    for (const auto& [key, slot] : labelOrder_) labels[key] = labelSlots_[slot];
    return labels;
}

// Passes over the labels three times: far to near to place them, near to far to drop the crowded
// ones, and far to near again to draw, so that nearer labels end up on top.
void Map3D::drawLabels() {
    drawnLabels_ = 0;
    orderLabels();
    if (labelOrder_.empty()) return;
    irr::gui::IGUIFont* font = guiEnvironment_->getSkin()->getFont();
    // The bars are drawn over the labels translucently: a label or stalk under one would show through its scale.
    const irr::s32 textH = font ? static_cast<irr::s32>(font->getDimension(L"O").Height) : 0;
    labelKeepOut_ = shownBars(irr::core::recti(0, 0, viewport_.getWidth(), viewport_.getHeight()), settings_.bars,
                              std::max(1, textH));
    LabelAtlas* atlas = renderer2D_ && font && atlasDrawing_ ? labelAtlases_.get(font, labelFrame_) : nullptr;
    shownLabels_.clear();
    for (const auto& entry : labelOrder_) {
        ShownLabel shown;
        // A ShownLabel points into its slot for the label and its wide text, so the slots must not
        // change until the drawing below is done.
        if (placeLabel3D(labelSlots_[entry.second], font, shown)) shownLabels_.push_back(shown);
    }
    // Nearer labels are drawn over farther ones: from the nearest on, a label whose plate nearer labels shown
    // would cover by more than half cannot be read and is left out, however many elements lie in sight.
    labelMask_.reset(viewport_.getWidth(), viewport_.getHeight());
    for (std::size_t i = shownLabels_.size(); i-- > 0;) {
        ShownLabel& shown = shownLabels_[i];
        // Without a font or a plate in view there is nothing to test: such a label neither takes
        // room in the mask nor counts as drawn.
        if (!font || !shown.onView) continue;
        // Crowding is judged on the part of the plate inside the panel, as the rest cannot be seen
        // anyway.
        const irr::core::recti onPanel(std::max(0, shown.box.UpperLeftCorner.X),
                                       std::max(0, shown.box.UpperLeftCorner.Y),
                                       std::min(viewport_.getWidth(), shown.box.LowerRightCorner.X),
                                       std::min(viewport_.getHeight(), shown.box.LowerRightCorner.Y));
        // Exactly half covered is still shown: of 800 visible pixels, 400 covered pass and 401 do
        // not.
        shown.crowded = 2 * labelMask_.countCovered(onPanel) > static_cast<long>(onPanel.getArea());
        if (!shown.crowded) {
            // Only labels that are kept enter the mask, so one that was left out cannot push out a
            // label behind it.
            labelMask_.cover(shown.box);
            ++drawnLabels_;
        }
    }
    if (!atlas) {
        for (const ShownLabel& shown : shownLabels_)
            if (!shown.crowded) drawLabel3D(shown, font, nullptr, nullptr);
        return;
    }
    const irr::s32 type = renderer2D_->getMaterialType();
    // Taken as a copy because drawing through the atlas changes the renderer's filter; stalks get
    // this one back, and so does the renderer at the end.
    const irr::video::SMaterialLayer filter = renderer2D_->getMaterial().TextureLayer[0];
    renderer2D_->beginBatch();
    for (const ShownLabel& shown : shownLabels_)
        if (!shown.crowded) drawLabel3D(shown, font, atlas, &filter);
    renderer2D_->endBatch();
    renderer2D_->setMaterialType(type);
    renderer2D_->setTextureFilter(filter.BilinearFilter, filter.TrilinearFilter, filter.AnisotropicFilter);
}

// Returns false when the label's point cannot be projected or its text would touch a bar; the
// label is then dropped together with its stalk. Without a font only the points and colours are
// filled in, which is enough for the stalk.
bool Map3D::placeLabel3D(Label3D& label, irr::gui::IGUIFont* font, ShownLabel& shown) {
    const vector3df p = getLocalOffset(longitude_, latitude_, label.longitude, label.latitude,
                                       static_cast<irr::f32>(label.labelAltitude));
    if (!projectToScreen(p, shown.s1)) return false;
    shown.label = &label;
    const double fade = labelFade(label.distance, settings_.sight);
    // The stalk's foot: the same position moved from the label altitude to the anchor altitude, so
    // 400 and 100 give an offset of -300.
    shown.s2 = collisionManager_->getScreenCoordinatesFrom3DPosition(
        p + vector3df(0, static_cast<irr::f32>(label.anchorAltitude - label.labelAltitude), 0), camera_, true);
    // Screen y grows downwards, so subtracting the shift raises distant labels.
    shown.a = label.yOffset - labelShift(label.distance, settings_.sight, screenHeight_);
    SColor c = label.hasTextColor ? label.textColor : SColor(settings_.defaultLabelColor);
    c.setAlpha(static_cast<irr::u32>(std::lround(fade * c.getAlpha())));
    // Without a plate colour of its own the label gets the inverse of its text colour: the mask
    // flips red, green and blue and leaves alpha, so white text gets a black plate. A mid grey
    // inverts to nearly itself, which the next step catches.
    SColor g = label.hasBackgroundColor ? label.backgroundColor : SColor(c.color ^ 0x00ffffffu);
    // On its plate the text must read: black or white where the asked colour stands off too little.
    if (label.background) c = readableLabelColor(c, g);
    g.setAlpha(static_cast<irr::u32>(std::lround(fade * g.getAlpha())));
    shown.textColor = c;
    shown.plateColor = g;
    if (!font) return true;

    // Converting and measuring are done once per text and font, not on each frame.
    if (label.measuredWith != font) {
        label.wideText.assign(label.text.begin(), label.text.end());
        label.textSize = font->getDimension(label.wideText.c_str());
        label.measuredWith = font;
    }
    shown.text = &label.wideText;
    shown.size = label.textSize;
    const irr::s32 half = static_cast<irr::s32>(shown.size.Width >> 1);
    const irr::s32 x = shown.s1.X, y = shown.s1.Y + shown.a;
    // The text stands on the label point with 2 pixels around it: with y at 170 and a height of
    // 12, the rectangle runs from 156 to 172.
    const irr::core::recti text(x - half - 2, y - 2 - static_cast<irr::s32>(shown.size.Height), x + half + 2, y + 2);
    if (std::any_of(labelKeepOut_.begin(), labelKeepOut_.end(),
                    [&](const irr::core::recti& bar) { return bar.isRectCollided(text); }))
        return false;
    // The plate around the text, in the panel's viewport.
    shown.box = text;
    const irr::s32 pad = labelPlateMargin(shown.box.getWidth(), shown.box.getHeight());
    shown.box.UpperLeftCorner -= vector2di(pad, pad);
    shown.box.LowerRightCorner += vector2di(pad, pad);
    shown.onView = shown.box.isRectCollided(irr::core::recti(0, 0, viewport_.getWidth(), viewport_.getHeight()));
    // The text centred in the plate as the font centres it.
    const vector2di at(
        shown.box.UpperLeftCorner.X + (shown.box.getWidth() - static_cast<irr::s32>(shown.size.Width)) / 2,
        shown.box.UpperLeftCorner.Y + (shown.box.getHeight() - static_cast<irr::s32>(shown.size.Height)) / 2);
    shown.textBox = irr::core::recti(at, shown.box.LowerRightCorner);
    const bool opaque = c.getAlpha() == 255 && (!label.background || g.getAlpha() == 255);
    // A translucent label may use the atlas only if the label material can fade; otherwise it is
    // left to the font.
    shown.viaAtlas = shown.onView && (opaque || labelMaterialFades_);
    return true;
}

void Map3D::drawLabel3D(const ShownLabel& shown, irr::gui::IGUIFont* font, LabelAtlas* atlas,
                        const irr::video::SMaterialLayer* filter) {
    const Label3D& label = *shown.label;
    const SColor g = shown.plateColor;
    // Half the stalk's width: a screen 1200 pixels wide gives 4, so the line is 8 wide.
    const irr::s32 t = static_cast<irr::s32>(std::lround(screenWidth_ * 0.0035));
    if (label.stalk && renderer2D_) {
        const irr::s32 previousType = renderer2D_->getMaterialType();
        // Within a batch, the text of an earlier label may have switched filtering off.
        if (filter)
            renderer2D_->setTextureFilter(filter->BilinearFilter, filter->TrilinearFilter, filter->AnisotropicFilter);
        renderer2D_->setMaterialType(vertexAlphaMaterial_);
        renderer2D_->setColor(g);
        // Cut where it passes under a bar, with room for the line's width and its round ends.
        std::vector<irr::core::recti> keepOut = labelKeepOut_;
        for (irr::core::recti& bar : keepOut) {
            bar.UpperLeftCorner -= vector2di(2 * t + 1, 2 * t + 1);
            bar.LowerRightCorner += vector2di(2 * t + 1, 2 * t + 1);
        }
        // The text rectangle ends 2 pixels below the label point; a further t leaves room for the
        // line's round end.
        const vector2di top(shown.s1.X, shown.s1.Y + shown.a + t + 2);
        const irr::core::vector2df along(static_cast<irr::f32>(shown.s2.X - top.X),
                                         static_cast<irr::f32>(shown.s2.Y - top.Y));
        const auto at = [&](double u) {
            return top + vector2di(static_cast<irr::s32>(std::lround(u * along.X)),
                                   static_cast<irr::s32>(std::lround(u * along.Y)));
        };
        // Pieces shorter than a pixel are skipped.
        for (const auto& [u0, u1] : partsOutside(top, shown.s2, keepOut))
            if ((u1 - u0) * along.getLength() >= 1.0)
                renderer2D_->drawLine(roundlineTexture_, at(u0), at(u1), 2 * t, 0.5f);
        renderer2D_->setColor(SColor(0xffffffff));
        renderer2D_->setMaterialType(previousType);
    }
    // Checked only after the stalk, which can cross the view while its text lies outside.
    if (!font || !shown.onView) return;

    // If the atlas cannot draw the label, control falls through to the font. The material and
    // filter set here are put back by drawLabels after the batch.
    if (atlas && shown.viaAtlas) {
        renderer2D_->setMaterialType(labelMaterial_);
        renderer2D_->setTextureFilter(false, false, 0);
        if (atlas->draw(renderer2D_, font, *shown.text, shown.textBox, shown.textColor,
                        label.background ? &shown.box : nullptr, g))
            return;
    }
    // The font and the frame draw past the renderer: what it gathered goes first.
    if (renderer2D_ && renderer2D_->isBatching()) renderer2D_->flush();
    const irr::core::recti saved = driver_->getViewPort();
    driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
    // With the viewport set to the whole screen, the box moves from panel to screen coordinates;
    // the saved viewport serves as the clip rectangle and keeps the drawing inside the panel.
    irr::core::recti box = shown.box + saved.UpperLeftCorner;
    if (label.background) drawSkinFrame(driver_, labelFrame_, box, g, &saved);
    font->draw(shown.text->c_str(), box, shown.textColor, true, true, &saved);
    driver_->setViewPort(saved);
}

// One scene node serves all targets: it is moved, turned, scaled and rendered for each in turn,
// before that target's symbol and text.
void Map3D::drawTraffic() {
    const Traffic_Data* traffic = ownShipOf(context_->sensorManager.get()).traffic().record();
    if (!traffic) return;
    const irr::s32 vw = viewport_.getWidth();
    const irr::s32 vh = viewport_.getHeight();
    const irr::s32 symbol = static_cast<irr::s32>(vh * 0.065);
    const float modelHeight = trafficBox_[4] - trafficBox_[1];
    irr::gui::IGUIFont* font = guiEnvironment_->getSkin()->getFont();
    for (const auto& entry : traffic->targets) {
        const TrafficTarget& target = *entry.second;
        // These markers stand for missing values and would otherwise be projected as real
        // positions.
        if (target.altitude == kTrafficNoValue || target.longitude == kTrafficNoPosition ||
            target.latitude == kTrafficNoPosition)
            continue;
        const Vector3d local =
            getLocalProjection(longitude_, latitude_, target.longitude, target.latitude, target.altitude, 10000.0);
        const vector3df p(static_cast<irr::f32>(local.X), static_cast<irr::f32>(local.Y),
                          static_cast<irr::f32>(local.Z));
        if (getDistance(longitude_, latitude_, target.longitude, target.latitude) > kTrafficRange) continue;
        vector2di s;
        if (!projectToScreen(p, s) || s.X < 0 || s.Y < 0 || s.X >= vw || s.Y >= vh) continue;
        // Without a track the model has no direction to point in, so only the symbol and the text
        // are drawn.
        if (target.track != kTrafficNoTrack) {
            const vector3df own(0, static_cast<irr::f32>(altitude_), 0);
            // The model is drawn at a quarter of the distance in the same direction from the own
            // aircraft, its height scaled to 0.00625 of the full distance. A target 8000 away is
            // drawn 2000 away and 50 high, so seen from the own position the model looks equally
            // large at any range.
            trafficNode_->setPosition(vector3df(p.X * 0.25f, own.Y + (p.Y - own.Y) * 0.25f, p.Z * 0.25f));
            const double climb = trafficClimbAngle(target.climbRate, target.velocity);
            trafficNode_->setRotation(toEulerDegrees(trafficRotation(target.track, climb)));
            const float scale = modelHeight > 0.0f ? (p - own).getLength() * 0.00625f / modelHeight : 1.0f;
            trafficNode_->setScale(vector3df(scale));
            renderNode(trafficNode_);
        }
        if (renderer2D_) {
            renderer2D_->setColor(SColor(kTrafficColor));
            renderer2D_->drawImage(trafficTexture_, s, symbol, symbol, irr::core::vector2df(0.5f, 0.5f), 0.0f);
        }
        if (!font) continue;
        // The altitude difference in steps of 50: 234 above shows as 250. One that is 20 lower
        // rounds to 0 and is treated as not below.
        const long r = std::lround((target.altitude - altitude_) / 50.0);
        const std::wstring text = std::to_wstring(r * 50);
        const irr::core::recti saved = driver_->getViewPort();
        driver_->setViewPort(irr::core::recti(0, 0, screenWidth_, screenHeight_));
        const irr::core::dimension2du size = font->getDimension(text.c_str());
        const irr::s32 x = s.X + saved.UpperLeftCorner.X;
        // The text moves down for lower targets and up for the others, by a little over half the
        // symbol's height: 28 pixels for a symbol of 52.
        const irr::s32 y = s.Y + saved.UpperLeftCorner.Y + (r < 0 ? 1 : -1) * static_cast<irr::s32>(0.55 * 0.065 * vh);
        const irr::s32 tw = static_cast<irr::s32>(size.Width) / 2;
        irr::core::recti box(x - tw - 2, y - static_cast<irr::s32>(size.Height) - 2, x + tw + 2, y + 2);
        const irr::s32 pad = labelPlateMargin(box.getWidth(), box.getHeight());
        box.UpperLeftCorner -= vector2di(pad, pad);
        box.LowerRightCorner += vector2di(pad, pad);
        font->draw(text.c_str(), box, SColor(0xffffffff), true, true, &saved);
        driver_->setViewPort(saved);
    }
    if (renderer2D_) renderer2D_->setColor(SColor(0xffffffff));
}

}  // namespace altivue

// The renderer's shapes: quads, lines, segments, arcs and polylines.

#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Geo.h"
#include "core/Logger.h"
#include "ui/TextureAtlas.h"

using namespace irr;

namespace altivue {

namespace {

// Quads and polylines share this one normal, so the vertices built here differ in position, colour
// and texture coordinates alone.
const core::vector3df kNormal(0, 0, -1);

// A zero vector stays zero instead of being divided by its length, so repeated points in a
// polyline give no NaN; their direction simply drops out of the sums below.
core::vector2df unit(const core::vector2df& v) {
    const f32 length = v.getLength();
    return length > 0 ? v / length : core::vector2df(0, 0);
}

}  // namespace

// Swaps in the atlas's texture where it can, then takes one of two paths. In a batch the corners
// are stored as viewport pixels and placed at flush; otherwise they are placed on the screen plane
// and drawn at once.
void Renderer2D::drawQuad(video::ITexture* texture, const f32 corners[4][2], const video::SColor colors[4],
                          const core::vector2df coords[4]) {
    core::vector2df atlasCoords[4];
    if (const core::rectf* image = atlas_ && texture ? atlas_->find(texture) : nullptr) {
        bool inside = true;
        // Coordinates outside 0 to 1 depend on the texture's wrap mode. Inside an atlas they would
        // reach into neighbouring images, so such a quad keeps its own texture.
        for (int i = 0; i < 4; ++i)
            inside = inside && coords[i].X >= 0 && coords[i].X <= 1 && coords[i].Y >= 0 && coords[i].Y <= 1;
        if (inside) {
            const core::vector2df origin = image->UpperLeftCorner;
            const core::vector2df span = image->LowerRightCorner - image->UpperLeftCorner;
            // Scales the coordinate into the image's part of the atlas: for an image from 0.25 to
            // 0.5, a coordinate of 0.5 becomes 0.25 + 0.5 * 0.25 = 0.375.
            for (int i = 0; i < 4; ++i) atlasCoords[i] = origin + coords[i] * span;
            texture = atlas_->getTexture();
            coords = atlasCoords;
        }
    }
    const core::vector2df outline[4] = {{corners[0][0], corners[0][1]},
                                        {corners[1][0], corners[1][1]},
                                        {corners[2][0], corners[2][1]},
                                        {corners[3][0], corners[3][1]}};
    if (batchDepth > 0) {
        scene::SMeshBuffer* buffer = batchFor(texture, outline, 1, 4).buffer;
        // Read before the vertices are added, because the indices count from the start of the
        // shared buffer. With 8 vertices already there, the quad's indices become 8, 10, 9 and 9,
        // 10, 11.
        const u16 base = static_cast<u16>(buffer->Vertices.size());
        for (int i = 0; i < 4; ++i)
            buffer->Vertices.push_back(
                video::S3DVertex(core::vector3df(corners[i][0], corners[i][1], 0), kNormal, colors[i], coords[i]));
        for (u16 index : {0, 2, 1, 1, 2, 3}) buffer->Indices.push_back(static_cast<u16>(base + index));
        return;
    }

    addCoveredArea(outline, 1);
    // Emptying with set_used keeps the allocated memory, so the same buffer serves quad after quad
    // without a new allocation.
    quadBuffer->Vertices.set_used(0);
    quadBuffer->Indices.set_used(0);
    prepareMaterial(*quadBuffer, texture);
    ScreenPlane plane;
    // Fills in `plane` as well as switching cameras, so it has to come before the place calls. The
    // state it returns lets restoreCamera bring the earlier camera back after the draw.
    const CameraState state = activateCamera(plane);
    for (int i = 0; i < 4; ++i)
        quadBuffer->Vertices.push_back(
            video::S3DVertex(plane.place(corners[i][0], corners[i][1]), kNormal, colors[i], coords[i]));
    for (u16 index : {0, 2, 1, 1, 2, 3}) quadBuffer->Indices.push_back(index);

    driver->setMaterial(quadBuffer->getMaterial());
    driver->drawMeshBuffer(quadBuffer);
    noteDraw();
    restoreCamera(state);
}

// Turns the line into an image pivoted at its left edge on `from`, as long as the line (rounded to
// whole pixels) and `width` high. Equal points give an image of length 0.
void Renderer2D::drawLine(video::ITexture* texture, const core::vector2di& from, const core::vector2di& to, s32 width,
                          f32 pivotY) {
    const f32 dx = static_cast<f32>(to.X - from.X);
    const f32 dy = static_cast<f32>(to.Y - from.Y);
    const f32 length = std::sqrt(dx * dx + dy * dy);
    // Rounding can push the ratio slightly past 1, where acos returns NaN, hence the clamp.
    const f32 cosine = length > 0 ? core::clamp(dx / length, -1.0f, 1.0f) : 1.0f;
    f32 angle = static_cast<f32>(std::acos(cosine) * kDegreesPerRadian);
    // acos gives 0 to 180 and cannot tell up from down. As y grows downwards and drawImage turns
    // counter-clockwise, a line going down needs the mirrored angle: from (0, 0) to (10, 10) it is
    // 360 - 45 = 315.
    if (to.Y >= from.Y) angle = 360 - angle;
    drawImage(texture, from, static_cast<s32>(length + 0.5f), width, core::vector2df(0, pivotY), angle);
}

void Renderer2D::drawSegment(video::ITexture* texture, const core::vector2df& from, const core::vector2df& to,
                             s32 width, f32 pivotY) {
    // Rounded ends, the end pushed one pixel further so that neighbouring segments overlap.
    const core::vector2df direction = unit(to - from);
    const core::vector2di start(static_cast<s32>(from.X + 0.5f), static_cast<s32>(from.Y + 0.5f));
    // From x 10.2 to 20.4 on a level line, the start is 10 and the end 20.4 + 0.5 + 1, cut to 21.
    // Equal points have no direction, so no pixel is added.
    const core::vector2di end(static_cast<s32>(to.X + 0.5f + direction.X), static_cast<s32>(to.Y + 0.5f + direction.Y));
    drawLine(texture, start, end, width, pivotY);
}

void Renderer2D::drawArc(video::ITexture* texture, const core::vector2di& centre, s32 width, f32 radius, f32 angleA,
                         f32 angleB, f32 step, f32 pivotY) {
    // A step of 0 would never advance the loop below; writing the test as a negation turns away
    // NaN too.
    if (angleA == angleB || !(step > 0)) return;
    const f32 lo = std::min(angleA, angleB);
    const f32 hi = std::max(angleA, angleB);
    auto pointAt = [&](f32 degrees) {
        const f64 t = degrees / kDegreesPerRadian;
        // Both terms are subtracted to start at the left and rise on a screen whose y grows
        // downwards: with centre (100, 100) and radius 50, 0 degrees is (50, 100) and 90 degrees
        // is (100, 50).
        return core::vector2df(static_cast<f32>(centre.X - radius * std::cos(t)),
                               static_cast<f32>(centre.Y - radius * std::sin(t)));
    };
    f32 t = lo;
    // The strict comparison leaves the last piece to the call after the loop, so the arc ends
    // exactly at `hi`. From 0 to 25 in steps of 10 the pieces are 0-10, 10-20 and 20-25.
    while (t + step < hi) {
        drawSegment(texture, pointAt(t), pointAt(t + step), width, pivotY);
        t += step;
    }
    drawSegment(texture, pointAt(t), pointAt(hi), width, pivotY);
}

bool Renderer2D::drawPolyline(const core::array<core::vector2df>& points, video::SColor color, s32 width,
                              video::ITexture* texture, bool closed, f32 textureScale, f32 offset) {
    const u32 count = points.size();
    // Two vertices per point, plus a repeated first pair when closed: 3 closed points need 8.
    // Counting in 64 bits keeps a huge list from wrapping round to a small number that passes the
    // test.
    const u64 vertexCount = 2ull * (closed ? count + 1ull : count);
    if (vertexCount > kMaxPolylineVertices) {
        flush();
        logMessage("Too many vertices: " + std::to_string(count) + "\n", 3, 0);
        return false;
    }
    // Has to come before the loop and the segment count, which take remainders by `count` and
    // subtract 1 from it.
    if (count == 0) return true;

    const f32 w = static_cast<f32>(width);
    polylineBuffer->Vertices.set_used(0);
    polylineBuffer->Indices.set_used(0);
    f32 u = 0;
    for (u32 i = 0; i < count; ++i) {
        const core::vector2df& p = points[i];
        const core::vector2df& q = points[(i + count - 1) % count];
        const core::vector2df& r = points[(i + 1) % count];
        const core::vector2df d1 = unit(p - q);
        // d1 runs along the line into p, but d2 points back from the next point to p, so on a
        // straight run d2 is -d1.
        const core::vector2df d2 = unit(p - r);
        core::vector2df side;
        if (closed || (i > 0 && i + 1 < count)) {
            const f32 cross = d1.X * d2.Y - d1.Y * d2.X;
            // `cross` is the sine of the angle between the segments. Near 0 the offset sides are
            // almost parallel and their meeting point runs far away; the limit of 0.1 keeps a
            // mitre within about 20 widths.
            if (std::fabs(cross) > 0.1f) {
                // Mitre: where the two sides, each offset by the width, meet.
                const core::vector2df a = p + core::vector2df(d2.Y, -d2.X) * w;
                const core::vector2df b = p + core::vector2df(-d1.Y, d1.X) * w;
                // For (0, 0), (10, 0), (10, 10) and width 2, at the middle point a is (8, 0), b is
                // (10, 2), cross is -1 and t is -2, so the sides meet at (8, 2).
                const f32 t = (d1.Y * (a.X - b.X) + d1.X * (b.Y - a.Y)) / cross;
                side = a + d2 * t;
            } else {
                side = p - unit(core::vector2df(d1.Y - d2.Y, d2.X - d1.X)) * w;
            }
        } else if (count == 2) {
            // A single segment: both end rules would weigh it against itself and give no width, so
            // the ends take the segment's own normal, on the side the longer polylines use.
            side = p - (i == 0 ? core::vector2df(-d2.Y, d2.X) : core::vector2df(d1.Y, -d1.X)) * w;
        } else if (i == 0) {
            // The open ends follow the mean of the normals of the two segments nearest to them.
            const core::vector2df& s = points[2 % count];
            const core::vector2df m = unit(core::vector2df(r.Y - s.Y, -(r.X - s.X)));
            side = p - unit(core::vector2df(-d2.Y - m.X, d2.X - m.Y)) * w;
        } else {
            const core::vector2df& t = points[(i + count - 2) % count];
            // This normal points the opposite way from the one at the first point, so it is added
            // here where that one is subtracted; both ends then widen to the same side.
            const core::vector2df m = unit(core::vector2df(q.Y - t.Y, -(q.X - t.X)));
            side = p - unit(core::vector2df(d1.Y + m.X, m.Y - d1.X)) * w;
        }
        // Moves both edges back by a share of the width: 0 keeps the points on the inner edge, 0.5
        // puts them in the middle and 1 on the outer edge.
        const core::vector2df shift = (side - p) * offset;
        const core::vector2df inner = p - shift;
        const core::vector2df outer = side - shift;
        polylineBuffer->Vertices.push_back(
            video::S3DVertex(core::vector3df(inner.X, inner.Y, 0), kNormal, color, core::vector2df(u, 0)));
        polylineBuffer->Vertices.push_back(
            video::S3DVertex(core::vector3df(outer.X, outer.Y, 0), kNormal, color, core::vector2df(u, 1)));
        // The distance to the next point wraps at the last one, so for a closed line u ends as the
        // coordinate at which the loop meets its start.
        u += textureScale * static_cast<f32>(p.getDistanceFrom(r));
    }
    // The first pair is repeated with the final u. Joining back to the original pair would run the
    // texture backwards to 0 across the closing segment.
    if (closed) {
        for (int k = 0; k < 2; ++k) {
            video::S3DVertex copy = polylineBuffer->Vertices[k];
            copy.TCoords.X = u;
            polylineBuffer->Vertices.push_back(copy);
        }
    }
    const u32 segments = closed ? count : count - 1;
    for (u32 k = 0; k < segments; ++k) {
        // The vertex limit keeps 2 * k + 3 at 65535 or below, so the indices fit 16 bits.
        const u16 b = static_cast<u16>(2 * k);
        for (u16 index : {b, u16(b + 2), u16(b + 3), b, u16(b + 3), u16(b + 1)})
            polylineBuffer->Indices.push_back(index);
    }
    // Each segment's four vertices outline what it covers.
    outlineScratch.set_used(0);
    for (u32 k = 0; k < segments; ++k)
        for (u32 v = 2 * k; v < 2 * k + 4; ++v)
            outlineScratch.push_back(
                core::vector2df(polylineBuffer->Vertices[v].Pos.X, polylineBuffer->Vertices[v].Pos.Y));
    // Counts are even, so while batching just one permitted size, 65536 vertices, fails this test
    // and is drawn directly.
    if (batchDepth > 0 && vertexCount <= 65535) {
        scene::SMeshBuffer* buffer =
            batchFor(texture, outlineScratch.pointer(), segments, polylineBuffer->Vertices.size()).buffer;
        const u16 base = static_cast<u16>(buffer->Vertices.size());
        for (u32 i = 0; i < polylineBuffer->Vertices.size(); ++i)
            buffer->Vertices.push_back(polylineBuffer->Vertices[i]);
        for (u32 i = 0; i < polylineBuffer->Indices.size(); ++i)
            buffer->Indices.push_back(static_cast<u16>(base + polylineBuffer->Indices[i]));
        return true;
    }
    addCoveredArea(outlineScratch.const_pointer(), segments);
    // Whatever was collected earlier must reach the screen first, or this strip would end up
    // beneath it.
    flush();
    ScreenPlane plane;
    const CameraState state = activateCamera(plane);
    prepareMaterial(*polylineBuffer, texture);
    drawPlaced(*polylineBuffer, plane);
    // The engine's built-in material types end with this one; types registered at run time, such
    // as shaders, have higher numbers.
    if (material.MaterialType > video::EMT_ONETEXTURE_BLEND) shaderUsed = true;
    restoreCamera(state);
    return true;
}

}  // namespace altivue

/*
 * Draws textured quads, given in pixels of the viewport, as geometry in front of a camera of its
 * own. batchFor() collects quads of equal texture and material into one mesh buffer, using a grid
 * of screen cells to keep the order of whatever overlaps. flush() then switches to the camera,
 * turns the pixels into world positions, draws the batches in order and gives the previous camera
 * back. The setters change one shared material, and its version number tells batchFor() which
 * batches still match it.
 */
#include "ui/Renderer2D.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "ui/TextureAtlas.h"

using namespace irr;

namespace altivue {

namespace {

// The corner order of a quad: top left, top right, bottom left, bottom right. Corners, colours and
// texture coordinates all follow it.
const core::vector2df kCornerOffsets[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

}  // namespace

Renderer2D::Renderer2D(IrrlichtDevice* device_)
    : device(device_), sceneManager(device_->getSceneManager()), driver(device_->getVideoDriver()) {
    material.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    material.Lighting = false;
    material.ZWriteEnable = false;
    material.ZBuffer = video::ECFN_NEVER;  // 0: depth test off
    for (u32 i = 0; i < video::MATERIAL_MAX_TEXTURES; ++i) {
        material.TextureLayer[i].TextureWrapU = video::ETC_REPEAT;
        material.TextureLayer[i].TextureWrapV = video::ETC_REPEAT;
    }
    material.TextureLayer[0].BilinearFilter = true;
    material.TextureLayer[0].TrilinearFilter = true;
    material.TextureLayer[0].AnisotropicFilter = 16;
    // Gives the initial material its version, so that batches can be compared from the first draw
    // on.
    noteMaterialChange();

    // Adding the camera makes it the active one, so the scene's own camera is put back below.
    scene::ICameraSceneNode* previous = sceneManager->getActiveCamera();
    camera = sceneManager->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1, true);
    camera->grab();  // kept alive until our destructor, whatever happens to the scene
    if (previous) sceneManager->setActiveCamera(previous);

    polylineBuffer = new scene::SMeshBuffer();
    polylineBuffer->Vertices.reallocate(kMaxPolylineVertices);
    polylineBuffer->Indices.reallocate(kMaxPolylineIndices);
    quadBuffer = new scene::SMeshBuffer();
    quadBuffer->Vertices.reallocate(4);
    quadBuffer->Indices.reallocate(6);

    for (int i = 0; i < 4; ++i) {
        cornerColors[i] = video::SColor(0xffffffff);
        textureCoords[i] = kCornerOffsets[i];
    }
}

// The camera is first taken out of use, then removed from the scene, and drop() releases the
// reference that the constructor grabbed. The scene manager must still exist at this point.
Renderer2D::~Renderer2D() {
    if (sceneManager->getActiveCamera() == camera) sceneManager->setActiveCamera(nullptr);
    camera->remove();
    camera->drop();
    polylineBuffer->drop();
    quadBuffer->drop();
    for (Batch& batch : batches) batch.buffer->drop();
    atlas_.reset();
}

// Sends a ray through the pixel to the far plane and returns the point where it meets z = planeZ.
// In a viewport 800 wide, x = 400 gives dx = 0.5, the middle of the far plane. For an orthogonal
// camera the start moves along with the end, which keeps all rays parallel.
core::vector3df Renderer2D::ScreenPlane::place(f32 x, f32 y) const {
    const f32 dx = x / viewportWidth;
    const f32 dy = y / viewportHeight;
    core::vector3df start = cameraPosition;
    if (orthogonal) start += right * (dx - 0.5f) + down * (dy - 0.5f);
    const core::vector3df end = leftUp + right * dx + down * dy;
    const f32 t = (planeZ - start.Z) / (end.Z - start.Z);
    return start + (end - start) * t;
}

Renderer2D::CameraState Renderer2D::activateCamera(ScreenPlane& plane) {
    CameraState state;
    state.previous = sceneManager->getActiveCamera();
    // A null previous tells restoreCamera() that our camera was active already and shall stay so.
    if (state.previous == camera) state.previous = nullptr;
    sceneManager->setActiveCamera(camera);

    const core::recti& viewport = driver->getViewPort();
    // At least 1, because place() and the aspect ratio divide by these.
    plane.viewportWidth = static_cast<f32>(std::max(1, viewport.getWidth()));
    plane.viewportHeight = static_cast<f32>(std::max(1, viewport.getHeight()));
    state.previousAspect = camera->getAspectRatio();
    camera->setAspectRatio(plane.viewportWidth / plane.viewportHeight);

    // The camera's cached frustum does not know the new aspect ratio yet: rebuild it from the matrices.
    scene::SViewFrustum frustum(camera->getProjectionMatrix() * camera->getViewMatrix());
    plane.leftUp = frustum.getFarLeftUp();
    plane.right = frustum.getFarRightUp() - plane.leftUp;
    plane.down = frustum.getFarLeftDown() - plane.leftUp;
    plane.cameraPosition = camera->getAbsolutePosition();
    plane.orthogonal = camera->isOrthogonal();
    // One unit beyond the near distance: with the camera at the origin looking along Z, as
    // constructed, the near plane does not cut the quads.
    plane.planeZ = camera->getNearValue() + 1;

    driver->setTransform(video::ETS_VIEW, camera->getViewMatrix());
    driver->setTransform(video::ETS_PROJECTION, camera->getProjectionMatrix());
    // place() already yields world positions, so no further world transform may move them.
    driver->setTransform(video::ETS_WORLD, core::IdentityMatrix);
    return state;
}

// Undoes activateCamera() and must follow each call of it. The aspect ratio is put back in any
// case, the view and projection only when another camera was active before. The world transform
// stays at identity.
void Renderer2D::restoreCamera(const CameraState& state) {
    camera->setAspectRatio(state.previousAspect);
    if (state.previous) {
        sceneManager->setActiveCamera(state.previous);
        driver->setTransform(video::ETS_VIEW, state.previous->getViewMatrix());
        driver->setTransform(video::ETS_PROJECTION, state.previous->getProjectionMatrix());
    }
}

void Renderer2D::prepareMaterial(scene::IMeshBuffer& buffer, video::ITexture* texture) const {
    video::SMaterial& target = buffer.getMaterial();
    // A copy, so that setters called later do not alter a batch that is still waiting to be drawn.
    target = material;
    target.setTexture(0, texture);
    target.BackfaceCulling = false;  // a quad shows whichever way its corners turn
}

void Renderer2D::noteDraw() {
    ++drawCalls;
    // EMT_ONETEXTURE_BLEND is the last of Irrlicht's built-in materials; higher numbers belong to
    // materials added at run time, such as shaders.
    if (material.MaterialType > video::EMT_ONETEXTURE_BLEND) shaderUsed = true;
}

// Reading clears the flag, so each answer covers the time since the previous call.
bool Renderer2D::takeShaderUse() {
    const bool used = shaderUsed;
    shaderUsed = false;
    return used;
}

void Renderer2D::beginBatch() {
    ++batchDepth;
}

// Batches nest: only the end that matches the outermost beginBatch() flushes. An end without a
// begin is ignored.
void Renderer2D::endBatch() {
    if (batchDepth == 0) return;
    if (--batchDepth == 0) flush();
}

// Overwrites the pixel positions with world positions in place, so a filled buffer may pass
// through here only once; flush() empties it right after. The plane must come from
// activateCamera() and the camera must still be active.
void Renderer2D::drawPlaced(scene::SMeshBuffer& buffer, const ScreenPlane& plane) {
    for (u32 i = 0; i < buffer.Vertices.size(); ++i) {
        video::S3DVertex& vertex = buffer.Vertices[i];
        vertex.Pos = plane.place(vertex.Pos.X, vertex.Pos.Y);
    }
    buffer.setDirty();
    buffer.recalculateBoundingBox();
    driver->setMaterial(buffer.getMaterial());
    driver->drawMeshBuffer(&buffer);
    // Counted here and not by noteDraw(), which looks at the current material: that may have
    // changed since the batch was filled. batchFor() has noted the shader use already.
    ++drawCalls;
}

void Renderer2D::flush() {
    if (batchCount == 0) return;
    // The time measured from here enters a running average with weight 0.3. With 1 microsecond per
    // vertex stored and 2048 vertices drawn at 2 microseconds each, the average becomes 1.3.
    const double start = getSeconds();
    ScreenPlane plane;
    const CameraState state = activateCamera(plane);
    // Ascending order matters: where batches overlap, the one with the higher index has to come
    // out on top.
    for (std::size_t b = 0; b < batchCount; ++b) {
        scene::SMeshBuffer* buffer = batches[b].buffer;
        drawPlaced(*buffer, plane);
        // Sets the size to zero but keeps the buffer, which batchFor() fills again for a later
        // batch.
        buffer->Vertices.set_used(0);
        buffer->Indices.set_used(0);
    }
    restoreCamera(state);
    batchCount = 0;
    // Small flushes are mostly fixed costs; large ones tell the cost of a vertex.
    if (pendingVertices >= 1024)
        flushSecondsPerVertex = 0.7 * flushSecondsPerVertex + 0.3 * (getSeconds() - start) / pendingVertices;
    pendingVertices = 0;
}

// Walks the grid cells that an outline touches, in one of two modes. With latest set it only
// reads, and returns the highest batch index found there, or -1 when the cells are untouched.
// Otherwise it writes index into the cells and returns -1. Since both modes walk the same cells, a
// question and a later mark for the same corners always agree.
s32 Renderer2D::coverCells(const core::vector2df* corners, u32 cornerCount, s32 index, bool latest) {
    // Row by row of cells, the span of the outline's convex hull within the row widened by a pixel: the
    // hull's edges are among the lines between any two corners.
    f32 top = corners[0].Y, bottom = corners[0].Y;
    for (u32 i = 1; i < cornerCount; ++i) {
        top = std::min(top, corners[i].Y);
        bottom = std::max(bottom, corners[i].Y);
    }
    // Cells outside the grid (and coordinates that are no number) count as its border cells.
    const auto cellOf = [](f32 v, s32 count) {
        const f32 cell = v / kBatchCell;
        // Written as a negation so that NaN, which fails every comparison, ends up in cell 0
        // together with the negative values.
        if (!(cell >= 0)) return 0;
        return cell >= static_cast<f32>(count) ? count - 1 : static_cast<s32>(cell);
    };
    // An axis-aligned rectangle (most quads: glyphs, frames, upright symbols) is its own hull: every row it
    // meets spans it from side to side.
    const core::vector2df* c = corners;
    // The two alternatives are the corner order of an unturned or mirrored quad and that of one
    // turned by a quarter.
    const bool upright =
        cornerCount == 4 && ((c[0].Y == c[1].Y && c[2].Y == c[3].Y && c[0].X == c[2].X && c[1].X == c[3].X) ||
                             (c[0].X == c[1].X && c[2].X == c[3].X && c[0].Y == c[2].Y && c[1].Y == c[3].Y));
    const f32 boxLeft = upright ? std::min({c[0].X, c[1].X, c[2].X, c[3].X}) : 0;
    const f32 boxRight = upright ? std::max({c[0].X, c[1].X, c[2].X, c[3].X}) : 0;
    const bool box =
        upright && std::isfinite(top) && std::isfinite(bottom) && std::isfinite(boxLeft) && std::isfinite(boxRight);
    s32 found = -1;
    for (s32 row = cellOf(top - 1, gridRows), last = cellOf(bottom + 1, gridRows); row <= last; ++row) {
        const f32 y0 = std::max(top, static_cast<f32>(row * kBatchCell) - 1);
        const f32 y1 = std::min(bottom, static_cast<f32>((row + 1) * kBatchCell) + 1);
        // The span starts reversed, so a row in which nothing is found keeps left > right and is
        // skipped below.
        f32 left = 1e30f, right = -1e30f;
        if (box) {
            // An outline wholly above the grid, say from -50 to -40, is clamped to row 0 but gets
            // y0 = -1 and y1 = -40: as a box it covers no cell.
            if (y0 <= y1) {
                left = boxLeft;
                right = boxRight;
            }
        } else {
            spanInRow(corners, cornerCount, y0, y1, left, right);
        }
        if (left > right) continue;
        s32* cells = &cellBatch[static_cast<std::size_t>(row * gridColumns)];
        for (s32 column = cellOf(left - 1, gridColumns), end = cellOf(right + 1, gridColumns); column <= end;
             ++column) {
            if (latest)
                found = std::max(found, cells[column]);
            else
                cells[column] = index;
        }
    }
    return found;
}

void Renderer2D::addCoveredArea(const core::vector2df* corners, u32 outlineCount) {
    // Corners 0, 1, 3, 2 go round the outline (a quad's top-left, top-right, bottom-right, bottom-left; a
    // polyline segment's inner and outer start, outer and inner end).
    const video::SMaterialLayer& layer = material.TextureLayer[0];
    double& sum = layer.BilinearFilter || layer.TrilinearFilter || layer.AnisotropicFilter > 0 ? coveredArea.filtered
                                                                                               : coveredArea.nearest;
    for (u32 i = 0; i < outlineCount; ++i) {
        const core::vector2df* c = corners + 4 * i;
        const core::vector2df ring[4] = {c[0], c[1], c[3], c[2]};
        // The shoelace formula, giving twice the signed area. A rectangle of 10 by 20 pixels sums
        // to 400, thus 200 pixels. The sign depends on which way the corners turn, hence the
        // fabs() below.
        f64 twice = 0;
        for (int k = 0; k < 4; ++k) {
            const core::vector2df& a = ring[k];
            const core::vector2df& b = ring[(k + 1) % 4];
            twice += static_cast<f64>(a.X) * b.Y - static_cast<f64>(b.X) * a.Y;
        }
        // One infinite or NaN area would spoil the running sum for good.
        if (std::isfinite(twice)) sum += std::fabs(twice) / 2;
    }
}

// Widens left and right to the part of the convex hull between y0 and y1. The extremes lie either
// at corners inside the band or where a line between two corners crosses its border; lines through
// the inside of the hull add nothing wrong. For a line from (0, 0) to (100, 100) and a band from
// 20 to 40, t is 0.2 and 0.4, so the span runs from 20 to 40.
void Renderer2D::spanInRow(const core::vector2df* corners, u32 cornerCount, f32 y0, f32 y1, f32& left, f32& right) {
    for (u32 i = 0; i < cornerCount; ++i) {
        const core::vector2df& a = corners[i];
        if (a.Y >= y0 && a.Y <= y1) {
            left = std::min(left, a.X);
            right = std::max(right, a.X);
        }
        for (u32 k = i + 1; k < cornerCount; ++k) {
            const core::vector2df& b = corners[k];
            // A level line would divide by zero; its ends are already counted as corners.
            if (a.Y == b.Y) continue;
            for (f32 y : {y0, y1}) {
                const f32 t = (y - a.Y) / (b.Y - a.Y);
                if (t < 0 || t > 1) continue;
                const f32 x = a.X + (b.X - a.X) * t;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
}

// Finds or opens the batch for outlineCount quads of four corners each, and marks their cells. The
// caller adds at most vertexCount vertices, in viewport pixels, and must do so before the next
// call, which may flush the batches or add to their list.
Renderer2D::Batch& Renderer2D::batchFor(video::ITexture* texture, const core::vector2df* corners, u32 outlineCount,
                                        u32 vertexCount) {
    const core::recti& viewport = driver->getViewPort();
    if (batchCount > 0 && viewport != batchViewport) flush();
    if (batchCount == 0) {
        batchViewport = viewport;
        // Rounded up, so that a strip narrower than a cell at the right or lower edge gets cells
        // as well.
        gridColumns = std::max(1, (viewport.getWidth() + kBatchCell - 1) / kBatchCell);
        gridRows = std::max(1, (viewport.getHeight() + kBatchCell - 1) / kBatchCell);
        // -1 marks a cell that no batch has touched. Batch indices start again at 0 after a flush,
        // so the old marks must go.
        cellBatch.assign(static_cast<std::size_t>(gridColumns * gridRows), -1);
    }
    // The latest batch of this texture and material, when no later batch may draw over the same pixels.
    const auto fits = [&](const Batch& batch) {
        // The mesh buffer has 16-bit indices, which limits the vertices of one batch.
        return batch.texture == texture && batch.materialVersion == materialVersion &&
               batch.buffer->Vertices.size() + vertexCount <= 65535;
    };
    s32 chosen = -1;
    if (batchCount > 0 && fits(batches[batchCount - 1])) {
        // No batch lies above the latest one: the cells need not be asked.
        chosen = static_cast<s32>(batchCount) - 1;
    } else {
        s32 covered = -1;
        for (u32 i = 0; i < outlineCount; ++i) covered = std::max(covered, coverCells(corners + 4 * i, 4, -1, true));
        // Stops at the latest batch under the new quads, since going lower would draw them beneath
        // it. Take batch 0 with texture A and batch 1 with B: a new quad of A that touches cells
        // of batch 1 opens batch 2, while one elsewhere joins batch 0. Joining the covering batch
        // itself is fine, as its later quads are drawn over its earlier ones.
        for (s32 b = static_cast<s32>(batchCount) - 1; b >= std::max(covered, 0); --b) {
            const Batch& batch = batches[static_cast<std::size_t>(b)];
            if (batch.texture == texture && batch.materialVersion == materialVersion) {
                // A full batch ends the search too, and the quads open a new one.
                if (fits(batch)) chosen = b;
                break;
            }
        }
    }
    if (chosen < 0) {
        // Batches outlive a flush; a new one is made only when more are needed at once than
        // before. The destructor drops their buffers.
        if (batchCount == batches.size()) batches.push_back(Batch{new scene::SMeshBuffer(), nullptr, 0});
        Batch& batch = batches[batchCount];
        prepareMaterial(*batch.buffer, texture);
        batch.texture = texture;
        batch.materialVersion = materialVersion;
        chosen = static_cast<s32>(batchCount++);
    }
    // The chosen batch is never below one already marked in these cells, so writing cannot lower a
    // mark and each cell keeps its topmost batch.
    for (u32 i = 0; i < outlineCount; ++i) coverCells(corners + 4 * i, 4, chosen, false);
    addCoveredArea(corners, outlineCount);
    pendingVertices += vertexCount;
    if (material.MaterialType > video::EMT_ONETEXTURE_BLEND) shaderUsed = true;
    return batches[static_cast<std::size_t>(chosen)];
}

// Puts the pivot, a fraction of the image's size, on position and turns the corners around it;
// positive angles turn counterclockwise on the screen. An image of 100 by 50 with pivot (0.5, 0.5)
// at (200, 100) and an angle of 90 has dx = -50 and dy = -25 for its top left corner, which lands
// at (175, 150).
void Renderer2D::drawImage(video::ITexture* texture, const core::vector2di& position, s32 width, s32 height,
                           const core::vector2df& pivot, f32 angle) {
    const f64 radians = angle / kDegreesPerRadian;
    const f32 sine = static_cast<f32>(std::sin(radians));
    const f32 cosine = static_cast<f32>(std::cos(radians));
    f32 corners[4][2];
    for (int i = 0; i < 4; ++i) {
        const f32 dx = width * (kCornerOffsets[i].X - pivot.X);
        const f32 dy = height * (kCornerOffsets[i].Y - pivot.Y);
        corners[i][0] = position.X + cosine * dx + sine * dy;
        corners[i][1] = position.Y + cosine * dy - sine * dx;
    }

    drawQuad(texture, corners, cornerColors, textureCoords);
}

// Passes its own colours and texture coordinates, so what setColor() and setTextureCoords() have
// stored neither matters here nor changes.
void Renderer2D::drawRect(video::ITexture* texture, const core::rectf& destination, const core::rectf& source,
                          video::SColor color) {
    const f32 x1 = destination.UpperLeftCorner.X, y1 = destination.UpperLeftCorner.Y;
    const f32 x2 = destination.LowerRightCorner.X, y2 = destination.LowerRightCorner.Y;
    const f32 corners[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
    const video::SColor colors[4] = {color, color, color, color};
    const core::vector2df& a = source.UpperLeftCorner;
    const core::vector2df& b = source.LowerRightCorner;
    const core::vector2df coords[4] = {{a.X, a.Y}, {b.X, a.Y}, {a.X, b.Y}, {b.X, b.Y}};
    drawQuad(texture, corners, colors, coords);
}

void Renderer2D::setAtlas(std::unique_ptr<TextureAtlas> atlas) {
    // Waiting batches hold plain pointers to their textures, which may belong to the old atlas:
    // draw them before it is destroyed.
    flush();
    atlas_ = std::move(atlas);
}

void Renderer2D::setColor(video::SColor color) {
    for (auto& corner : cornerColors) corner = color;
}

void Renderer2D::setTextureCoords(f32 u0, f32 v0, f32 u1, f32 v1, f32 u2, f32 v2, f32 u3, f32 v3) {
    textureCoords[0].set(u0, v0);
    textureCoords[1].set(u1, v1);
    textureCoords[2].set(u2, v2);
    textureCoords[3].set(u3, v3);
}

// Changes the stored coordinates, so the flip lasts for later images and a second equal call
// undoes it. A coordinate of 0.25 becomes 0.75.
void Renderer2D::flipTexture(bool flipU, bool flipV) {
    for (auto& coord : textureCoords) {
        if (flipU) coord.X = 1 - coord.X;
        if (flipV) coord.Y = 1 - coord.Y;
    }
}

// Returns early only when every layer has the wanted wrap already; an unchanged material keeps its
// version and the batches stay joined.
void Renderer2D::setTextureWrap(video::E_TEXTURE_CLAMP wrapU, video::E_TEXTURE_CLAMP wrapV) {
    if (material.TextureLayer[0].TextureWrapU == wrapU && material.TextureLayer[0].TextureWrapV == wrapV) {
        bool same = true;
        for (u32 i = 1; i < video::MATERIAL_MAX_TEXTURES; ++i)
            same = same && material.TextureLayer[i].TextureWrapU == wrapU &&
                   material.TextureLayer[i].TextureWrapV == wrapV;
        if (same) return;
    }
    for (u32 i = 0; i < video::MATERIAL_MAX_TEXTURES; ++i) {
        material.TextureLayer[i].TextureWrapU = wrapU;
        material.TextureLayer[i].TextureWrapV = wrapV;
    }
    noteMaterialChange();
}

void Renderer2D::setTextureFilter(bool bilinear, bool trilinear, u8 anisotropy) {
    const video::SMaterialLayer& layer = material.TextureLayer[0];
    if (layer.BilinearFilter == bilinear && layer.TrilinearFilter == trilinear && layer.AnisotropicFilter == anisotropy)
        return;
    material.TextureLayer[0].BilinearFilter = bilinear;
    material.TextureLayer[0].TrilinearFilter = trilinear;
    material.TextureLayer[0].AnisotropicFilter = anisotropy;
    noteMaterialChange();
}

void Renderer2D::setMaterialType(s32 materialType) {
    if (material.MaterialType == materialType) return;
    applyMaterialType(driver, material, materialType);
    noteMaterialChange();
}

void Renderer2D::setMaterialTypeParam(f32 param) {
    if (material.MaterialTypeParam == param) return;
    material.MaterialTypeParam = param;
    noteMaterialChange();
}

void Renderer2D::setColorMask(u8 mask) {
    if (material.ColorMask == mask) return;
    material.ColorMask = mask;
    noteMaterialChange();
}

// Looks the material up among the recent ones, so that switching back brings back the old version:
// A gets 1, B gets 2, and A again gets 1, which lets its quads join the earlier batch. Every
// setter that alters the material must end here, or quads would enter batches with the wrong
// state.
void Renderer2D::noteMaterialChange() {
    for (std::size_t i = 0; i < std::min(recentMaterialCount, kRecentMaterials); ++i)
        if (!(recentMaterials[i].material != material)) {
            materialVersion = recentMaterials[i].version;
            return;
        }
    materialVersion = ++lastMaterialVersion;
    // The list is a ring that overwrites its oldest entry, while the count runs on. A material
    // that has dropped out gets a fresh number, so a version never stands for two materials.
    recentMaterials[recentMaterialCount++ % kRecentMaterials] = {material, materialVersion};
}

void applyMaterialType(video::IVideoDriver* driver, video::SMaterial& material, s32 type) {
    material.MaterialType = static_cast<video::E_MATERIAL_TYPE>(type);
    // A negative type has no renderer and ends up without blending, like an opaque one.
    video::IMaterialRenderer* renderer = type >= 0 ? driver->getMaterialRenderer(static_cast<u32>(type)) : nullptr;
    material.BlendOperation = renderer && renderer->isTransparent() ? video::EBO_ADD : video::EBO_NONE;
}

s32 Renderer2D::getMaterialType() const {
    return material.MaterialType;
}

// Draws a frame with a bar inset by a fifth of the shorter side. For 100 by 20 pixels at the
// origin the inset is 4 and the bar has room from 4 to 96; a fraction of 0.5 ends it at 50. The
// fraction is not clamped, so callers keep it between 0 and 1.
void drawProgressBar(IrrlichtDevice* device, video::SColor color, const core::recti& rect, f32 fraction) {
    video::IVideoDriver* driver = device->getVideoDriver();
    const s32 w = rect.getWidth();
    const s32 h = rect.getHeight();
    const s32 inset = static_cast<s32>(std::min(w, h) * 0.2f);
    driver->draw2DRectangleOutline(rect, color);
    const s32 left = rect.UpperLeftCorner.X + inset;
    const s32 right = rect.LowerRightCorner.X - inset;
    const s32 barRight = left + static_cast<s32>((right - left) * fraction);
    driver->draw2DRectangle(
        color, core::recti(left, rect.UpperLeftCorner.Y + inset, barRight, rect.LowerRightCorner.Y - inset));
}

}  // namespace altivue

#pragma once
// 2D drawing through the engine's 3D pipeline: rotated and scaled textured quads, thick lines and arcs made
// of quads, and thick textured polylines with mitred joins. Every vertex is placed on the ray through its
// screen pixel in front of a camera of our own, so a primitive lands on exactly the pixels named, in
// coordinates of the driver's current viewport, and can carry any material (shaders included).

#include <irrlicht.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace altivue {

class TextureAtlas;

// The engine's 2D drawing moves everything by this much, which decides the texels that minified images show
// (where a sample falls exactly between two texels, either may be taken).
constexpr irr::f32 kEngine2DShift = 0.375f;

class Renderer2D {
public:
    // Most vertices a polyline may need; the polyline buffer is reserved for this many once.
    static constexpr irr::u32 kMaxPolylineVertices = 65536;
    static constexpr irr::u32 kMaxPolylineIndices = 393216;

    explicit Renderer2D(irr::IrrlichtDevice* device);
    ~Renderer2D();
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    // A quad of size (width, height) whose point at `pivot` (fractions of its size) lies on `position`,
    // turned counter-clockwise on the screen by `angle` degrees about that point.
    void drawImage(irr::video::ITexture* texture, const irr::core::vector2di& position, irr::s32 width, irr::s32 height,
                   const irr::core::vector2df& pivot, irr::f32 angle);
    // An axis-aligned quad over `destination` showing the `source` part of the texture (texture coordinates)
    // in one colour; the renderer's colour and texture coordinates stay as they are.
    void drawRect(irr::video::ITexture* texture, const irr::core::rectf& destination, const irr::core::rectf& source,
                  irr::video::SColor color);
    // A quad `width` pixels thick from one point to the other; pivotY 0.5 centres it on the line.
    void drawLine(irr::video::ITexture* texture, const irr::core::vector2di& from, const irr::core::vector2di& to,
                  irr::s32 width, irr::f32 pivotY);
    // Line segments along a circle; angles in degrees from the left of the centre, growing clockwise
    // (0 left, 90 up, 180 right). `step` must be above 0.
    void drawArc(irr::video::ITexture* texture, const irr::core::vector2di& centre, irr::s32 width, irr::f32 radius,
                 irr::f32 angleA, irr::f32 angleB, irr::f32 step, irr::f32 pivotY);
    // A strip `width` pixels wide along the points; offset 0.5 centres it on the line. The texture repeats
    // once per 1 / textureScale pixels along the line. Returns false (and logs) when it needs more
    // vertices than kMaxPolylineVertices; an empty list draws nothing.
    bool drawPolyline(const irr::core::array<irr::core::vector2df>& points, irr::video::SColor color, irr::s32 width,
                      irr::video::ITexture* texture, bool closed, irr::f32 textureScale, irr::f32 offset);

    // Quads of a texture that the atlas holds draw from the atlas's texture instead (when their texture
    // coordinates lie within the image), so that they join one batch; polylines keep their own textures.
    // The renderer owns the atlas; null draws every texture from its own.
    void setAtlas(std::unique_ptr<TextureAtlas> atlas);
    const TextureAtlas* getAtlas() const { return atlas_.get(); }

    // Batching: between beginBatch and the matching endBatch (nestable) quads and polylines are collected
    // into one mesh buffer per texture and material, drawn at flush, at the outermost endBatch and when the
    // viewport changes. A primitive joins the latest buffer of its texture and material unless a later
    // buffer holds one that may overlap it (tested on a grid of cells), so every pixel is drawn over in the
    // order of the calls. Anything drawn past the renderer (the driver's own 2D calls, fonts, other render
    // targets) must come after a flush.
    void beginBatch();
    void endBatch();
    void flush();
    bool isBatching() const { return batchDepth > 0; }
    // Seconds that a flush of what is collected would take, judged by the earlier flushes: time-sliced
    // drawing counts it within its budget.
    double getFlushEstimate() const { return pendingVertices * flushSecondsPerVertex; }
    // Whether a quad with a shader material was drawn since the last call; clears the flag.
    bool takeShaderUse();
    // Draw calls made so far (for benchmarks and tests).
    irr::u32 getDrawCallCount() const { return drawCalls; }
    // Pixels covered by the quads and polyline segments drawn so far, overlaps counted each time: a
    // software renderer's work grows with it, so that time-sliced drawing can judge what it has given.
    // Pixels of filtered textures (bilinear or better) apart, each of which takes such a renderer longer.
    struct CoveredArea {
        double nearest = 0, filtered = 0;
    };
    const CoveredArea& getCoveredArea() const { return coveredArea; }

    // State that stays in force for every later draw until changed.
    void setColor(irr::video::SColor color);
    void setTextureCoords(irr::f32 u0, irr::f32 v0, irr::f32 u1, irr::f32 v1, irr::f32 u2, irr::f32 v2, irr::f32 u3,
                          irr::f32 v3);
    void flipTexture(bool flipU, bool flipV);
    void setTextureWrap(irr::video::E_TEXTURE_CLAMP wrapU, irr::video::E_TEXTURE_CLAMP wrapV);
    void setTextureFilter(bool bilinear, bool trilinear, irr::u8 anisotropy);
    void setMaterialType(irr::s32 materialType);
    irr::s32 getMaterialType() const;
    // The material type's parameter (blend factors of EMT_ONETEXTURE_BLEND, alpha reference of others).
    void setMaterialTypeParam(irr::f32 param);
    // The colour channels written (irr::video::E_COLOR_PLANE bits).
    void setColorMask(irr::u8 mask);

    // Read access for callers and tests. Corner order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const irr::video::SColor& getCornerColor(int corner) const { return cornerColors[corner]; }
    const irr::core::vector2df& getTextureCoord(int corner) const { return textureCoords[corner]; }
    const irr::video::SMaterial& getMaterial() const { return material; }
    irr::scene::ICameraSceneNode* getCamera() const { return camera; }

private:
    // Maps screen points of the current viewport onto the plane just beyond the camera's near plane.
    struct ScreenPlane {
        irr::core::vector3df leftUp, right, down, cameraPosition;
        irr::f32 viewportWidth = 1, viewportHeight = 1, planeZ = 0;
        bool orthogonal = false;
        irr::core::vector3df place(irr::f32 x, irr::f32 y) const;
    };
    struct CameraState {
        irr::scene::ICameraSceneNode* previous = nullptr;
        irr::f32 previousAspect = 1;
    };

    CameraState activateCamera(ScreenPlane& plane);
    void restoreCamera(const CameraState& state);
    void prepareMaterial(irr::scene::IMeshBuffer& buffer, irr::video::ITexture* texture) const;
    // Numbers the material state after a change: a state met lately gets its number again, so that drawing
    // that switches between a few states keeps joining the batches made for them.
    void noteMaterialChange();
    void noteDraw();
    // Moves the buffer's vertices from viewport pixels onto the plane and draws it.
    void drawPlaced(irr::scene::SMeshBuffer& buffer, const ScreenPlane& plane);
    // Corner order as for the corner colours.
    void drawQuad(irr::video::ITexture* texture, const irr::f32 corners[4][2], const irr::video::SColor colors[4],
                  const irr::core::vector2df coords[4]);
    void drawSegment(irr::video::ITexture* texture, const irr::core::vector2df& from, const irr::core::vector2df& to,
                     irr::s32 width, irr::f32 pivotY);

    [[maybe_unused]] irr::IrrlichtDevice* device;
    irr::scene::ISceneManager* sceneManager;
    irr::video::IVideoDriver* driver;
    irr::scene::ICameraSceneNode* camera = nullptr;
    irr::scene::SMeshBuffer* polylineBuffer = nullptr;
    irr::scene::SMeshBuffer* quadBuffer = nullptr;
    irr::video::SMaterial material;
    irr::u32 materialVersion = 0;
    irr::u32 lastMaterialVersion = 0;
    struct NumberedMaterial {
        irr::video::SMaterial material;
        irr::u32 version = 0;
    };
    static constexpr std::size_t kRecentMaterials = 8;
    NumberedMaterial recentMaterials[kRecentMaterials];
    std::size_t recentMaterialCount = 0;
    // The batches being collected, in drawing order: vertices in viewport pixels (z 0), placed on the plane
    // at flush. Buffers past `batchCount` are kept for reuse.
    struct Batch {
        irr::scene::SMeshBuffer* buffer = nullptr;
        irr::video::ITexture* texture = nullptr;
        irr::u32 materialVersion = 0;
    };
    // Side of the overlap grid's square cells, in pixels.
    static constexpr irr::s32 kBatchCell = 8;
    // The batch a primitive of `vertexCount` vertices may join, made when none; the primitive covers the
    // outlines of four corners each (viewport pixels) that `corners` holds one after the other.
    Batch& batchFor(irr::video::ITexture* texture, const irr::core::vector2df* corners, irr::u32 outlineCount,
                    irr::u32 vertexCount);
    // Marks the grid cells under the outline as drawn by batch `index`; with `latest`, answers the latest
    // batch already marked there instead (-1 for none) and marks nothing.
    irr::s32 coverCells(const irr::core::vector2df* corners, irr::u32 cornerCount, irr::s32 index, bool latest);
    // Widens [left, right] by the outline's convex hull between the heights y0 and y1.
    static void spanInRow(const irr::core::vector2df* corners, irr::u32 cornerCount, irr::f32 y0, irr::f32 y1,
                          irr::f32& left, irr::f32& right);
    std::vector<Batch> batches;
    std::size_t batchCount = 0;
    irr::core::array<irr::core::vector2df> outlineScratch;
    std::vector<irr::s32> cellBatch;  // per grid cell: the latest batch drawn over it, -1 for none
    irr::s32 gridColumns = 0, gridRows = 0;
    int batchDepth = 0;
    irr::core::recti batchViewport;
    irr::u32 pendingVertices = 0;
    double flushSecondsPerVertex = 5e-7;
    bool shaderUsed = false;
    irr::u32 drawCalls = 0;
    CoveredArea coveredArea;
    // Adds the areas of `outlineCount` outlines of four corners each (as batchFor takes them).
    void addCoveredArea(const irr::core::vector2df* corners, irr::u32 outlineCount);
    irr::video::SColor cornerColors[4];
    irr::core::vector2df textureCoords[4];
    std::unique_ptr<TextureAtlas> atlas_;
};

// Mirrors the renderer's texture coordinates for its lifetime; the flip is undone when it ends, so the
// quads drawn later keep their orientation.
class ScopedTextureFlip {
public:
    ScopedTextureFlip(Renderer2D* renderer, bool flipU, bool flipV)
        : renderer_(renderer), flipU_(flipU), flipV_(flipV) {
        if (renderer_) renderer_->flipTexture(flipU_, flipV_);
    }
    ~ScopedTextureFlip() {
        if (renderer_) renderer_->flipTexture(flipU_, flipV_);
    }
    ScopedTextureFlip(const ScopedTextureFlip&) = delete;
    ScopedTextureFlip& operator=(const ScopedTextureFlip&) = delete;

private:
    Renderer2D* renderer_;
    bool flipU_, flipV_;
};

// The loading screen's and the wait indicator's progress bar: an outline of the rectangle and a bar inside
// it, inset by a fifth of its smaller side, filled to `fraction` (0 to 1, not clamped).
// Sets the material's type. The engine's shader materials blend only when the material names a blend
// operation, so a transparent type gets one (and an opaque type none).
void applyMaterialType(irr::video::IVideoDriver* driver, irr::video::SMaterial& material, irr::s32 type);

void drawProgressBar(irr::IrrlichtDevice* device, irr::video::SColor color, const irr::core::recti& rect,
                     irr::f32 fraction);

}  // namespace altivue

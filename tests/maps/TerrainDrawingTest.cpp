// Drawing of the shader materials, the terrain mesh and the shading under the OpenGL driver (Xvfb), read
// back from a render target; and the material registry on the null driver.

#include "maps/MaterialManager.h"
#include "maps/TerrainColor.h"
#include "maps/TerrainMesh.h"
#include "maps/TerrainShading.h"

#include "ui/Renderer2D.h"

#include "TerrainFixtures.h"
#include "tests/support/DrawingSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace altivue;
using irr::video::S3DVertex;
using irr::video::SColor;

namespace {

// Side of the tile texture and of most render targets. Samples at rows 8 and 56 lie well inside
// the upper and lower halves, clear of the seam at row 32.
constexpr irr::u32 kSize = 64;

// The GLSL terrain shading of one colour channel (0..255): brightness from the normal, clamped.
int lit(float channel, float brightness) {
    // Rounds to the nearest integer and limits only the upper end, so callers pass non-negative
    // values. Channels may be fractional, as in the mixed warning colour below, where rounding
    // before the multiplication would shift the result.
    return std::min(255, int(std::lround(channel * brightness)));
}

// Taken from the CPU function, so the tests that use it also check that the GLSL light agrees with
// terrainBrightness. It is computed during static initialisation, before any driver exists.
const float kDownBrightness = terrainBrightness(irr::core::vector3df(0, -1, 0));

// Draws single quads with a chosen material and reads them back through render. Vertex positions
// are clip coordinates, so a pixel depends on the material and the vertex data, not on a camera.
class MaterialDrawing : public test::GlTest {
protected:
    // The driver keeps its transforms between draws, so each quad resets all three. A matrix4 is
    // constructed as the identity.
    void identityTransforms() {
        driver->setTransform(irr::video::ETS_PROJECTION, irr::core::matrix4());
        driver->setTransform(irr::video::ETS_VIEW, irr::core::matrix4());
        driver->setTransform(irr::video::ETS_WORLD, irr::core::matrix4());
    }
    // A full-target quad in clip coordinates; texture row 0 at the top.
    void drawQuad(irr::s32 material, SColor color, irr::video::ITexture* texture, irr::core::vector3df normal) {
        // Clockwise from the top left. Y = 1 is the top edge in clip space and carries texture row
        // 0, which keeps the tile upright.
        const S3DVertex vertices[4] = {
            S3DVertex(-1, 1, 0, normal.X, normal.Y, normal.Z, color, 0, 0),
            S3DVertex(1, 1, 0, normal.X, normal.Y, normal.Z, color, 1, 0),
            S3DVertex(1, -1, 0, normal.X, normal.Y, normal.Z, color, 1, 1),
            S3DVertex(-1, -1, 0, normal.X, normal.Y, normal.Z, color, 0, 1),
        };
        // Two triangles share the diagonal from corner 0 to corner 2. The draw call takes the
        // number of triangles, 2, not the six indices.
        const irr::u16 indices[6] = {0, 1, 2, 0, 2, 3};
        irr::video::SMaterial m;
        applyMaterialType(driver, m, material);
        m.Lighting = false;
        m.BackfaceCulling = false;
        // The depth test passes whatever the depth buffer holds, so the quad at depth 0 cannot be
        // rejected.
        m.ZBuffer = irr::video::ECFN_ALWAYS;
        m.setTexture(0, texture);
        driver->setMaterial(m);
        identityTransforms();
        driver->drawIndexedTriangleList(vertices, 4, indices, 2);
    }
    // A texture: red top half, blue bottom half, drawn as a render target like the map's tiles.
    irr::video::ITexture* twoToneTarget() {
        // The driver owns the texture; the test gives it back with removeTexture and must not drop
        // it.
        irr::video::ITexture* tile =
            driver->addRenderTargetTexture(irr::core::dimension2du(kSize, kSize), "tile", irr::video::ECF_A8R8G8B8);
        // Clears the whole tile to blue; the rectangle then paints rows 0 to 31 red. OpenGL counts
        // rows from the bottom, so a flipped render target would show up as swapped halves.
        driver->setRenderTarget(tile, true, true, SColor(255, 0, 0, 255));
        driver->setViewPort(irr::core::recti(0, 0, kSize, kSize));
        driver->draw2DRectangle(SColor(255, 255, 0, 0), irr::core::recti(0, 0, kSize, kSize / 2));
        // Unbinds the tile before it is sampled; reading a texture that is still the render target
        // is undefined in OpenGL.
        driver->setRenderTarget(nullptr, false, false);
        return tile;
    }
};

}  // namespace

// The null driver compiles no shaders, so each name must map to a built-in type. An unknown name
// falls back to solid instead of failing.
TEST(MaterialManagerNull, FixedFunctionTypesWithoutShaders) {
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    MaterialManager materials(device->getVideoDriver(), ShaderInputs{});
    EXPECT_FALSE(materials.usesShaders());
    const std::pair<const char*, irr::video::E_MATERIAL_TYPE> expected[] = {
        {"Solid", irr::video::EMT_SOLID},
        {"VertexAlpha", irr::video::EMT_TRANSPARENT_VERTEX_ALPHA},
        {"TextureAlpha", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"Alpha", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL},
        {"AlphaRef", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF},
        {"Aircraft", irr::video::EMT_SOLID},
        {"Terrain", irr::video::EMT_SOLID},
        {"NoSuchMaterial", irr::video::EMT_SOLID},
    };
    for (const auto& [name, type] : expected) EXPECT_EQ(materials.getMaterialType(name), type) << name;
    device->drop();
}

TEST_F(MaterialDrawing, SimpleMaterialsKeepColourOrderAndTextureOrientation) {
    MaterialManager materials(driver, ShaderInputs{});
    ASSERT_TRUE(materials.usesShaders());
    // EMT_ONETEXTURE_BLEND is the last built-in type of Irrlicht and shader materials are numbered
    // after it, so a greater value proves that the name got a shader of its own.
    for (const char* name : {"Solid", "VertexAlpha", "TextureAlpha", "Alpha", "AlphaRef", "Aircraft", "Terrain"})
        EXPECT_GT(materials.getMaterialType(name), irr::video::EMT_ONETEXTURE_BLEND) << name;

    irr::video::ITexture* tile = twoToneTarget();
    // Vertex colour times texture: red and green keep their places; the tile is the right way up.
    const test::Pixels solid = render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
        drawQuad(materials.getMaterialType("Solid"), SColor(255, 255, 128, 255), tile, {0, 0, 1});
    });
    EXPECT_TRUE(test::near(solid.at(32, 8), SColor(255, 255, 0, 0), 3)) << std::hex << solid.at(32, 8).color;
    EXPECT_TRUE(test::near(solid.at(32, 56), SColor(255, 0, 0, 255), 3)) << std::hex << solid.at(32, 56).color;
    // Vertex alpha blends half of the texture over black.
    const test::Pixels half = render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
        // Alpha 128 of 255 over black leaves 255 * 128 / 255 = 128 of the red.
        drawQuad(materials.getMaterialType("VertexAlpha"), SColor(128, 255, 255, 255), tile, {0, 0, 1});
    });
    // The alpha left in the target by blending is not under test; setting it to 255 on the read
    // pixel limits the comparison to the colour.
    EXPECT_TRUE(test::near(SColor(half.at(32, 8).color | 0xFF000000), SColor(255, 128, 0, 0), 3))
        << std::hex << half.at(32, 8).color;
    // The 2D drawing helper blends with the shader material it is given.
    Renderer2D renderer(device);
    renderer.setMaterialType(materials.getMaterialType("Alpha"));
    // Alpha 0x80 is 128, so both halves of the tile must come out at half strength, as with the
    // vertex alpha above.
    renderer.setColor(0x80FFFFFF);
    const test::Pixels blended = render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
        renderer.drawImage(tile, irr::core::vector2di(0, 0), kSize, kSize, irr::core::vector2df(0, 0), 0.0f);
    });
    EXPECT_TRUE(test::near(SColor(blended.at(32, 8).color | 0xFF000000), SColor(255, 128, 0, 0), 3))
        << std::hex << blended.at(32, 8).color;
    EXPECT_TRUE(test::near(SColor(blended.at(32, 56).color | 0xFF000000), SColor(255, 0, 0, 128), 3))
        << std::hex << blended.at(32, 56).color;
    // The last draw with the tile is done; the aircraft quad below has no texture.
    driver->removeTexture(tile);
    // The aircraft is lit from above and behind: a normal towards the light gives the full colour.
    const test::Pixels plane = render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
        drawQuad(materials.getMaterialType("Aircraft"), SColor(255, 200, 100, 40), nullptr,
                 irr::core::vector3df(0, 1, -1).normalize());
    });
    EXPECT_TRUE(test::near(plane.at(32, 32), SColor(255, 200, 100, 40), 3)) << std::hex << plane.at(32, 32).color;
}

TEST_F(MaterialDrawing, TerrainMaterialTintsNearTheAltitudeAndFadesAtTheRadius) {
    float altitude = 1000.0f, radius = 10000.0f;
    // The suppliers capture the two variables by reference, so assigning altitude or radius below
    // changes the next draw without building the materials again.
    MaterialManager materials(driver, ShaderInputs{[&] { return altitude; }, [&] { return radius; }, {}});
    ASSERT_TRUE(materials.usesShaders());
    const SColor colour(255, 100, 50, 20);
    const auto draw = [&] {
        return render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
            drawQuad(materials.getMaterialType("Terrain"), colour, nullptr, {0, -1, 0});
        });
    };
    // Far below the aircraft: the vertex colour lit by the downward normal.
    test::Pixels pixels = draw();
    EXPECT_TRUE(test::near(pixels.at(32, 32),
                           SColor(255, lit(100, kDownBrightness), lit(50, kDownBrightness), lit(20, kDownBrightness)),
                           3))
        << std::hex << pixels.at(32, 32).color << " " << pixels.at(1, 1).color << " " << pixels.at(60, 60).color;
    // At the aircraft's altitude: half the vertex colour, half the dark red warning.
    altitude = 0.0f;
    pixels = draw();
    // Red is 0.5 * 100 + 0.5 * 165.75 = 132.875 before the light; green and blue are halved to 25
    // and 10 because the warning colour adds nothing to them.
    EXPECT_TRUE(test::near(pixels.at(32, 32),
                           SColor(255, lit(0.5f * 100 + 0.5f * 0.65f * 255, kDownBrightness),
                                  lit(0.5f * 50, kDownBrightness), lit(0.5f * 20, kDownBrightness)),
                           3))
        << std::hex << pixels.at(32, 32).color;
    // Over the last 5 percent of the radius the mesh fades out; the distance is taken at the vertices (all
    // four lie sqrt(2) from the eye here) and interpolated.
    altitude = 1000.0f;
    // The fade starts at 0.95 * 1.45 = 1.3775 and is 0.0725 long. The corners at 1.4142 are about
    // 0.51 of the way through it, which gives an alpha near 0.49.
    radius = 1.45f;
    pixels = draw();
    const float alpha = 1.0f - std::clamp((std::sqrt(2.0f) - 0.95f * radius) / (0.05f * radius), 0.0f, 1.0f);
    // Keeps the sample in the middle of the fade. With alpha at 0 or 1 the comparison would no
    // longer show that the material blends gradually.
    ASSERT_GT(alpha, 0.3f);
    ASSERT_LT(alpha, 0.7f);
    EXPECT_TRUE(test::near(SColor(pixels.at(32, 32).color | 0xFF000000),
                           SColor(255, int(lit(100, kDownBrightness) * alpha), int(lit(50, kDownBrightness) * alpha),
                                  int(lit(20, kDownBrightness) * alpha)),
                           4))
        << std::hex << pixels.at(32, 32).color;
    // The corners now lie beyond the whole radius; the clamped fade reaches 1, alpha becomes 0 and
    // the black background stays.
    radius = 1.0f;
    pixels = draw();
    EXPECT_TRUE(test::near(SColor(pixels.at(32, 32).color | 0xFF000000), SColor(255, 0, 0, 0), 3))
        << std::hex << pixels.at(32, 32).color;
}

// Follows terrain from a folder through the mesh builder to pixels, once with the fixed pipeline
// and once with the Terrain shader, then does the same for a shading image.
TEST_F(MaterialDrawing, TerrainMeshAndShadingReadBackInTheirColours) {
    test::TerrainFolder terrain;
    terrain.writer.addLeaf(8, 47, [](double, double) { return 400.0; });
    terrain.open(true);
    for (const bool shaders : {false, true}) {
        const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(0, shaders);
        irr::scene::SMesh* mesh = createTerrainMesh(config);
        TerrainMeshBuilder builder(config);
        const TerrainMeshResult result = builder.build(mesh, terrain.root.get(), Vector2d(8.5, 46.5), 2000.0);
        MaterialManager materials(driver,
                                  ShaderInputs{[] { return 2000.0f; }, [&] { return float(result.radius); }, {}});
        // The aircraft altitude of 2000 m is 1600 m above the plateau, far outside the warning
        // band, so the shader should add only the light.
        const test::Pixels pixels = render(kSize, kSize, SColor(255, 0, 0, 0), [&] {
            irr::core::matrix4 projection, view;
            // The view is 2000 m wide on 64 pixels, or 31.25 m a pixel. The camera at 5000 m is
            // 4600 m above the plateau, between the near and far planes.
            projection.buildProjectionMatrixOrthoLH(2000.0f, 2000.0f, 1.0f, 10000.0f);
            // The up vector is Z because the camera looks straight down the Y axis; an up vector
            // along Y would be parallel to the view and give no valid matrix.
            view.buildCameraLookAtMatrixLH({0, 5000, 0}, {0, 0, 0}, {0, 0, 1});
            irr::video::SMaterial m;
            applyMaterialType(driver, m, shaders ? materials.getMaterialType("Terrain") : irr::video::EMT_SOLID);
            m.Lighting = false;
            m.BackfaceCulling = false;
            driver->setMaterial(m);
            driver->setTransform(irr::video::ETS_PROJECTION, projection);
            driver->setTransform(irr::video::ETS_VIEW, view);
            driver->setTransform(irr::video::ETS_WORLD, irr::core::matrix4());
            driver->drawMeshBuffer(mesh->getMeshBuffer(0));
        });
        // The plateau's vertex colour; with shaders the fragment stage adds the light.
        const SColor vertex =
            static_cast<irr::scene::SMeshBuffer*>(mesh->getMeshBuffer(0))->Vertices[64 * 128 + 64].Color;
        // The vertex is read from row 64, column 64 of the 128 by 128 grid, beside the middle of
        // the mesh that pixel (32, 32) shows.
        const SColor expected =
            shaders ? SColor(255, lit(vertex.getRed(), kDownBrightness), lit(vertex.getGreen(), kDownBrightness),
                             lit(vertex.getBlue(), kDownBrightness))
                    : vertex;
        EXPECT_TRUE(test::near(pixels.at(32, 32), expected, 3))
            << shaders << std::hex << " got " << pixels.at(32, 32).color << " want " << expected.color;
        // A black vertex colour would equal the cleared background, and the comparison above would
        // pass with nothing drawn.
        EXPECT_NE(vertex.color & 0xFFFFFF, 0u);
        // Each pass creates its own mesh and releases that reference here.
        mesh->drop();
    }

    // A shading image shows as it was filled.
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(32, 32));
    std::vector<float> scratch;
    // The window spans two degrees on 32 pixels, 0.0625 degrees each, with the plateau in its
    // middle and sea around it.
    EXPECT_FALSE(
        shadeTerrain(image, terrain.root.get(), Vector2d(7.5, 47.5), Vector2d(9.5, 45.5), 1000.0f, false, scratch));
    irr::video::ITexture* texture = driver->addTexture("shading", image);
    // The target has the size of the image, so each pixel can be compared with the image pixel at
    // the same place.
    const test::Pixels shaded =
        render(32, 32, SColor(255, 0, 0, 0), [&] { driver->draw2DImage(texture, irr::core::position2di(0, 0)); });
    // (2, 2) lies near 7.63 east, 47.38 north and (30, 29) near 9.38, 45.69, both outside the
    // leaf; (16, 16) is its centre, 8.5, 46.5.
    for (const auto& [x, y] : {std::pair{2, 2}, {16, 16}, {30, 29}})
        EXPECT_TRUE(test::near(shaded.at(x, y), image->getPixel(x, y), 2))
            << x << "," << y << std::hex << " " << shaded.at(x, y).color << " " << image->getPixel(x, y).color;
    // Rules out an image of one colour, which would pass the comparison above without showing any
    // terrain.
    EXPECT_NE(image->getPixel(2, 2).color, image->getPixel(16, 16).color);  // sea and plateau
    driver->removeTexture(texture);
    image->drop();
}

#include "tools/b3d/B3dWriter.h"

#include "tests/support/DrawingSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <cstring>
#include <string>

namespace altivue {
namespace {

std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string tagAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

b3d::Model oneTriangle() {
    b3d::Model model;
    model.nodeName = "n";
    model.normals = false;
    model.colors = false;
    model.vertices = {b3d::Vertex{{0, 0, 0}}, b3d::Vertex{{2, 3, 0}}, b3d::Vertex{{4, 0, -1}}};
    model.groups.push_back({-1, {{0, 1, 2}}});
    return model;
}

// Sizes worked out by hand from the chunk layout: a chunk's size counts its content, not its 8-byte header.
TEST(B3dWriter, ChunkSizesAndOrderAreExact) {
    const std::vector<std::uint8_t> bytes = b3d::write(oneTriangle());
    // VRTS: 3 ints + 3 vertices of (x, y, z, u, v) = 72; TRIS: brush + 3 indices = 16; MESH: brush + both
    // chunks = 4 + 80 + 24 = 108; NODE: "n\0" + 10 floats + MESH = 2 + 40 + 116 = 158; BB3D: 4 + 166 = 170.
    ASSERT_EQ(bytes.size(), 178u);
    const struct {
        std::size_t at;
        const char* tag;
        std::uint32_t size;
    } chunks[] = {{0, "BB3D", 170}, {12, "NODE", 158}, {62, "MESH", 108}, {74, "VRTS", 72}, {154, "TRIS", 16}};
    for (const auto& chunk : chunks) {
        EXPECT_EQ(tagAt(bytes, chunk.at), chunk.tag) << chunk.at;
        EXPECT_EQ(u32At(bytes, chunk.at + 4), chunk.size) << chunk.tag;
    }
    EXPECT_EQ(u32At(bytes, 8), 1u);             // version
    EXPECT_EQ(u32At(bytes, 162), 0xffffffffu);  // brush of the triangles: none
    EXPECT_EQ(u32At(bytes, 174), 2u);           // last index
    float y = 0;
    std::memcpy(&y, bytes.data() + 94 + 20 + 4, 4);  // second vertex's y (vertices start at 94)
    EXPECT_EQ(y, 3.0f);
}

class B3dLoad : public ::testing::Test {
protected:
    void SetUp() override {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_NULL;
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) device->drop();
    }
    irr::scene::IMesh* load(const std::string& path) {
        irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(path.c_str());
        return mesh ? mesh->getMesh(0) : nullptr;
    }
    static irr::u32 vertexCount(irr::scene::IMesh* mesh) {
        irr::u32 count = 0;
        for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) count += mesh->getMeshBuffer(i)->getVertexCount();
        return count;
    }
    irr::IrrlichtDevice* device = nullptr;
};

TEST_F(B3dLoad, EngineReadsWrittenTriangle) {
    testing_files::TempFolder folder;
    const std::string path = folder.file("triangle.b3d");
    ASSERT_TRUE(b3d::save(oneTriangle(), path));
    irr::scene::IMesh* mesh = load(path);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(vertexCount(mesh), 3u);
    const irr::core::aabbox3df box = mesh->getBoundingBox();
    EXPECT_EQ(box.MinEdge, irr::core::vector3df(0, 0, -1));
    EXPECT_EQ(box.MaxEdge, irr::core::vector3df(4, 3, 0));
}

TEST_F(B3dLoad, BuiltTabletIsAFlatBoxWithItsScreenTowardsMinusZ) {
    irr::scene::IMesh* mesh = load(ALTIVUE_BUNDLE_DIR "/media/tablet.b3d");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(vertexCount(mesh), 8u * 4u);  // six box faces and the two halves of the screen
    const irr::core::aabbox3df box = mesh->getBoundingBox();
    EXPECT_NEAR(box.MinEdge.X, -1.0f, 1e-6f);
    EXPECT_NEAR(box.MaxEdge.X, 1.0f, 1e-6f);
    EXPECT_NEAR(box.MinEdge.Y, -0.7f, 1e-6f);
    EXPECT_NEAR(box.MaxEdge.Y, 0.7f, 1e-6f);
    EXPECT_NEAR(box.MinEdge.Z, -0.065f, 1e-6f);  // the screen stands out of the front face
    EXPECT_NEAR(box.MaxEdge.Z, 0.06f, 1e-6f);
}

class B3dDraw : public test::GlTest {};

// Front-facing triangles are clockwise and vertex colours are drawn unlit: the screen shows sky over ground
// towards a camera on the negative z axis, and a quarter turn about y leaves only the narrow edge in view.
TEST_F(B3dDraw, TabletShowsItsScreenAndTurnsToItsEdge) {
    irr::scene::ISceneManager* scene = device->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(ALTIVUE_BUNDLE_DIR "/media/tablet.b3d");
    ASSERT_NE(mesh, nullptr);
    irr::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(mesh);
    irr::scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, {0, 0, -3}, {0, 0, 0});
    camera->setAspectRatio(1.0f);
    const irr::video::SColor sky(255, 51, 128, 230), ground(255, 140, 89, 38), edge(255, 153, 166, 191);
    const auto draw = [&] { scene->drawAll(); };
    const auto isColor = [](irr::video::SColor c) { return [c](irr::video::SColor p) { return test::near(p, c, 3); }; };
    const irr::core::recti all(0, 0, 200, 200);

    test::Pixels front = render(200, 200, irr::video::SColor(255, 0, 0, 0), draw);
    EXPECT_TRUE(test::near(front.at(100, 85), sky, 3)) << std::hex << front.at(100, 85).color;
    EXPECT_TRUE(test::near(front.at(100, 115), ground, 3)) << std::hex << front.at(100, 115).color;

    node->setRotation({0, 90, 0});
    test::Pixels turned = render(200, 200, irr::video::SColor(255, 0, 0, 0), draw);
    EXPECT_EQ(turned.count(all, isColor(sky)), 0);
    const int edgePixels = turned.count(all, isColor(edge));
    EXPECT_GT(edgePixels, 0);
    // A 0.12-thick edge against a 1.4-high side: a tall narrow strip in the middle.
    EXPECT_TRUE(test::near(turned.at(100, 100), edge, 3)) << std::hex << turned.at(100, 100).color;
    EXPECT_FALSE(test::near(turned.at(80, 100), edge, 3));
    scene->clear();
}

}  // namespace
}  // namespace altivue

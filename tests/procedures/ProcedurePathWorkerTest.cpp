#include "procedures/ProcedurePathWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/Geo.h"

namespace altivue {
namespace {

constexpr double kWorkerLon = 8.0;
constexpr double kWorkerLat = 49.0;

// A unit cube around the origin: the path box before scaling.
irr::scene::SMesh* unitCube() {
    auto* buffer = new irr::scene::SMeshBuffer();
    for (int i = 0; i < 8; ++i)
        buffer->Vertices.push_back(irr::video::S3DVertex((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f,
                                                         (i & 4) ? 0.5f : -0.5f, 0, 1, 0, 0xffffffff, 0, 0));
    const irr::u16 faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    for (irr::u16 index : faces) buffer->Indices.push_back(index);
    auto* mesh = new irr::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    return mesh;
}

// A route north from (kWorkerLon, kWorkerLat): points every `step` metres with the given courses.
Route routeNorth(std::initializer_list<double> courses, double step) {
    Route route;
    double distance = 0.0;
    for (double course : courses) {
        RoutePoint p;
        p.longitude = kWorkerLon;
        p.latitude = kWorkerLat + distance / kMetresPerDegree;
        p.altitude = 1000.0;
        p.course = course;
        route.push_back(p);
        distance += step;
    }
    return route;
}

ProcedurePathWorker::Inputs inputsAt(double longitude, double latitude, float width = 33.0f) {
    ProcedurePathWorker::Inputs in;
    in.valid = true;
    in.longitude = longitude;
    in.latitude = latitude;
    in.altitude = 1000.0;
    in.boxWidth = width;
    return in;
}

struct Worker {
    Worker() {
        irr::scene::SMesh* cube = unitCube();
        worker = std::make_unique<ProcedurePathWorker>(cube, std::chrono::milliseconds(1));
        cube->drop();
    }
    // Hands over; when a mesh was finished, takes it to the front as the manager does. True when it did.
    bool handOver(const ProcedurePathWorker::Inputs& in, const Route* route = nullptr) {
        if (!worker->handOver(in, route, origin)) return false;
        worker->takeFront();
        return true;
    }
    irr::scene::IMeshBuffer* front(int i) { return worker->getFrontMesh()->getMeshBuffer(static_cast<irr::u32>(i)); }
    int boxes(int i) { return static_cast<int>(front(i)->getVertexCount() / 8); }
    // The box's centre and its extent across (x) and along north (z).
    void box(int buffer, int k, Vector3f& centre, float& xExtent, float& zExtent) {
        auto* vertices = static_cast<irr::video::S3DVertex*>(front(buffer)->getVertices());
        irr::core::aabbox3df bounds(vertices[k * 8].Pos);
        for (int v = 0; v < 8; ++v) bounds.addInternalPoint(vertices[k * 8 + v].Pos);
        centre = bounds.getCenter();
        xExtent = bounds.MaxEdge.X - bounds.MinEdge.X;
        zExtent = bounds.MaxEdge.Z - bounds.MinEdge.Z;
    }
    std::unique_ptr<ProcedurePathWorker> worker;
    ProcedurePathWorker::MeshOrigin origin;
};

TEST(ProcedurePathWorker, BuildsNothingWithoutValidInputs) {
    Worker w;
    const Route route = routeNorth({0, 0}, 5000);
    ProcedurePathWorker::Inputs in = inputsAt(kWorkerLon, kWorkerLat);
    in.valid = false;
    w.handOver(in, &route);
    EXPECT_FALSE(w.worker->runPass());
    EXPECT_FALSE(w.handOver(in));
    EXPECT_EQ(w.front(0)->getVertexCount(), 0u);
}

TEST(ProcedurePathWorker, BoxesEvery800MetresAheadAndBehindHandedOverWithTheirOrigin) {
    Worker w;
    const Route route = routeNorth({0, 0}, 5000);
    // 1000 m up the leg: behind at 800 and 0 m, ahead at 1600 .. 4800 m and the last point.
    const double latitude = kWorkerLat + 1000.0 / kMetresPerDegree;
    w.handOver(inputsAt(kWorkerLon, latitude), &route);
    ASSERT_TRUE(w.worker->runPass());
    ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, latitude)));
    EXPECT_DOUBLE_EQ(w.origin.latitude, latitude);
    EXPECT_FLOAT_EQ(w.origin.altitude, 1000.0f);
    EXPECT_EQ(w.boxes(0), 6);
    EXPECT_EQ(w.boxes(1), 2);
    Vector3f centre;
    float x = 0, z = 0;
    w.box(0, 0, centre, x, z);
    EXPECT_NEAR(centre.Z, 600.0f, 1.0f);  // 1600 m along the route, 1000 m of which behind the aircraft
    EXPECT_NEAR(centre.Y, 1000.0f, 0.01f);
    EXPECT_NEAR(x, 33.0f, 0.01f);
    EXPECT_NEAR(z, 66.0f, 0.01f);
    w.box(1, 1, centre, x, z);
    EXPECT_NEAR(centre.Z, -1000.0f, 1.0f);
    EXPECT_EQ(static_cast<irr::video::S3DVertex*>(w.front(0)->getVertices())[0].Color.color,
              ProcedurePathWorker::kPrimaryColor);
}

TEST(ProcedurePathWorker, SkipsItsPassWhileAFinishedMeshWaits) {
    Worker w;
    const Route first = routeNorth({0, 0}, 5000);
    const Route second = routeNorth({0, 0, 0}, 1000);
    w.handOver(inputsAt(kWorkerLon, kWorkerLat), &first);
    // A hand-over arrives while the pass is building: it finds no finished mesh and only leaves new inputs.
    w.worker->afterInputsRead = [&] { EXPECT_FALSE(w.handOver(inputsAt(kWorkerLon, kWorkerLat), &second)); };
    ASSERT_TRUE(w.worker->runPass());
    w.worker->afterInputsRead = nullptr;
    // The pending route must not be built over the finished mesh before the main thread took it.
    EXPECT_TRUE(w.worker->isMeshReady());
    EXPECT_FALSE(w.worker->runPass());
    ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, kWorkerLat)));
    EXPECT_EQ(w.boxes(0), 8);  // the first route: 0 .. 4800 m and its end at 5000 m
    // The pending route is built by the next pass.
    ASSERT_TRUE(w.worker->runPass());
    ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, kWorkerLat)));
    EXPECT_EQ(w.boxes(0), 5);  // 0 and 800 m, 1000 and 1800 m on the next leg, its end at 2000 m
}

TEST(ProcedurePathWorker, RebuildsAfterHalfTheRebuildDistanceOrANewRoute) {
    Worker w;
    const Route route = routeNorth({0, 0}, 60000);
    w.handOver(inputsAt(kWorkerLon, kWorkerLat), &route);
    ASSERT_TRUE(w.worker->runPass());
    w.handOver(inputsAt(kWorkerLon, kWorkerLat + 1000.0 / kMetresPerDegree));
    EXPECT_FALSE(w.worker->runPass());  // 1 km moved: the mesh still reaches far enough
    w.handOver(inputsAt(kWorkerLon, kWorkerLat + 21000.0 / kMetresPerDegree));
    EXPECT_TRUE(w.worker->runPass());  // beyond 20 km
    w.handOver(inputsAt(kWorkerLon, kWorkerLat + 21000.0 / kMetresPerDegree), &route);
    EXPECT_TRUE(w.worker->runPass());   // not moved, but a new route
    EXPECT_FALSE(w.worker->runPass());  // nothing new at all
}

TEST(ProcedurePathWorker, AircraftOnARoutePointGetsABoxThereBothWays) {
    Worker w;
    const Route route = routeNorth({0, 0, 0}, 1600);
    w.handOver(inputsAt(kWorkerLon, kWorkerLat + 1600.0 / kMetresPerDegree), &route);
    ASSERT_TRUE(w.worker->runPass());
    ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, kWorkerLat)));
    Vector3f centre;
    float x = 0, z = 0;
    w.box(0, 0, centre, x, z);
    EXPECT_NEAR(centre.Z, 0.0f, 1.0f);
    w.box(1, 0, centre, x, z);
    EXPECT_NEAR(centre.Z, 0.0f, 1.0f);
}

TEST(ProcedurePathWorker, ZeroLengthNearestLegBuildsNoMesh) {
    Worker w;
    const Route route = routeNorth({0, 0}, 0.0);
    w.handOver(inputsAt(kWorkerLon, kWorkerLat), &route);
    EXPECT_FALSE(w.worker->runPass());
    EXPECT_FALSE(w.worker->isMeshReady());
}

TEST(ProcedurePathWorker, BoxSizeAndHeadingTurnTheShorterWayThroughNorth) {
    struct Case {
        double from, to;
        float width;
        double heading;  // of the box a quarter along the leg
    };
    for (const Case& c : {Case{350, 10, 33.0f, 355}, Case{10, 350, 30.48f, 5}, Case{0, 90, 33.0f, 22.5}}) {
        Worker w;
        const Route route = routeNorth({c.from, c.to}, 3200);
        w.handOver(inputsAt(kWorkerLon, kWorkerLat, c.width), &route);
        ASSERT_TRUE(w.worker->runPass());
        ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, kWorkerLat)));
        Vector3f centre;
        float x = 0, z = 0;
        w.box(0, 1, centre, x, z);  // 800 m of 3200
        const double h = c.heading * irr::core::DEGTORAD64;
        EXPECT_NEAR(x, std::fabs(c.width * std::cos(h)) + std::fabs(66.0 * std::sin(h)), 0.05) << c.from << " " << c.to;
        EXPECT_NEAR(z, std::fabs(c.width * std::sin(h)) + std::fabs(66.0 * std::cos(h)), 0.05) << c.from << " " << c.to;
    }
}

TEST(ProcedurePathWorker, SecondaryLegsTakeTheSecondColour) {
    Worker w;
    Route route = routeNorth({0, 0}, 3200);
    route[1].secondary = 1;
    w.handOver(inputsAt(kWorkerLon, kWorkerLat), &route);
    ASSERT_TRUE(w.worker->runPass());
    ASSERT_TRUE(w.handOver(inputsAt(kWorkerLon, kWorkerLat)));
    EXPECT_EQ(static_cast<irr::video::S3DVertex*>(w.front(0)->getVertices())[0].Color.color,
              ProcedurePathWorker::kSecondaryColor);
}

// The worker thread builds while the main thread hands over, takes meshes and reads the front mesh as a frame
// would draw it. Run under ThreadSanitizer (build-tsan) to check the exchange.
TEST(ProcedurePathWorker, ThreadExchangesMeshesWithTheMainThread) {
    Worker w;
    const Route route = routeNorth({0, 10, 20, 30}, 3000);
    w.worker->start();
    int taken = 0;
    float checksum = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; std::chrono::steady_clock::now() < deadline && taken < 40; ++i) {
        const double latitude = kWorkerLat + (i % 2 ? 25000.0 : 0.0) / kMetresPerDegree;
        if (w.handOver(inputsAt(kWorkerLon, latitude), i % 3 == 0 ? &route : nullptr)) {
            ++taken;
            irr::scene::IMeshBuffer* front = w.front(0);
            auto* vertices = static_cast<irr::video::S3DVertex*>(front->getVertices());
            for (irr::u32 v = 0; v < front->getVertexCount(); ++v) checksum += vertices[v].Pos.Z;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(taken, 3);
    EXPECT_TRUE(std::isfinite(checksum));
    w.worker.reset();  // joins the thread
}

}  // namespace
}  // namespace altivue

#pragma once
// The worker thread that builds the 3D path of the current route: boxes every 800 m along the route around the
// aircraft, into the spare one of three meshes. The main thread hands over the position and the route and takes
// a finished mesh over (spare -> middle under the lock, then middle -> front between the panel broadcasts); the
// worker never touches the spare mesh while a finished build waits there.

#include <irrlicht.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "procedures/ProcedureGeometry.h"

namespace altivue {

class ProcedurePathWorker {
public:
    static constexpr double kBoxSpacing = 800.0;           // metres along the route
    static constexpr float kBoxLength = 66.0f;             // metres, the template's extent along the course
    static constexpr float kDefaultBoxSize = 33.0f;        // metres, width and height without the alarm
    static constexpr std::uint32_t kVertexBudget = 32000;  // per buffer, so that 16-bit indices suffice
    static constexpr std::uint32_t kMaxBoxesPerBuffer = 500;
    static constexpr double kMaxRebuildDistance = 40000.0;
    static constexpr std::uint32_t kPrimaryColor = 0xffff50ff;
    static constexpr std::uint32_t kSecondaryColor = 0xff46d1ff;

    struct Inputs {
        bool valid = false;  // position and altitude exist and a procedure is current
        double longitude = 0.0;
        double latitude = 0.0;
        double altitude = 0.0;  // metres
        float boxWidth = kDefaultBoxSize;
        float boxHeight = kDefaultBoxSize;
    };
    // Where a taken-over mesh was built.
    struct MeshOrigin {
        double longitude = 0.0;
        double latitude = 0.0;
        float altitude = 0.0f;
    };

    // The template is every buffer of the mesh merged into one (the mesh may be null: no boxes are built).
    explicit ProcedurePathWorker(irr::scene::IMesh* templateMesh,
                                 std::chrono::milliseconds pause = std::chrono::milliseconds(1000));
    // Stops and joins the thread, then releases the meshes.
    ~ProcedurePathWorker();
    ProcedurePathWorker(const ProcedurePathWorker&) = delete;
    ProcedurePathWorker& operator=(const ProcedurePathWorker&) = delete;

    // Starts the thread: one pass per second until the destructor.
    void start();

    // Main thread. Stores the inputs and, when route is given, the new route. When a finished mesh waits, it
    // becomes the middle mesh, origin receives where it was built, and the result is true: the caller then
    // tells the panels the path is released, calls takeFront and tells them it is ready.
    bool handOver(const Inputs& inputs, const Route* route, MeshOrigin& origin);
    // Main thread: the middle mesh becomes the front mesh.
    void takeFront();
    // The mesh the panels draw; the worker never writes it.
    irr::scene::SMesh* getFrontMesh() const { return front_; }

    // One pass without the pause; true when it finished a new mesh.
    bool runPass();
    bool isMeshReady() const;
    // Test seam: runs on the worker's side of a pass right after it read the shared state.
    std::function<void()> afterInputsRead;

private:
    void run();
    // Builds into the spare mesh; false when nothing was built.
    bool build(irr::scene::SMesh& target, const Inputs& inputs, bool newInputs, bool routeChanged);
    void addRotatedBox(irr::scene::SMeshBuffer* buffer, const Vector3d& position, double heading, std::uint32_t color,
                       const Inputs& inputs);
    // Boxes from `from` towards `to` every 800 m while below the leg's length, until the buffer's budget is used.
    void placeBoxesOnLeg(irr::scene::SMeshBuffer* buffer, const RoutePoint& from, const RoutePoint& to,
                         const Inputs& inputs, std::uint32_t& made, std::uint32_t budget);

    std::chrono::milliseconds pause_;
    irr::scene::SMeshBuffer* template_ = nullptr;
    std::uint32_t maxBoxes_ = 0;
    irr::scene::SMesh* front_ = nullptr;
    irr::scene::SMesh* middle_ = nullptr;
    irr::scene::SMesh* spare_ = nullptr;

    // Shared with the main thread, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    Inputs shared_;
    bool inputsChanged_ = false;
    bool routeChanged_ = false;
    Route sharedRoute_;
    bool meshReady_ = false;
    MeshOrigin meshOrigin_;

    // The worker's own.
    Route route_;
    double lastBuildLongitude_ = 0.0;
    double lastBuildLatitude_ = 0.0;
    double rebuildDistance_ = -1.0;
    double originLongitude_ = 0.0;  // centre of the local frame of the pass
    double originLatitude_ = 0.0;

    std::thread thread_;
};

}  // namespace altivue

/*
 * Builds the mesh of boxes drawn along the procedure route around the aircraft, on a thread of its
 * own. handOver() passes in the route and the inputs under the mutex; a pass copies them, picks
 * the leg nearest the aircraft and fills the spare mesh with boxes ahead and behind, until the
 * budget or the route ends. Three meshes rotate: the worker writes spare_, handOver() swaps a
 * finished one into middle_, and takeFront() swaps that into front_, which is the one
 * getFrontMesh() users see. meshReady_ decides who may touch spare_: the worker while it is false,
 * handOver() once it is true.
 */
#include "procedures/ProcedurePathWorker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Geo.h"

namespace altivue {

using irr::scene::SMesh;
using irr::scene::SMeshBuffer;

namespace {

// A leg this short counts as a single point, because its direction comes from dividing by its
// length.
constexpr double kMinLegLength = 1e-4;  // metres

// Buffer 0 takes the boxes ahead and buffer 1 those behind. The caller owns the returned
// reference; the mesh holds its own on each buffer, hence the drop() after adding.
SMesh* makePathMesh(std::uint32_t vertexRoom, std::uint32_t indexRoom) {
    auto* mesh = new SMesh();
    for (int i = 0; i < 2; ++i) {
        auto* buffer = new SMeshBuffer();
        buffer->Vertices.reallocate(vertexRoom);
        buffer->Indices.reallocate(indexRoom);
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC);
        mesh->addMeshBuffer(buffer);
        buffer->drop();
    }
    return mesh;
}

Vector3f toFloat(const Vector3d& v) {
    return Vector3f(static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z));
}

SMeshBuffer* bufferOf(SMesh* mesh, irr::u32 index) {
    return static_cast<SMeshBuffer*>(mesh->getMeshBuffer(index));
}

// Flattens the template into one buffer, so that a box is a single run of vertices and indices.
// Indices shift by the vertices already merged: after a first buffer of 8 vertices, index 3 of the
// second becomes 11. A null mesh yields an empty buffer, which makes maxBoxes_ zero. The caller
// owns the result.
SMeshBuffer* mergeTemplate(irr::scene::IMesh* mesh) {
    auto* merged = new SMeshBuffer();
    merged->setHardwareMappingHint(irr::scene::EHM_STATIC);
    if (!mesh) return merged;
    for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        irr::scene::IMeshBuffer* source = mesh->getMeshBuffer(b);
        // getIndices() hands out 16-bit indices, so a buffer of another index type cannot be read
        // through it.
        if (source->getIndexType() != irr::video::EIT_16BIT) continue;
        const irr::u32 base = merged->Vertices.size();
        for (irr::u32 v = 0; v < source->getVertexCount(); ++v)
            merged->Vertices.push_back(irr::video::S3DVertex(source->getPosition(v), source->getNormal(v),
                                                             irr::video::SColor(0xffffffff), source->getTCoords(v)));
        const irr::u16* indices = source->getIndices();
        for (irr::u32 i = 0; i < source->getIndexCount(); ++i)
            merged->Indices.push_back(static_cast<irr::u16>(base + indices[i]));
    }
    merged->recalculateBoundingBox();
    return merged;
}

// A leg has one colour for all its boxes; one secondary end is enough to make it secondary.
std::uint32_t legColor(const RoutePoint& a, const RoutePoint& b) {
    return (a.secondary || b.secondary) ? ProcedurePathWorker::kSecondaryColor : ProcedurePathWorker::kPrimaryColor;
}

// The heading a fraction t of the way from course a to course b, the shorter way round.
double interpolateCourse(double a, double b, double t) {
    // From 350 to 10 at t = 0.75 the signed difference is 20, so 350 + 15 = 365 wraps to 5.
    return wrap360(a + getAngleDiffSigned(b, a) * t);
}

}  // namespace

ProcedurePathWorker::ProcedurePathWorker(irr::scene::IMesh* templateMesh, std::chrono::milliseconds pause)
    : pause_(pause), template_(mergeTemplate(templateMesh)) {
    const irr::u32 templateVertices = template_->getVertexCount();
    // Rounds down to whole boxes. The limit matters because addRotatedBox() narrows indices to 16
    // bits, so one buffer can address no more than 65536 vertices.
    maxBoxes_ = templateVertices == 0 ? 0 : kVertexBudget / templateVertices;
    // The same minimum is the budget per buffer in build(), so a build fits the room reserved
    // here.
    const std::uint32_t boxes = std::min(maxBoxes_, kMaxBoxesPerBuffer);
    const std::uint32_t vertexRoom = boxes * templateVertices;
    const std::uint32_t indexRoom = boxes * template_->getIndexCount();
    front_ = makePathMesh(vertexRoom, indexRoom);
    middle_ = makePathMesh(vertexRoom, indexRoom);
    spare_ = makePathMesh(vertexRoom, indexRoom);
}

ProcedurePathWorker::~ProcedurePathWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the worker cannot miss the wake-up between testing the flag
        // and going to sleep.
        stopRequested_ = true;
    }
    wake_.notify_all();
    // The join must come before the drops: a pass still running writes to spare_ and reads
    // template_.
    if (thread_.joinable()) thread_.join();
    front_->drop();
    middle_->drop();
    spare_->drop();
    template_->drop();
}

void ProcedurePathWorker::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void ProcedurePathWorker::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Only a stop request ends the pause early. handOver() does not notify, so new inputs
            // wait for the next pass.
            wake_.wait_for(lock, pause_, [this] { return stopRequested_; });
            if (stopRequested_) return;
        }
        runPass();
    }
}

// Called by the side that draws. A null route means the route is unchanged. Returns true when a
// finished mesh has moved to middle_, with origin set to the position it was built around;
// takeFront() must then follow to bring it to the front.
bool ProcedurePathWorker::handOver(const Inputs& inputs, const Route* route, MeshOrigin& origin) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (route) {
        // Stays set until a pass takes the route, so later calls without a route do not lose it.
        routeChanged_ = true;
        sharedRoute_ = *route;
    }
    shared_ = inputs;
    inputsChanged_ = true;
    if (!meshReady_) return false;
    origin = meshOrigin_;
    std::swap(spare_, middle_);
    meshReady_ = false;
    return true;
}

// Needs no lock, since the worker uses neither middle_ nor front_. Call it once per successful
// handOver(): a second call would bring the previous mesh back.
void ProcedurePathWorker::takeFront() {
    std::swap(middle_, front_);
}

bool ProcedurePathWorker::isMeshReady() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return meshReady_;
}

bool ProcedurePathWorker::runPass() {
    Inputs inputs;
    bool newInputs = false;
    bool routeChanged = false;
    SMesh* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A finished mesh still waits in the spare slot: leave it and the pending inputs for a later pass.
        if (stopRequested_ || meshReady_) return false;
        inputs = shared_;
        // The pointer stays valid for the whole unlocked build, because handOver() swaps spare_
        // only while meshReady_ is true.
        target = spare_;
        newInputs = inputsChanged_;
        inputsChanged_ = false;
        if (routeChanged_) {
            // The worker's own copy, which build() reads without holding the mutex.
            route_ = sharedRoute_;
            routeChanged_ = false;
            routeChanged = true;
        }
    }
    // Runs with the mutex released, so the hook may itself call handOver().
    if (afterInputsRead) afterInputsRead();
    if (!inputs.valid) return false;
    if (!build(*target, inputs, newInputs, routeChanged)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken from the inputs of this build and not from shared_, which may have moved on meanwhile:
    // the vertices are relative to this position.
    meshOrigin_ = MeshOrigin{inputs.longitude, inputs.latitude, static_cast<float>(inputs.altitude)};
    meshReady_ = true;
    return true;
}

// Returns false when there is nothing to build, and runPass() then publishes no mesh. New inputs
// alone cause a rebuild only after a move of more than half rebuildDistance_; a changed route
// causes one regardless of distance.
bool ProcedurePathWorker::build(SMesh& target, const Inputs& inputs, bool newInputs, bool routeChanged) {
    if (newInputs) {
        if (rebuildDistance_ >= 0.0 && !routeChanged &&
            getDistance(inputs.longitude, inputs.latitude, lastBuildLongitude_, lastBuildLatitude_) <=
                0.5 * rebuildDistance_)
            return false;
    } else if (!routeChanged) {
        return false;
    }
    if (route_.size() < 2) return false;

    originLongitude_ = inputs.longitude;
    originLatitude_ = inputs.latitude;
    // The nearest leg, on the ground.
    std::size_t nearest = 0;
    float nearestDistance = 0.0f;
    // The aircraft is the origin of the local frame. Both ends are taken at altitude 0, so height
    // has no say in which leg is nearest; on a tie the earlier leg stays.
    const Vector3f aircraftGround(0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i + 1 < route_.size(); ++i) {
        const Vector3f a =
            getLocalOffset(inputs.longitude, inputs.latitude, route_[i].longitude, route_[i].latitude, 0);
        const Vector3f b =
            getLocalOffset(inputs.longitude, inputs.latitude, route_[i + 1].longitude, route_[i + 1].latitude, 0);
        const float d = closestPointOnSegment(a, b, aircraftGround).getLength();
        if (i == 0 || d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    const RoutePoint& pa = route_[nearest];
    const RoutePoint& pb = route_[nearest + 1];
    const std::uint32_t color = legColor(pa, pb);

    SMeshBuffer* forward = bufferOf(&target, 0);
    SMeshBuffer* backward = bufferOf(&target, 1);
    for (SMeshBuffer* buffer : {forward, backward}) {
        buffer->Vertices.set_used(0);
        buffer->Indices.set_used(0);
    }
    const Vector3d a = getLocalProjection(inputs.longitude, inputs.latitude, pa.longitude, pa.latitude, pa.altitude);
    const Vector3d b = getLocalProjection(inputs.longitude, inputs.latitude, pb.longitude, pb.latitude, pb.altitude);
    // Unlike the choice of the leg, the closest point on it does take the altitude into account.
    const Vector3f closest =
        closestPointOnSegment(toFloat(a), toFloat(b), Vector3f(0.0f, static_cast<float>(inputs.altitude), 0.0f));
    const double legLength = (b - a).getLength();
    if (legLength <= kMinLegLength) return false;

    const Vector3d direction = (b - a) / legLength;
    // Distance of the closest point from the start of the leg, counted in box spacings.
    const double f = (toFloat(a) - closest).getLength() / kBoxSpacing;
    const std::uint32_t budget = std::min(maxBoxes_, kMaxBoxesPerBuffer);
    auto boxAt = [&](SMeshBuffer* buffer, double distance) {
        addRotatedBox(buffer, a + direction * distance, interpolateCourse(pa.course, pb.course, distance / legLength),
                      color, inputs);
    };

    std::uint32_t madeForward = 0;
    // Boxes sit on whole spacings from the start of the leg: with f = 2.4 the forward ones begin
    // at 3 and the backward ones at 2, then 1 and 0. If the leg is only 2.7 spacings long, 3 lies
    // past its end, and k = 2.7 puts one box exactly there.
    double k = std::ceil(f);
    if (k * kBoxSpacing > legLength) k = legLength / kBoxSpacing;
    for (; k * kBoxSpacing <= legLength && madeForward < budget; k += 1.0, ++madeForward)
        boxAt(forward, k * kBoxSpacing);
    const bool lastLeg = nearest + 2 == route_.size();
    bool endPlaced = false;
    if (madeForward < budget && lastLeg) {
        addRotatedBox(forward, b, pb.course, color, inputs);
        ++madeForward;
        // Keeps the closing step below from placing the route's last point a second time.
        endPlaced = true;
    }
    std::uint32_t madeBackward = 0;
    for (double m = std::floor(f); m >= 0.0 && madeBackward < budget; m -= 1.0, ++madeBackward)
        boxAt(backward, m * kBoxSpacing);
    for (std::size_t i = nearest + 1; i + 1 < route_.size() && madeForward < budget; ++i)
        placeBoxesOnLeg(forward, route_[i], route_[i + 1], inputs, madeForward, budget);
    if (madeForward < budget && !endPlaced) {
        const RoutePoint& last = route_.back();
        addRotatedBox(
            forward,
            getLocalProjection(inputs.longitude, inputs.latitude, last.longitude, last.latitude, last.altitude),
            last.course, legColor(route_[route_.size() - 2], last), inputs);
        ++madeForward;
    }
    // Walks the legs towards the start of the route. The courses are still those of the route
    // points, so boxes behind face the direction of flight too.
    for (std::size_t i = nearest; i > 0 && madeBackward < budget; --i)
        placeBoxesOnLeg(backward, route_[i], route_[i - 1], inputs, madeBackward, budget);

    for (SMeshBuffer* buffer : {forward, backward}) {
        buffer->recalculateBoundingBox();
        // The buffers are hinted static, so the driver uploads the new contents only once they are
        // marked as changed.
        buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    }
    target.recalculateBoundingBox();

    lastBuildLongitude_ = inputs.longitude;
    lastBuildLatitude_ = inputs.latitude;
    rebuildDistance_ = std::min(budget * kBoxSpacing, kMaxRebuildDistance);
    return true;
}

// The end of the leg gets no box, as the next leg starts with one there: a leg of 2.5 spacings has
// boxes at 0, 1 and 2. The count in made runs on across legs, so the budget holds for the whole
// buffer.
void ProcedurePathWorker::placeBoxesOnLeg(SMeshBuffer* buffer, const RoutePoint& from, const RoutePoint& to,
                                          const Inputs& inputs, std::uint32_t& made, std::uint32_t budget) {
    const Vector3d a =
        getLocalProjection(originLongitude_, originLatitude_, from.longitude, from.latitude, from.altitude);
    const Vector3d b = getLocalProjection(originLongitude_, originLatitude_, to.longitude, to.latitude, to.altitude);
    const double length = (b - a).getLength();
    const std::uint32_t color = legColor(from, to);
    if (length <= kMinLegLength) {
        if (made < budget) {
            addRotatedBox(buffer, a, from.course, color, inputs);
            ++made;
        }
        return;
    }
    const Vector3d direction = (b - a) / length;
    for (double distance = 0.0; distance < length && made < budget; distance += kBoxSpacing, ++made)
        addRotatedBox(buffer, a + direction * distance, interpolateCourse(from.course, to.course, distance / length),
                      color, inputs);
}

// Appends one template box, scaled first and then turned, so width and height stay across the
// course. At heading 90, s = 1 and c = 0, and a point at local z = 1 lands at x = 1, which is
// east.
void ProcedurePathWorker::addRotatedBox(SMeshBuffer* buffer, const Vector3d& position, double heading,
                                        std::uint32_t color, const Inputs& inputs) {
    const double radians = heading * irr::core::DEGTORAD64;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    const Vector3f at = toFloat(position);
    // Read before the vertices are added, since the template's indices count from the first vertex
    // of this box.
    const irr::u32 base = buffer->Vertices.size();
    for (irr::u32 i = 0; i < template_->Vertices.size(); ++i) {
        irr::video::S3DVertex vertex = template_->Vertices[i];
        const Vector3f p(vertex.Pos.X * inputs.boxWidth, vertex.Pos.Y * inputs.boxHeight, vertex.Pos.Z * kBoxLength);
        // Turned clockwise seen from above: local z (north) onto the heading.
        vertex.Pos = Vector3f(p.X * c + p.Z * s, p.Y, -p.X * s + p.Z * c) + at;
        const Vector3f n = vertex.Normal;
        vertex.Normal = Vector3f(n.X * c + n.Z * s, n.Y, -n.X * s + n.Z * c);
        vertex.Color = irr::video::SColor(color);
        buffer->Vertices.push_back(vertex);
    }
    for (irr::u32 i = 0; i < template_->Indices.size(); ++i)
        buffer->Indices.push_back(static_cast<irr::u16>(base + template_->Indices[i]));
}

}  // namespace altivue

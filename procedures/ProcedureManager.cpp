/*
 * Keeps the chain of flight procedures with a cursor on the current one, steers that one from the
 * sensor readings and lays the routes end to start. The dialog has a factory create a procedure,
 * which is inserted behind the current one and followed by a recalculation. A recalculation
 * rebuilds the routes, forces an update that gives the current route to the path worker, and
 * queues a terrain profile request; its answer comes back through profileReady() and becomes the
 * side view texture. An empty chain is represented by nullProcedure_, so current_ may be
 * dereferenced only while the chain has entries.
 */
#include "procedures/ProcedureManager.h"

#include <algorithm>
#include <cmath>

#include "charts/AirportElement.h"
#include "charts/IChart.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "core/Units.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureContext.h"
#include "procedures/ProfileRequest.h"
#include "procedures/SensorInputs.h"
#include "sensors/GPSData.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

constexpr s32 kWarningRange = 599;  // feet above or below the destination airport
constexpr s32 kWarningLevel = 3;
constexpr s32 kWarningMs = 1000;
// Serves twice in makeProfileRequest(): as the tolerance when looking for a sample's segment, and
// as the length below which a segment is not divided by.
constexpr double kSampleSlack = 1.0;  // metres
const char* const kProcedureDialogHelp = "ProcedureDialog.hti";

// Doubles from 1 while the result still fits: a width of 1920 gives 1024, and 1024 gives 1024
// itself.
s32 largestPowerOfTwo(s32 width) {
    s32 points = 1;
    while (points * 2 <= width) points *= 2;
    return points;
}

s32 styleOf(ProcedureContext* context, const char* name) {
    return context->skin ? context->skin->getStyleIndex(name) : -1;
}

// Where a recalculation starts: the present position, altitude and course, each when known.
struct StartState {
    bool hasPosition = false;
    bool hasAltitude = false;
    // The course has no flag of its own, so a missing course does not stop a recalculation as a
    // missing position or altitude does.
    double longitude = 0.0, latitude = 0.0, altitude = 0.0, course = 0.0;
};

// Position and altitude are looked up separately, each from its serving sensor first. The GPS fix
// steps in only when nothing serves the quantity; one that is served but has no record stays
// unknown.
StartState readStartState(ProcedureContext* context) {
    StartState s;
    const OwnShip& ship = ownShipOf(context);
    // The fix of the sensor serving positions, the fallback of position, altitude and course.
    const GPS_Data* gps = ship.position().gps();
    const bool gpsValid = gps && gps->status == 1;
    if (ship.position().isServed()) {
        if (const Position_Data* p = ship.position().served()) {
            s.hasPosition = true;
            s.longitude = p->longitude;
            s.latitude = p->latitude;
        }
    } else if (gpsValid) {
        s.hasPosition = true;
        s.longitude = gps->longitude;
        s.latitude = gps->latitude;
    }
    if (ship.altitude().isServed()) {
        if (const Altitude_Data* a = ship.altitude().served()) {
            s.hasAltitude = true;
            s.altitude = a->altitude;
        }
    } else if (gpsValid && gps->quality > 0) {
        // The altitude asks more of the fix than the position does: besides a valid status, its
        // quality must be above 0.
        s.hasAltitude = true;
        s.altitude = gps->altitude;
    }
    // The heading record comes first, then the ground track of a valid fix; a negative track is
    // not taken as a course.
    if (!readHeadingRecord(context, s.course) && gpsValid && gps->groundTrack >= 0.0) s.course = gps->groundTrack;
    return s;
}

}  // namespace

// Without a context or device there is no dialog, side texture or template mesh, but the path
// worker is still created and started, so the other methods can use pathWorker_ without a check.
ProcedureManager::ProcedureManager(ProcedureContext* context) : context_(context) {
    irr::IrrlichtDevice* device = context ? context->device : nullptr;
    if (device) {
        gui_ = device->getGUIEnvironment();
        driver_ = device->getVideoDriver();
        const irr::core::dimension2du size = driver_->getScreenSize();
        screenWidth_ = static_cast<s32>(size.Width);
        screenHeight_ = static_cast<s32>(size.Height);
    }
    // At least two samples: the profile divides the route into sideViewPoints - 1 steps.
    sideViewPoints_ = largestPowerOfTwo(std::max(screenWidth_, 2));
    if (gui_) buildDialog();

    irr::scene::IMesh* templateMesh = nullptr;
    if (device) {
        irr::scene::IAnimatedMesh* mesh =
            device->getSceneManager()->getMesh(context->getFullPath("media/rect.b3d").c_str());
        if (mesh) templateMesh = mesh->getMesh(0);
    }
    // The template stays null when there is no device or the mesh file did not load.
    pathWorker_ = std::make_unique<ProcedurePathWorker>(templateMesh);
    if (driver_) {
        sideTexture_ =
            driver_->addTexture(irr::core::dimension2du(static_cast<irr::u32>(sideViewPoints_), kSideTextureHeight),
                                "sideTexture_procman", irr::video::ECF_A8R8G8B8);
    }
    pathWorker_->start();
}

// The worker goes first, and the procedures go before the factories. Window and side texture
// belong to the Irrlicht environment and driver, so they are removed there instead of deleted.
ProcedureManager::~ProcedureManager() {
    pathWorker_.reset();
    if (context_ && context_->screen) context_->notifyProcedurePathReleased();
    chain_.clear();
    factories_.clear();
    if (window_) window_->remove();
    if (driver_ && sideTexture_) driver_->removeTexture(sideTexture_);
}

// Lays out three columns from a row height u of a sixteenth of the screen and a width k that
// leaves 40 pixels for margins. A screen of 1240 by 800 gives u = 50 and k = 1200: the left column
// spans 10 to 410, the middle one 420 to 820 and the preview 820 to 1230.
void ProcedureManager::buildDialog() {
    const s32 w = screenWidth_;
    const s32 h = screenHeight_;
    const s32 u = h / 16;
    const s32 k = w - 40;
    window_ = gui_->addWindow(recti(0, 0, w, h), false, L"");
    window_->setDrawTitlebar(false);
    window_->getCloseButton()->setVisible(false);
    currentPositionBox_ = gui_->addCheckBox(false, recti(10, 2 * u + 5, k / 3 + 10, 3 * u + 5), window_, -1,
                                            L"Proc. at current position");
    searchBox_ = gui_->addEditBox(L"", recti(10, 3 * u + 10, k / 3 + 10, 4 * u + 10), true, window_, -6);
    elementList_ = gui_->addListBox(recti(10, 4 * u + 15, k / 3 + 10, h - 3 * u - 30), window_, -1, true);
    elementList_->setItemHeight(u);
    infoText_ = gui_->addStaticText(elementInfoText(-1, 0, false).c_str(),
                                    recti(10, h - 3 * u - 20, k / 3 + 10, h - u - 20), false, true, window_);
    recentButton_ = addButton(gui_, recti(k / 3 + 20, u, 4 * k / 9 + 15, 2 * u), window_, -1, L"Recent");
    nearestButton_ = addButton(gui_, recti(4 * k / 9 + 25, u, 5 * k / 9 + 15, 2 * u), window_, -1, L"Nrst");
    directButton_ = addButton(gui_, recti(5 * k / 9 + 25, u, 2 * k / 3 + 15, 2 * u), window_,
                              styleOf(context_, "directNormal"), L"");
    proceduresLabel_ = gui_->addStaticText(L"Procedures:", recti(k / 3 + 20, 2 * u + 5, 2 * k / 3 + 20, 3 * u + 5),
                                           false, false, window_);
    proceduresLabel_->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    offersList_ = gui_->addListBox(recti(k / 3 + 20, 3 * u + 10, 2 * k / 3 + 20, h - 3 * u - 30), window_, -1, true);
    offersList_->setItemHeight(u);
    // Only a rectangle, not a GUI element: the dialog's loop draws the preview into it after the
    // window.
    previewRect_ = recti(2 * k / 3 + 20, 5 * u + 10, w - 10, h - 3 * u - 30);
    cancelButton_ = addButton(gui_, recti(w / 7, h - 10 - u, 2 * w / 7, h - 10), window_,
                              styleOf(context_, "redNormal"), L"Cancel");
    helpButton_ = addButton(gui_, recti(3 * w / 7, h - 10 - u, 4 * w / 7, h - 10), window_, -1, L"Help");
    nextButton_ = addButton(gui_, recti(5 * w / 7, h - 10 - u, 6 * w / 7, h - 10), window_,
                            styleOf(context_, "greenNormal"), L"Next");
    // Built once and kept hidden; showProcedureDialog() shows and hides the same window each time.
    window_->setVisible(false);
}

// Does not return null: callers recognise an empty chain by comparing the result with the address
// of nullProcedure_.
IProcedure* ProcedureManager::getCurrentProcedure() {
    return chain_.empty() ? &nullProcedure_ : current_->get();
}

// Unlike getCurrentProcedure() this returns null when nothing can guide: an empty chain, a
// finished procedure or a position that is not usable.
IProcedure* ProcedureManager::getGuidingProcedure() {
    IProcedure* procedure = getCurrentProcedure();
    if (procedure == &nullProcedure_ || procedure->isFinished()) return nullptr;
    return ownShipOf(context_).position().usable() ? procedure : nullptr;
}

// The index says nothing by itself; it refers to a chart element only when the destination type is
// kChartElement.
bool ProcedureManager::isCurrentTarget(std::int32_t elementIndex) {
    IProcedure* procedure = getCurrentProcedure();
    return procedure->destinationIndex == elementIndex && procedure->destinationType == kChartElement;
}

// Takes ownership at once. The new procedure goes behind the current one and becomes current: A B
// C with B current turns into A B N C with N current. Its route is not built here; the dialog
// calls recalculate() afterwards.
void ProcedureManager::insertProcedure(IProcedure* procedure) {
    std::unique_ptr<IProcedure> owned(procedure);
    if (chain_.empty()) {
        chain_.push_back(std::move(owned));
        current_ = chain_.begin();
    } else {
        current_ = chain_.insert(std::next(current_), std::move(owned));
    }
    (*current_)->restartTracking();
    context_->notifyProcedureChanged();
}

// Counts from 0 at the head of the chain; an index outside it leaves the selection as it was.
void ProcedureManager::selectProcedure(int n) {
    if (n < 0 || n >= static_cast<int>(chain_.size())) return;
    current_ = std::next(chain_.begin(), n);
    (*current_)->restartTracking();
}

// splice() relinks the node without copying it, so current_ stays valid and still denotes the same
// procedure: A B C with B current becomes B A C.
void ProcedureManager::moveCurrentUp() {
    if (chain_.empty() || current_ == chain_.begin()) return;
    const Chain::iterator before = std::prev(current_);
    chain_.splice(before, chain_, current_);
}

// Moves the follower in front of the current procedure instead of moving the current one: A B C
// with B current becomes A C B, and current_ needs no change.
void ProcedureManager::moveCurrentDown() {
    if (chain_.empty()) return;
    const Chain::iterator after = std::next(current_);
    if (after == chain_.end()) return;
    chain_.splice(current_, chain_, after);
}

// The message keys are asked of the procedure itself, so this has to run while the procedure still
// exists.
void ProcedureManager::withdrawMessages(const IProcedure& procedure) {
    if (!context_->screen) return;
    for (const void* key : procedure.getMessageKeys()) context_->screen->clearMessage(key);
}

// Runs on each update, which also clears what a procedure left on the screen when the selection
// moved away from it or it finished.
void ProcedureManager::withdrawStaleMessages() {
    for (const auto& procedure : chain_)
        if (procedure.get() != getCurrentProcedure() || procedure->isFinished()) withdrawMessages(*procedure);
}

void ProcedureManager::deleteCurrentProcedure() {
    if (chain_.empty()) return;
    withdrawMessages(**current_);
    // erase() returns the follower, which becomes current: deleting B from A B C selects C.
    // Deleting the last one would leave current_ at end(), so the new last procedure is selected
    // instead; an emptied chain keeps end().
    current_ = chain_.erase(current_);
    if (current_ == chain_.end() && !chain_.empty()) current_ = std::prev(chain_.end());
    if (!chain_.empty()) (*current_)->restartTracking();
    context_->notifyProcedureChanged();
}

void ProcedureManager::nextProcedure() {
    if (chain_.empty()) return;
    // The cursor stops at the last procedure, because end() must not be dereferenced as current
    // while the chain has entries.
    if (std::next(current_) != chain_.end()) {
        ++current_;
        (*current_)->restartTracking();
    }
    context_->notifyProcedureChanged();
}

void ProcedureManager::previousProcedure() {
    if (chain_.empty() || current_ == chain_.begin()) return;
    --current_;
    (*current_)->restartTracking();
    context_->notifyProcedureChanged();
}

void ProcedureManager::clearProcedures() {
    for (const auto& procedure : chain_) withdrawMessages(*procedure);
    chain_.clear();
    // Clearing the list invalidates the old iterator, so the cursor is set anew.
    current_ = chain_.end();
    context_->notifyProcedureChanged();
}

// Takes ownership of the factory; the order of the calls is the factories' order.
void ProcedureManager::addFactory(IProcedureFactory* factory) {
    factories_.emplace_back(factory);
}

// Returns seconds that run at least as fast as real time, and faster in a quick replay: at 8 times
// speed, two readings 0.5 s apart advance the clock by 4 s. A play speed below 1 counts as 1.
double ProcedureManager::guidanceClock() {
    const double now = getSeconds();
    // A log replay moves the positions at its own speed (up to 64 times real time): an aircraft flown at that
    // pace has not jumped.
    const SensorManager* sensors = context_ ? context_->sensorManager.get() : nullptr;
    const double pace = sensors && sensors->getPrimarySensor() ? std::max(1.0, double(sensors->getPlaySpeed())) : 1.0;
    // A negative clockRead_ marks a clock not yet read, so the first reading only sets the
    // reference. If the system time steps back, nothing is added and the guidance clock does not
    // run backwards.
    if (clockRead_ >= 0.0 && now >= clockRead_) guidanceClock_ += (now - clockRead_) * pace;
    clockRead_ = now;
    return guidanceClock_;
}

// Message withdrawal and the handover also run with an empty chain, so the worker learns through
// its inputs that there is no valid procedure any more.
void ProcedureManager::update(bool forced) {
    IProcedure* procedure = getCurrentProcedure();
    if (procedure != &nullProcedure_) {
        const FlightInputs in = readFlightInputs(context_);
        const bool finite = std::isfinite(in.longitude) && std::isfinite(in.latitude);
        // refusedPosition_ remembers the previous result, so a run of bad positions is logged
        // once, at its start. The check only controls the log; the values go on to the procedure
        // unchanged.
        if (!finite && !refusedPosition_)
            logMessage("Procedure guidance: the position is no number; guidance kept until it is.\n");
        refusedPosition_ = !finite;
        procedure->update(in.longitude, in.latitude, in.altitude, in.groundSpeed, in.track, guidanceClock());
        showAltitudeWarning(*procedure, in.altitude);
    }
    withdrawStaleMessages();
    handOverToPathWorker(forced);
}

// Applies only to a destination that is an airport on the chart. The altitude arrives in metres
// and is turned into feet before the elevation is subtracted.
void ProcedureManager::showAltitudeWarning(IProcedure& procedure, double altitude) {
    if (procedure.destinationType != kChartElement || !context_->screen) return;
    IChart* chart = context_->getChart();
    IChartElement* element = chart ? chart->getElement(procedure.destinationIndex) : nullptr;
    auto* airport = element && element->getType() == AIRPORT ? static_cast<AirportElement*>(element) : nullptr;
    if (!airport) return;
    // A height that is no finite number (a damaged record) warns of nothing; lround of it is undefined.
    const double difference = altitude / units::kMetresPerFoot - airport->elevation;
    // A coarse bound with a foot to spare, which keeps lround() away from values it cannot
    // represent. The exact limit follows after rounding: 599.4 becomes 599 and warns, 599.6
    // becomes 600 and does not.
    if (!std::isfinite(difference) || std::fabs(difference) > static_cast<double>(kWarningRange) + 1.0) return;
    const long d = std::lround(difference);
    if (std::labs(d) > kWarningRange) return;
    const bool metric = context_->screen->isMetric();
    const s32 shown = static_cast<s32>(metric ? std::lround(units::height(static_cast<double>(d), true)) : d);
    context_->screen->clearMessage(this);
    // The integer division cuts the figure to tens towards zero: 347 is shown as 340.
    context_->screen->setMessage(
        this, "Altitude Warning:\n" + intToString(shown / 10 * 10) + " " + units::heightUnit(metric) + " above dest.",
        kWarningLevel, kWarningMs);
}

// Unforced calls pass at most once per kHandOverIntervalMs and carry only aircraft position,
// altitude and box size. A forced call skips the wait and brings the route as well, so a changed
// route has to come through update(true).
void ProcedureManager::handOverToPathWorker(bool forced) {
    const std::int64_t now = getMilliseconds();
    // handedOver_ lets the very first call through, when lastHandover_ does not yet hold a
    // handover time.
    if (!forced && handedOver_ && now - lastHandover_ < kHandOverIntervalMs) return;
    handedOver_ = true;
    lastHandover_ = now;

    IProcedure* procedure = getCurrentProcedure();
    const bool isNull = procedure == &nullProcedure_;
    const Altitude_Data* altitude = ownShipOf(context_).altitude().record();
    const Position_Data* position = ownShipOf(context_).position().record();
    ProcedurePathWorker::Inputs inputs;
    // The zeros filled in below for missing records mean nothing on their own; this flag tells
    // whether the inputs count.
    inputs.valid = altitude && position && !isNull;
    inputs.altitude = altitude ? altitude->altitude : 0.0;
    inputs.longitude = position ? position->longitude : 0.0;
    inputs.latitude = position ? position->latitude : 0.0;
    // The tolerance is doubled to span both sides: 100 gives a box 200 wide. Without the alarm the
    // worker's default size applies.
    inputs.boxWidth = procedure->lateralAlarmEnabled ? static_cast<float>(2.0 * procedure->lateralTolerance)
                                                     : ProcedurePathWorker::kDefaultBoxSize;
    inputs.boxHeight = procedure->verticalAlarmEnabled ? static_cast<float>(2.0 * procedure->verticalTolerance)
                                                       : ProcedurePathWorker::kDefaultBoxSize;
    const Route route = isNull ? Route() : procedure->route;
    // On a true result the front path is exchanged. The release is announced before takeFront()
    // and the new path after it, so users of the old one let go in time.
    if (pathWorker_->handOver(inputs, forced ? &route : nullptr, pathMeshOrigin_)) {
        context_->notifyProcedurePathReleased();
        pathWorker_->takeFront();
        context_->notifyProcedurePathReady();
    }
}

// Returns true only if the routes were rebuilt. An empty chain ends at once; with an unknown or
// non-finite start the old routes stay, but the notifications, the forced update and the profile
// request still follow.
bool ProcedureManager::recalculate() {
    if (chain_.empty()) return false;
    context_->notifyProcedurePathReleased();
    StartState s = readStartState(context_);
    bool complete = s.hasPosition && s.hasAltitude;
    // A start that is no number would give routes of no numbers: the routes stay as they were.
    if (complete && !(std::isfinite(s.longitude) && std::isfinite(s.latitude) && std::isfinite(s.altitude) &&
                      std::isfinite(s.course))) {
        logMessage("Procedures: the position is no number; routes kept.\n");
        complete = false;
    }
    if (complete) {
        // Kept apart because s moves on to the end of each route inside the loop.
        const StartState aircraft = s;
        bool afterFinished = false;
        for (auto& procedure : chain_) {
            // The current procedure, and one after a procedure already flown, is flown from where the aircraft
            // is, not from where the procedure before it ends: the aircraft is not there.
            if (procedure.get() == current_->get() || afterFinished) s = aircraft;
            // Read before the rebuild, so it tells the state of the procedure as flown. With A
            // finished, B and C waiting and A current, both A and B start at the aircraft, and C
            // at the end of B.
            afterFinished = procedure->isFinished();
            procedure->rebuildRoute(s.longitude, s.latitude, s.altitude, s.course);
            // An empty route has no end to pass on, so the next procedure inherits the start this
            // one was given.
            if (procedure->route.empty()) continue;
            const RoutePoint& last = procedure->route.back();
            s.longitude = last.longitude;
            s.latitude = last.latitude;
            s.altitude = last.altitude;
            s.course = last.course;
        }
    }
    context_->notifyProcedureChanged();
    // Forced, because only then does the worker receive the rebuilt route.
    update(true);
    // The old profile belongs to the previous routes, so terrainProfile_ stays empty until
    // profileReady() delivers the new one.
    terrainProfile_.reset();
    if (ProfileRequest* request = makeProfileRequest()) context_->queueProfileRequest(request);
    return complete;
}

// Joins all routes into one line of points with running distances and resamples it at
// sideViewPoints_ equal steps, one per texture column. Returns null with fewer than two points;
// otherwise the caller receives a raw pointer to a new request. The samples point into the routes,
// which must not change while this runs.
ProfileRequest* ProcedureManager::makeProfileRequest() {
    struct Sample {
        const RoutePoint* point;
        double distance;
    };
    std::vector<Sample> points;
    std::vector<ProfileRequest::Marker> markers;
    double total = 0.0;
    for (const auto& procedure : chain_) {
        for (const RoutePoint& p : procedure->route) {
            if (!points.empty()) {
                const RoutePoint& q = *points.back().point;
                // Also adds the gap between the last point of one procedure and the first of the
                // next.
                total += getDistance(q.longitude, q.latitude, p.longitude, p.latitude);
            }
            points.push_back(Sample{&p, total});
        }
        // The marker sits at the distance reached after the procedure's last point, which is where
        // its destination falls in the profile.
        if (procedure->destinationType == kChartElement)
            markers.push_back(ProfileRequest::Marker{total, static_cast<std::uint32_t>(procedure->destinationIndex)});
    }
    if (points.size() < 2) return nullptr;
    const std::uint32_t n = static_cast<std::uint32_t>(sideViewPoints_);
    // Half the step between samples in kilometres, handed over squared: 102300 m over 1024 samples
    // makes steps of 100 m, so 0.05 km and 0.0025. n is at least 2, so the divisor cannot be 0.
    const double spacing = total * 0.5 / 1000.0 / (n - 1);
    auto* request = new ProfileRequest(this, n, spacing * spacing, total);
    request->markers = markers;
    // Only moves forward, since the sample distances grow with j; the whole route is walked once.
    // The bound of segment + 2 keeps segment + 1 a valid point.
    std::size_t segment = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const double a = total * j / (n - 1);
        while (segment + 2 < points.size() && points[segment + 1].distance + kSampleSlack < a) ++segment;
        const Sample& p = points[segment];
        const Sample& q = points[segment + 1];
        const double span = q.distance - p.distance;
        // A segment shorter than the slack, as where one route ends and the next begins, gives its
        // middle instead of a division by nearly 0. Because of the slack g may pass 1 slightly:
        // 0.5 m beyond a 100 m segment gives 1.005.
        const double g = span < kSampleSlack ? 0.5 : (a - p.distance) / span;
        // Blends directions instead of degrees, so a segment across the 180 degree meridian stays
        // there: halfway between longitudes 179 and -179 lies 180, where averaging the numbers
        // would give 0.
        const Vector3d u = toUnitVector(p.point->longitude, p.point->latitude) * (1.0 - g) +
                           toUnitVector(q.point->longitude, q.point->latitude) * g;
        double longitude = 0.0, latitude = 0.0;
        toElevationAzimuth(u, longitude, latitude);
        request->positions[j] = Vector2d(longitude, latitude);
        // Not blended: a sample takes the flag of the point at which its segment starts.
        request->flags[j] = p.point->secondary;
        request->routeAltitude[j] = static_cast<float>((1.0 - g) * p.point->altitude + g * q.point->altitude);
    }
    return request;
}

// Takes ownership of the finished request and paints its terrain into a new texture, one column
// per sample. Without a driver the profile is still kept.
void ProcedureManager::profileReady(ProfileRequest* profile) {
    std::unique_ptr<ProfileRequest> owned(profile);
    if (driver_) {
        const irr::core::dimension2du size(static_cast<irr::u32>(sideViewPoints_), kSideTextureHeight);
        irr::video::IImage* image = driver_->createImage(irr::video::ECF_A8R8G8B8, size);
        const float lo = profile->minTerrain;
        const float hi = profile->maxTerrain;
        // At least 1, so that level terrain does not divide by 0.
        const float w = std::max(hi - lo, 1.0f);
        for (s32 i = 0; i < sideViewPoints_; ++i) {
            // Columns past the delivered samples take the lowest elevation, which fills none of
            // the rows up to 255.
            const float e = i < static_cast<s32>(profile->count) ? profile->terrain[static_cast<std::size_t>(i)] : lo;
            for (s32 j = 0; j < kSideTextureHeight; ++j) {
                const float rowElevation = lo + w * static_cast<float>(255 - j) / 256.0f;
                // Row 0 is the top. With terrain from 0 to 512 and a column at 256, the height
                // scales to 128, so the rows from 128 down are coloured and those above stay fully
                // transparent.
                const bool below = (e - lo) / w * 256.0f > static_cast<float>(255 - j);
                const irr::u32 color =
                    below ? context_->profileTerrainColor(hi + 1000.0f, rowElevation, (hi + lo) / 2.0f, hi) : 0u;
                image->setPixel(static_cast<irr::u32>(i), static_cast<irr::u32>(j), irr::video::SColor(color));
            }
        }
        if (sideTexture_) driver_->removeTexture(sideTexture_);
        // A counter, not the clock: two profiles in one second must not share a texture name.
        const std::string name = "sideTexture_" + uintToString(++sideTextureCount_);
        sideTexture_ = driver_->addTexture(name.c_str(), image);
        // Gives back the reference that createImage() handed out; the texture remains with the
        // driver.
        image->drop();
    }
    terrainProfile_ = std::move(owned);
}

// Blocks in a loop of its own until the pilot cancels, a procedure is inserted or the chooser ends
// the dialog. The handlers capture local variables by reference, which holds because the loop ends
// before this method returns.
void ProcedureManager::showProcedureDialog(IChartElement* element, std::int32_t elementIndex, bool keepSelection) {
    NearestList* chooser = context_->getNearestList();
    if (!window_ || !chooser) return;
    const s32 w = screenWidth_;
    // Two squares side by side at the upper right, a sixth of the width each: at 1200 pixels the
    // attitude spans 995 to 1195 and the compass 795 to 995.
    const recti attitudeRect(w - w / 6 - 5, 10, w - 5, w / 6 + 10);
    const recti compassRect(w - w / 3 - 5, 10, w - w / 6 - 5, w / 6 + 10);
    window_->setVisible(true);
    context_->showDialogOverlays(attitudeRect, compassRect);
    chooser->attach(element, elementIndex, searchBox_, elementList_, infoText_, currentPositionBox_, recentButton_,
                    nearestButton_, directButton_, offersList_, keepSelection);

    bool done = false;
    ModalLoopStyle style;
    style.updateSensors = true;
    ModalLoop loop(*context_, style);
    loop.setBackTarget(cancelButton_);
    // Puts the window back over the whole screen, undoing any move or change of size.
    loop.beforeEvents = [this] { window_->setRelativePosition(recti(0, 0, screenWidth_, screenHeight_)); };
    loop.onEvent = [&](const irr::SEvent& event) {
        if (done || event.EventType != irr::EET_GUI_EVENT) return;
        const irr::SEvent::SGUIEvent& g = event.GUIEvent;
        if (g.EventType == irr::gui::EGET_BUTTON_CLICKED) {
            if (g.Caller == cancelButton_) {
                done = true;
                return;
            }
            if (g.Caller == helpButton_) {
                if (context_->screen) context_->screen->showHelp(kProcedureDialogHelp);
                return;
            }
            if (g.Caller == nextButton_) {
                const ProcedureEntry* selected = chooser->getSelectedEntry();
                if (selected && selected->factory) {
                    // A copy, so the entry stays the same whatever the factory's dialog does to
                    // the chooser's selection.
                    const ProcedureEntry entry = *selected;
                    IChart* chart = context_->getChart();
                    // Index 0 is an element like any other; only an offer for the current position has none.
                    const bool atPosition = currentPositionBox_ && currentPositionBox_->isChecked();
                    IChartElement* target =
                        chart && !atPosition ? chart->getElement(static_cast<s32>(entry.elementId)) : nullptr;
                    // On success the insertion has to precede recalculate(): it makes the new
                    // procedure current, and so its route starts at the aircraft.
                    if (entry.factory->runDialog(entry, target)) {
                        chooser->addRecentAndSave();
                        window_->setVisible(false);
                        context_->hideDialogOverlays();
                        insertProcedure(entry.factory->createProcedure());
                        recalculate();
                        done = true;
                        return;
                    }
                    // The factory's dialog was declined, so this one comes back with its overlays,
                    // and its Cancel button is the back target again.
                    window_->setVisible(true);
                    if (context_->eventReceiver) context_->eventReceiver->setBackTarget(cancelButton_);
                    context_->showDialogOverlays(attitudeRect, compassRect);
                }
            }
        }
        // Also sees a click on Next that had no usable selection or was declined. A true result
        // closes the dialog without inserting a procedure here.
        if (chooser->onEvent(event)) {
            chooser->addRecentAndSave();
            done = true;
        }
    };
    loop.drawOver = [&] {
        // The preview is painted over the GUI and would cover the help window, so it pauses while
        // help is open.
        if (!context_->isHelpWindowVisible()) chooser->drawPreview(previewRect_);
    };
    loop.run([&] { return done; });
    // Needed for the exits by Cancel and by the chooser; after an insertion the window is already
    // hidden.
    window_->setVisible(false);
    context_->hideDialogOverlays();
}

}  // namespace altivue

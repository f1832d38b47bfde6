/*
 * Turns an approach selection, a runway and a final approach fix (FAF) into a flyable route,
 * stored in the inherited route member. The constructors fix the geometry once; each rebuildRoute
 * then starts again from the aircraft's current position, altitude and course. Every variant
 * follows the same order: takeApproachStart checks the input, rebuildFinal replaces the route with
 * the FAF-to-threshold leg, and prepend puts earlier legs in front, so the pieces are computed
 * last-flown first. The traffic pattern variant also appends an upwind part after the final to
 * close its circuit. Horizontal distances and altitudes are handled in metres, except that leg
 * lengths go to the leg helper in nautical miles.
 */
#include "procedures/ApproachProcedures.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "core/Units.h"
#include "procedures/ProcedureContext.h"
#include "ui/IScreen.h"

namespace altivue {
namespace {

constexpr std::int32_t kWarningLevel = 3;
constexpr std::int32_t kNoTimeLimit = -1;
constexpr double kCrossingHeight = 20.0;                // metres over the threshold without the vertical alarm
constexpr double kUpwindStartHeight = 33.0;             // metres over the threshold at the far end without the alarm
// Circuit arcs use this rate whatever the procedure's own turnRate is; only the intercept that
// joins the circuit uses turnRate.
constexpr double kPatternTurnRate = kStandardTurnRate;  // every circuit turn
constexpr double kApproachTurnStep = 15.0;
// ApproachProcedureFactory declares its own constant with the same value, so changing one does not
// change the other.
constexpr double kMaxFinalOffset = 65.0;  // degrees between the final and the runway course
constexpr double kLevelChange = 10.0;     // metres: smaller differences get no climb or descent leg
constexpr double kJoinWeight = 2.0;
// Added to the reciprocal of the runway course, this gives the base leg's direction as built
// outwards from the FAF, which is opposite to the direction flown.
constexpr double kBaseTurn[2] = {-90.0, 90.0};  // by pattern side: right-hand, left-hand
constexpr double kUpwindTurn[2] = {90.0, -90.0};

// The caller asks only for accuracies of 2 or less, so the default branch stands for 0 and below
// there.
const char* accuracyName(std::int32_t accuracy) {
    switch (accuracy) {
        case 1:
            return "low";
        case 2:
            return "medium";
        default:
            return "unknown";
    }
}

// The empty case must be tested first, because begin() + 1 on an empty route is undefined. It
// occurs when the aircraft joins the circuit at its very first point.
Route withoutFirst(const Route& r) {
    return r.empty() ? r : Route(r.begin() + 1, r.end());
}

}  // namespace

// A null context yields an empty poster, which rebuildFinal tests before posting. Otherwise the
// lambda keeps the raw context pointer, so the context must outlive the approach; the screen is
// looked up at each call and may be absent.
IApproach::MessagePoster IApproach::screenMessages(ProcedureContext* context) {
    if (!context) {
        return nullptr;
    }
    return [context](const void* key, const std::string& text, std::int32_t level, std::int32_t durationMs) {
        if (context->screen) {
            context->screen->setMessage(key, text, level, durationMs);
        }
    };
}

IApproach::IApproach(ProcedureContext* context, const ApproachSelection& selection, const ApproachRunway& runway,
                     const FafDefinition& faf)
    : IApproach(screenMessages(context), selection, runway, faf) {}

// The threshold elevation is converted from feet, while the FAF altitude is taken over unchanged
// and must already be in metres, since the two are later subtracted. The worse of the airport and
// runway accuracies counts: 3 and 1 give 1, which triggers the warning.
IApproach::IApproach(MessagePoster poster, const ApproachSelection& selection, const ApproachRunway& runway,
                     const FafDefinition& faf)
    : thresholdKnown_(runway.thresholdKnown),
      thresholdLongitude_(runway.thresholdLongitude),
      thresholdLatitude_(runway.thresholdLatitude),
      thresholdElevation_(runway.thresholdElevationFeet * units::kMetresPerFoot),
      selection_(selection),
      runway_(runway),
      lengthKnown_(runway.lengthFeet > 0),
      accuracy_(std::min(runway.airportAccuracy, runway.runwayAccuracy)),
      poster_(std::move(poster)),
      name_("App: RWY " + runway.designator + " " + runway.airportIdent) {
    // The destination is the airport itself, not the threshold where the final leg ends.
    destinationType = kChartElement;
    destinationIndex = static_cast<std::int32_t>(selection.airportIndex);
    destinationLongitude = runway.airportLongitude;
    destinationLatitude = runway.airportLatitude;
    fafAltitude_ = faf.altitude;
    switch (faf.kind) {
        case FafDefinition::kExtrapolate: {
            // The FAF is found by going back from the threshold along the reciprocal of the final
            // course: a final course of 250 at 10 NM puts it 10 NM away on bearing 70.
            const SpherePoint p =
                sphereDestination(thresholdLongitude_, thresholdLatitude_, wrap360(faf.finalCourse + 180.0),
                                  faf.finalLength * kMetresPerNauticalMile);
            fafLongitude_ = p.longitude;
            fafLatitude_ = p.latitude;
            break;
        }
        case FafDefinition::kChartElement:
            // An element that was not found leaves the FAF position at its initial member value;
            // takeApproachStart later tests that position before a route is built.
            if (faf.element.found) {
                fafLongitude_ = faf.element.longitude;
                fafLatitude_ = faf.element.latitude;
            }
            break;
        case FafDefinition::kPosition:
            fafLongitude_ = faf.longitude;
            fafLatitude_ = faf.latitude;
            break;
    }
}

// Posts the warnings again on each rebuild, then overwrites the whole route, so it has to run
// before anything is prepended.
void IApproach::rebuildFinal() {
    if (poster_ && !thresholdKnown_) {
        poster_(getThresholdMessageKey(),
                std::string("THRESHOLD POSITION UNKNOWN:\nusing extrapolated position") +
                    (lengthKnown_ ? "" : "\nRUNWAY LENGTH UNKNOWN"),
                kWarningLevel, kNoTimeLimit);
    }
    if (poster_ && accuracy_ <= 2) {
        poster_(getAccuracyMessageKey(),
                std::string("WARNING: Approach procedure\nwith ") + accuracyName(accuracy_) + " accuracy",
                kWarningLevel, kNoTimeLimit);
    }
    // With the vertical alarm on, the crossing height grows with its tolerance: a tolerance of 20
    // m gives 30 m over the threshold.
    const double crossing = verticalAlarmEnabled ? 1.5 * verticalTolerance : kCrossingHeight;
    route = computeGreatCircleLeg(1, false, fafLongitude_, fafLatitude_, thresholdLongitude_, thresholdLatitude_,
                                  fafAltitude_, thresholdElevation_ + crossing);
    finalLength_ = sphereDistance(thresholdLongitude_, thresholdLatitude_, fafLongitude_, fafLatitude_);
}

// Gatekeeper for all variants: a false result means rebuildRoute must stop. One unusable
// coordinate, elevation or course would spread through every later calculation, so the route is
// emptied instead.
bool IApproach::takeApproachStart(double longitude, double latitude, double altitude, double course) {
    if (!takeStart(longitude, latitude, altitude, course)) return false;
    const double values[] = {thresholdLongitude_,     thresholdLatitude_,     thresholdElevation_,
                             fafLongitude_,           fafLatitude_,           fafAltitude_,
                             runway_.farEndLongitude, runway_.farEndLatitude, selection_.runwayCourse};
    for (const double v : values) {
        if (!isNumber(v)) {
            route.clear();
            return false;
        }
    }
    return true;
}

void IApproach::prepend(const Route& path) {
    route.insert(route.begin(), path.begin(), path.end());
}

// The intercept must reach the FAF already on the course towards the threshold, so that course is
// computed from the two positions rather than taken from the runway.
void FinalApproach::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeApproachStart(longitude, latitude, altitude, course)) return;
    rebuildFinal();
    prepend(computeInterceptCoursePath(
        longitude, latitude, altitude, course, fafLongitude_, fafLatitude_, fafAltitude_,
        sphereCourse(fafLongitude_, fafLatitude_, thresholdLongitude_, thresholdLatitude_), speed, turnRate));
}

IAFApproach::IAFApproach(MessagePoster poster, const ApproachSelection& selection, const ApproachRunway& runway,
                         const FafDefinition& faf, double iafLongitude, double iafLatitude)
    : IApproach(std::move(poster), selection, runway, faf), iafLongitude_(iafLongitude), iafLatitude_(iafLatitude) {}

IAFApproach::IAFApproach(ProcedureContext* context, const ApproachSelection& selection, const ApproachRunway& runway,
                         const FafDefinition& faf, double iafLongitude, double iafLatitude)
    : IAFApproach(screenMessages(context), selection, runway, faf, iafLongitude, iafLatitude) {}

// The IAF has no altitude of its own: the FAF altitude is used there, so the descent or climb
// belongs to the first intercept and the stretch to the FAF is level. That second stretch is
// prepended first because it is flown later.
void IAFApproach::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeApproachStart(longitude, latitude, altitude, course) || !isNumber(iafLongitude_) ||
        !isNumber(iafLatitude_)) {
        route.clear();
        return;
    }
    rebuildFinal();
    const double toFaf = sphereCourse(iafLongitude_, iafLatitude_, fafLongitude_, fafLatitude_);
    const double finalCourse = sphereCourse(fafLongitude_, fafLatitude_, thresholdLongitude_, thresholdLatitude_);
    prepend(computeInterceptCoursePath(iafLongitude_, iafLatitude_, fafAltitude_, toFaf, fafLongitude_, fafLatitude_,
                                       fafAltitude_, finalCourse, speed, turnRate));
    prepend(computeInterceptCoursePath(longitude, latitude, altitude, course, iafLongitude_, iafLatitude_, fafAltitude_,
                                       toFaf, speed, turnRate));
}

// Any side other than kLeftHand becomes right-hand, which keeps the later lookups in the
// two-element turn tables within bounds.
TrafficPatternApproach::TrafficPatternApproach(MessagePoster poster, const ApproachSelection& selection,
                                               const ApproachRunway& runway, const FafDefinition& faf,
                                               std::int32_t patternSide, double patternAltitude)
    : IApproach(std::move(poster), selection, runway, faf),
      patternSide_(patternSide == kLeftHand ? kLeftHand : kRightHand),
      patternAltitude_(patternAltitude) {}

TrafficPatternApproach::TrafficPatternApproach(ProcedureContext* context, const ApproachSelection& selection,
                                               const ApproachRunway& runway, const FafDefinition& faf,
                                               std::int32_t patternSide, double patternAltitude)
    : TrafficPatternApproach(screenMessages(context), selection, runway, faf, patternSide, patternAltitude) {}

// The circuit is built backwards from the final, each piece reversed and put in front, then the aircraft joins
// it at its cheapest point and the part before that point is flown after the upwind leg, closing the circuit.
double TrafficPatternApproach::getTurnRadius() const {
    // The circuit arcs are flown at the pattern rate, so the reported radius must not exceed the
    // radius of those arcs.
    return std::min(IApproach::getTurnRadius(), computeTurnRadius(kPatternTurnRate, speed));
}

void TrafficPatternApproach::rebuildRoute(double longitude, double latitude, double altitude, double course) {
    if (!takeApproachStart(longitude, latitude, altitude, course) || !isNumber(patternAltitude_)) {
        route.clear();
        return;
    }
    rebuildFinal();
    const double rc = selection_.runwayCourse;
    const double t = kBaseTurn[patternSide_];
    const double upwindTurn = kUpwindTurn[patternSide_];
    // The glide gradient; a final without descent has none, and then no leg is sized by it.
    const double gradient = (fafAltitude_ - thresholdElevation_) / finalLength_;
    // A final of zero length makes the division infinite or not a number; both are rejected here,
    // so no leg length is divided by such a gradient.
    const bool canSlope = gradient > 0.0 && std::isfinite(gradient);
    // Ground length of a 90-degree turn: the radius, speed over angular rate, times the angle in
    // radians.
    const double quarterTurn = speed * kMetresPerSecondPerKnot / kStandardTurnRateRadians * 1.5707963705062866;
    // Altitude at the outer end of the base turn, following the glide gradient but never above the
    // pattern. With the FAF at 600 m, a gradient of 0.06 and a 1500 m turn, it is 690 m, or the
    // pattern altitude if lower.
    const double cap = std::min(fafAltitude_ + quarterTurn * (canSlope ? gradient : 0.0), patternAltitude_);
    const double baseCourse = wrap360(rc + 180.0 + t);

    // Upwind leg from the far end of the runway, climbing to the FAF altitude.
    const double upwindStart =
        thresholdElevation_ + (verticalAlarmEnabled ? 2.0 * verticalTolerance : kUpwindStartHeight);
    // The upwind leg is as long as the final. Its end point, taken next, later fixes how far the
    // downwind leg reaches.
    const Route upwind = computeLegFromPoint(1, true, runway_.farEndLongitude, runway_.farEndLatitude, rc,
                                             finalLength_ / kMetresPerNauticalMile, upwindStart, fafAltitude_);
    const RoutePoint u = upwind.back();

    // The final course, at most 65 degrees off the runway.
    double e = sphereCourse(fafLongitude_, fafLatitude_, thresholdLongitude_, thresholdLatitude_);
    const double offset = wrap180(e - rc);
    if (std::fabs(offset) > kMaxFinalOffset) {
        // Only the turn and base geometry use the limited course; the final leg still runs
        // straight from FAF to threshold. For runway course 90 and a final of 170, the offset of
        // 80 is cut to 65, giving 155.
        e = std::round(wrap360(rc + (offset < 0.0 ? -kMaxFinalOffset : kMaxFinalOffset)));
    }

    // Base-to-final turn, into the FAF.
    prepend(reversePath(computeTurnArc(false, fafLongitude_, fafLatitude_, wrap360(e + 180.0), baseCourse,
                                       kPatternTurnRate, speed, fafAltitude_, cap, kApproachTurnStep)));
    RoutePoint g = route.front();
    double level = g.altitude;
    // Descent on base.
    if (patternAltitude_ - level > kLevelChange && canSlope) {
        // The leg is just long enough to lose the remaining height at the glide gradient: from 900
        // m to 690 m at 0.06 takes 3500 m.
        prepend(reversePath(computeLegFromPoint(1, false, g.longitude, g.latitude, baseCourse,
                                                std::fabs(patternAltitude_ - level) / gradient / kMetresPerNauticalMile,
                                                level, patternAltitude_)));
        g = route.front();
        level = g.altitude;
    }
    // Base extension for a final that comes in from the downwind side.
    const double a = wrap180(e - rc);
    // These signs mean the FAF lies across the extended centreline from the downwind leg. With a
    // left-hand circuit, runway course 90 and final course 60, the FAF is to the south and
    // downwind to the north. A 10 km final is then 5 km off the centreline, so base grows by that
    // plus a quarter turn.
    if ((a < -0.5 && patternSide_ == kLeftHand) || (a > 0.5 && patternSide_ == kRightHand)) {
        const double extension = quarterTurn + std::fabs(finalLength_ * std::sin(toRadians(std::fabs(a))));
        prepend(reversePath(computeLegFromPoint(1, false, g.longitude, g.latitude, baseCourse,
                                                extension / kMetresPerNauticalMile, level, level)));
        g = route.front();
    }
    // Downwind-to-base turn, downwind leg back to abeam the end of the upwind leg, crosswind-to-downwind turn.
    prepend(reversePath(computeTurnArc(false, g.longitude, g.latitude, baseCourse, rc, kPatternTurnRate, speed,
                                       patternAltitude_, patternAltitude_, kApproachTurnStep)));
    const RoutePoint k = route.front();
    // Projects the line to the upwind end onto the runway course. If that end is 10 km away and 30
    // degrees off the course, the downwind leg is about 8.7 km.
    const double downwind =
        sphereDistance(k.longitude, k.latitude, u.longitude, u.latitude) *
        std::cos(toRadians(std::fabs(wrap180(sphereCourse(k.longitude, k.latitude, u.longitude, u.latitude) - rc))));
    prepend(reversePath(computeLegFromPoint(1, false, k.longitude, k.latitude, rc, downwind / kMetresPerNauticalMile,
                                            patternAltitude_, patternAltitude_)));
    const RoutePoint f = route.front();
    prepend(reversePath(computeTurnArc(false, f.longitude, f.latitude, rc, wrap360(rc + t), kPatternTurnRate, speed,
                                       patternAltitude_, patternAltitude_, kApproachTurnStep)));

    // Join at the cheapest point; the points before it are flown after the upwind part.
    std::size_t join = 0;
    double best = 9999999999.0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        const RoutePoint& p = route[i];
        const double cost = getJoinCost(longitude, latitude, p.longitude, p.latitude, p.course,
                                        speed * kMetresPerSecondPerKnot, kJoinWeight);
        if (cost < best) {
            best = cost;
            join = i;
        }
    }
    // Copied before the erase, which would otherwise lose these points. With join at 5, points 0
    // to 4 are set aside and point 5 becomes the front.
    const Route skipped(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(join));
    route.erase(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(join));
    // Taken by value because the prepend below changes the vector, and the point is needed again
    // to close the circuit.
    const RoutePoint j = route.front();
    prepend(computeInterceptCoursePath(longitude, latitude, altitude, course, j.longitude, j.latitude, j.altitude,
                                       j.course, speed, turnRate));

    // Mirrors the base turn: it climbs from the FAF altitude to the same capped altitude, turning
    // towards the pattern side.
    const Route upwindTurnArc = computeTurnArc(true, u.longitude, u.latitude, rc, wrap360(rc + upwindTurn),
                                               kPatternTurnRate, speed, fafAltitude_, cap, kApproachTurnStep);
    route.insert(route.end(), upwind.begin(), upwind.end());
    route.insert(route.end(), upwindTurnArc.begin(), upwindTurnArc.end());
    const RoutePoint r = upwindTurnArc.back();
    // The climb reuses the glide gradient to size the leg up to pattern altitude, and is left out
    // for small differences or a final without descent.
    if (patternAltitude_ - r.altitude > kLevelChange && canSlope) {
        const Route climb = computeLegFromPoint(
            1, true, r.longitude, r.latitude, wrap360(rc + upwindTurn),
            std::fabs(patternAltitude_ - r.altitude) / gradient / kMetresPerNauticalMile, r.altitude, patternAltitude_);
        route.insert(route.end(), climb.begin(), climb.end());
    }
    const Route rest = withoutFirst(skipped);
    route.insert(route.end(), rest.begin(), rest.end());
    // Repeating the join point brings the route back to where the circuit was entered, after which
    // the legs already listed would follow again.
    route.push_back(j);
}

}  // namespace altivue

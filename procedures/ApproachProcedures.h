#pragma once
// Approaches to a runway: the final approach segment from the final approach fix (FAF) to the threshold, with
// three ways onto it: a transition straight to the FAF (FinalApproach), a transition to an initial approach fix
// and on to the FAF (IAFApproach), or a full traffic circuit joined at its most convenient point
// (TrafficPatternApproach).

#include <cstdint>
#include <functional>
#include <string>

#include "procedures/ChartTarget.h"
#include "procedures/IProcedure.h"

namespace altivue {

class ProcedureContext;

// The runway the user chose.
struct ApproachSelection {
    std::uint32_t airportIndex = 0;  // global element index of the airport
    std::int32_t runwayIndex = 0;    // in the airport's runway list
    double runwayCourse = 0.0;       // landing course, degrees (the traffic circuit's reference)
    std::uint8_t otherSide = 0;      // which end is landed on
};

// What an approach reads of its airport and runway, looked up in the chart database for the selection.
struct ApproachRunway {
    double airportLongitude = 0.0;
    double airportLatitude = 0.0;
    std::string airportIdent;
    std::int32_t airportAccuracy = 0;  // 0 unknown, 1 low, 2 medium, higher better
    std::int32_t runwayAccuracy = 0;
    // The landing end's designator: the stored one, or the number of its heading when none is stored.
    std::string designator;
    std::int32_t lengthFeet = 0;  // 0 or less: unknown
    // The landing threshold (for runways without stored thresholds the ends of parallel runways moved apart)
    // and whether it is stored in the database rather than derived.
    double thresholdLongitude = 0.0;
    double thresholdLatitude = 0.0;
    bool thresholdKnown = false;
    double thresholdElevationFeet = 0.0;
    // The opposite end, where the upwind leg of a traffic circuit starts.
    double farEndLongitude = 0.0;
    double farEndLatitude = 0.0;
};

// How the FAF is given.
struct FafDefinition {
    enum Kind : std::int32_t { kExtrapolate = 0, kChartElement = 1, kPosition = 2 };
    Kind kind = kExtrapolate;
    double finalLength = 0.0;  // kExtrapolate: NM from the threshold against the final course
    double finalCourse = 0.0;  // kExtrapolate: degrees
    ChartTarget element;       // kChartElement
    double longitude = 0.0;    // kPosition
    double latitude = 0.0;
    double altitude = 0.0;  // metres, all kinds
};

class IApproach : public IProcedure {
public:
    // Posts a timed message under a key (IScreen::setMessage: key, text, level, duration ms; -1 unlimited).
    using MessagePoster =
        std::function<void(const void* key, const std::string& text, std::int32_t level, std::int32_t durationMs)>;

    // Warnings go to the context's screen.
    static MessagePoster screenMessages(ProcedureContext* context);

    IApproach(MessagePoster poster, const ApproachSelection& selection, const ApproachRunway& runway,
              const FafDefinition& faf);
    IApproach(ProcedureContext* context, const ApproachSelection& selection, const ApproachRunway& runway,
              const FafDefinition& faf);

    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kApproachProcedure; }

    // The keys of the two warnings the rebuild posts: the derived threshold and the data accuracy.
    const void* getThresholdMessageKey() const { return this; }
    const void* getAccuracyMessageKey() const { return &accuracyKey_; }
    std::vector<const void*> getMessageKeys() const override {
        return {getThresholdMessageKey(), getAccuracyMessageKey()};
    }

    const ApproachSelection& getSelection() const { return selection_; }
    double getThresholdElevation() const { return thresholdElevation_; }  // metres
    Vector2d getFaf() const { return Vector2d(fafLongitude_, fafLatitude_); }
    double getFinalLength() const { return finalLength_; }  // metres
    std::int32_t getAccuracy() const { return accuracy_; }

protected:
    // The warnings and the final from the FAF down to the threshold crossing height.
    void rebuildFinal();
    // Puts the path in front of the route.
    void prepend(const Route& path);
    // takeStart, and whether the runway and the FAF are finite numbers; otherwise the route is cleared.
    bool takeApproachStart(double longitude, double latitude, double altitude, double course);

    bool thresholdKnown_;
    double thresholdLongitude_;
    double thresholdLatitude_;
    double thresholdElevation_;
    ApproachSelection selection_;
    ApproachRunway runway_;
    double fafLongitude_ = 0.0;
    double fafLatitude_ = 0.0;
    double fafAltitude_ = 0.0;
    bool lengthKnown_;
    std::int32_t accuracy_;
    MessagePoster poster_;
    std::string name_;
    double finalLength_ = 3704.0;

private:
    char accuracyKey_ = 0;  // its address is the second message key
};

// A transition straight onto the final at the FAF.
class FinalApproach : public IApproach {
public:
    using IApproach::IApproach;
    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
};

// A transition to the IAF, from there to the FAF, then the final.
class IAFApproach : public IApproach {
public:
    IAFApproach(MessagePoster poster, const ApproachSelection& selection, const ApproachRunway& runway,
                const FafDefinition& faf, double iafLongitude, double iafLatitude);
    IAFApproach(ProcedureContext* context, const ApproachSelection& selection, const ApproachRunway& runway,
                const FafDefinition& faf, double iafLongitude, double iafLatitude);
    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;

private:
    double iafLongitude_;
    double iafLatitude_;
};

// A complete traffic circuit around the runway, joined where the aircraft gets onto it most cheaply.
class TrafficPatternApproach : public IApproach {
public:
    enum PatternSide : std::int32_t { kRightHand = 0, kLeftHand = 1 };

    TrafficPatternApproach(MessagePoster poster, const ApproachSelection& selection, const ApproachRunway& runway,
                           const FafDefinition& faf, std::int32_t patternSide, double patternAltitude);
    TrafficPatternApproach(ProcedureContext* context, const ApproachSelection& selection, const ApproachRunway& runway,
                           const FafDefinition& faf, std::int32_t patternSide, double patternAltitude);
    void rebuildRoute(double longitude, double latitude, double altitude, double course) override;
    // The circuit's own turns are standard-rate turns: flown with the tighter of those and the pilot's turns.
    double getTurnRadius() const override;

    std::int32_t getPatternSide() const { return patternSide_; }
    double getPatternAltitude() const { return patternAltitude_; }  // metres

private:
    std::int32_t patternSide_;
    double patternAltitude_;
};

}  // namespace altivue

#pragma once
// Hard-iron calibration of the magnetometer: raw readings turned through many attitudes lie on a sphere whose
// centre is the device's own offset. RansacSampler keeps at most one reading per cubic cell of space (the
// oldest cell goes first beyond the capacity) and fits a model to them by random sample consensus; SphereModel
// is the sphere through four points. Runs on the fusion worker's thread.

#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "core/Vector.h"

namespace altivue {

class IRansacModel {
public:
    virtual ~IRansacModel() = default;
    virtual unsigned getSampleSize() const = 0;
    // Fits the model to exactly getSampleSize points; false (model unchanged) when they define no model.
    virtual bool fit(const std::vector<Vector3d>& sample) = 0;
    virtual bool isInlier(const Vector3d& point, double threshold) const = 0;
    // Refits the model to all the inliers of the consensus; false (model unchanged) when they do not
    // determine it better than the sample does. The default keeps the sample's fit.
    virtual bool refine(const std::vector<Vector3d>& inliers) {
        (void)inliers;
        return false;
    }
};

class SphereModel final : public IRansacModel {
public:
    unsigned getSampleSize() const override { return 4; }
    // The sphere through four points. Fails on degenerate points (nearly coplanar or nearly collinear, or a
    // circumcentre at the origin), printing "Too small values: ..." to the console.
    bool fit(const std::vector<Vector3d>& sample) override;
    // | |p - centre| - radius | < threshold; a non-finite distance is no inlier.
    bool isInlier(const Vector3d& point, double threshold) const override;
    // The least-squares sphere through the points (algebraic fit). Fails on fewer than five points, on points
    // that lie nearly in one plane or on a line (a level turn draws only a circle), and on a result that is
    // not finite.
    bool refine(const std::vector<Vector3d>& inliers) override;

    const Vector3d& getCentre() const { return centre_; }
    double getRadius() const { return radius_; }

private:
    Vector3d centre_{0.0, 0.0, 0.0};
    double radius_ = 0.0;
};

class RansacSampler {
public:
    // capacity: most points kept; cellSize: edge of the cells, in the points' units; seed: of the sampler's
    // own random generator (the worker passes the clock, tests a constant).
    RansacSampler(unsigned capacity, double cellSize, std::uint32_t seed);

    // Stores the point in its cell, replacing the cell's point; a new cell beyond the capacity removes the
    // oldest. Non-finite points are ignored. True when the point took a cell that held none.
    bool addPoint(const Vector3d& point);
    // All stored points in ascending cell-key order.
    std::vector<Vector3d> getPoints() const;
    unsigned getCount() const { return static_cast<unsigned>(cells_.size()); }
    // attempts random samples; the model is fitted to the sample with the most inliers, which is returned,
    // and then refined on that sample's inliers (twice, the second time on the refined model's inliers).
    // Empty when fewer points than a sample are stored or no sample fits (model untouched).
    std::vector<Vector3d> run(IRansacModel& model, unsigned attempts, double threshold);

    // The 30-bit key of the point's cell (ten bits per axis, each wrapping every 1024 cells).
    std::uint32_t cellKey(const Vector3d& point) const;

private:
    struct Cell {
        Vector3d point;
        std::list<std::uint32_t>::iterator age;
    };
    unsigned capacity_;
    double cellSize_;
    std::mt19937 random_;
    std::map<std::uint32_t, Cell> cells_;
    std::list<std::uint32_t> ages_;  // oldest first
};

// How well a sphere is supported by the readings it was fitted to.
struct SphereFitQuality {
    std::size_t inliers = 0;
    double inlierShare = 0.0;  // of all the readings
    double residual = 0.0;     // RMS of |p - centre| - radius over the inliers
    // The smallest variance of the inliers' directions from the centre: about 1/3 for readings all round,
    // 1/12 for half a sphere, near 0 for a band or a circle, where the centre is free across the band.
    double coverage = 0.0;
    // The standard error of the centre along its worst-determined direction: residual / sqrt(inliers x coverage).
    double centreError = 0.0;
};
SphereFitQuality assessSphereFit(const Vector3d& centre, double radius, const std::vector<Vector3d>& points,
                                 double threshold);
// The RMS distance of the points from the best sphere about the centre (its radius their mean distance).
double sphereResidualAbout(const Vector3d& centre, const std::vector<Vector3d>& points);

// The hard-iron offset as the fusion worker keeps it, in the magnetometer's units (microtesla). Raw readings
// go into a RansacSampler; a fit is tried when the readings reach new cells and is taken only when it is
// sound: at least 26 readings, four in five of them on the sphere, their directions from the centre spread
// across the sphere, a small residual, a field strength the earth can have, a centre known to a fraction of
// the radius, and a clearly better fit of the readings than the centre in use (the raw readings' own zero
// before any fit). A fit from readings of one band of attitudes, or shifted by a disturbance, is refused and
// the centre in use stays.
class HardIronCalibration {
public:
    explicit HardIronCalibration(std::uint32_t seed);

    // The readings stored by an earlier run; their fit is taken when it is sound.
    void loadStored(const std::vector<Vector3d>& points);
    // One raw reading; true when it made a new fit be taken (the centre changed).
    bool addReading(const Vector3d& reading);

    bool hasFit() const { return hasFit_; }
    // The centre in use (the negated magnetometer offset); (0, 0, 0) without a fit.
    const Vector3d& getCentre() const { return centre_; }
    double getRadius() const { return radius_; }
    // The readings of the fit taken in this run, to store for the next start; false when this run took none
    // (what was stored stays as it was).
    bool getPointsToStore(std::vector<Vector3d>& points) const;
    unsigned getCount() const { return sampler_.getCount(); }

private:
    // Fits the readings and takes the fit when it is sound; true when taken.
    bool tryFit();

    RansacSampler sampler_;
    SphereModel candidate_;
    bool hasFit_ = false;
    Vector3d centre_{0.0, 0.0, 0.0};
    double radius_ = 0.0;
    unsigned newCells_ = 0;
    bool takenThisRun_ = false;
    std::vector<Vector3d> takenPoints_;
    SphereFitQuality lastQuality_;
};

}  // namespace altivue

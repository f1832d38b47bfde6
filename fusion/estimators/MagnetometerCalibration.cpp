#include "fusion/estimators/MagnetometerCalibration.h"
#include "core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr double kTooSmall = 1e-6;  // squared length
// Four points whose fourth lies closer than this fraction of their spread to the plane of the other three
// define no sphere (a level turn draws a circle): the fit fails instead of finding a centre far away.
constexpr double kMinimumRelativeHeight = 1e-3;
// The least-squares refit wants the inliers spread in all three directions: the determinant of their scatter
// at least this share of an even spread's (about a twentieth of the largest spread along the thinnest axis).
constexpr double kMinimumSpread = 1e-2;

// The hard-iron calibration: the sampler's store (capacity, cell edge in microtesla), the consensus (attempts,
// inlier band in microtesla) and the readings needed before a fit is tried.
constexpr unsigned kStoreCapacity = 100;
constexpr double kStoreCell = 10.0;
constexpr unsigned kAttempts = 20;
constexpr double kInlierBand = 10.0;
constexpr unsigned kMinReadings = 26;
// With a fit in use, a reading inside its band asks for a new fit only after this many new cells.
constexpr unsigned kNewCellsForRefit = 10;
// A sound fit: most readings on the sphere, spread around it, close to it, a field the earth can have (its
// strength is 22 to 67 microtesla; a case or a holder may scale it), a centre known to 1 % of the radius, and
// a residual clearly below that of the centre in use.
constexpr double kMinInlierShare = 0.8;
constexpr double kMinCoverage = 0.1;
constexpr double kMaxResidualShare = 0.05;
constexpr double kMinFieldStrength = 15.0;
constexpr double kMaxFieldStrength = 100.0;
constexpr double kMaxCentreErrorShare = 0.01;
constexpr double kMaxResidualRatio = 0.8;

// The smallest eigenvalue of a symmetric 3x3 matrix (the trigonometric solution of its characteristic cubic).
double smallestEigenvalue(const double a[3][3]) {
    const double offDiagonal = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double q = (a[0][0] + a[1][1] + a[2][2]) / 3.0;
    const double p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) + (a[2][2] - q) * (a[2][2] - q) +
                      2.0 * offDiagonal;
    const double p = std::sqrt(p2 / 6.0);
    if (!(p > 1e-15)) return q;
    double b[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i][j] = (a[i][j] - (i == j ? q : 0.0)) / p;
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                       b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    const double r = std::max(-1.0, std::min(1.0, det / 2.0));
    const double phi = std::acos(r) / 3.0;
    return q + 2.0 * p * std::cos(phi + 2.0943951023931957);
}

// The point of the line b + t v closest to the line a + r u; false when the lines are (nearly) parallel.
bool closestPoint(const Vector3d& a, const Vector3d& u, const Vector3d& b, const Vector3d& v, Vector3d& out) {
    const Vector3d w = b - a;
    const double uu = u.dotProduct(u);
    const double vv = v.dotProduct(v);
    const double uv = u.dotProduct(v);
    const double denominator = uu * vv - uv * uv;
    if (!(denominator > 1e-12 * uu * vv)) return false;
    const double t = (uv * u.dotProduct(w) - uu * v.dotProduct(w)) / denominator;
    out = b + v * t;
    return isFinite(out);
}

// The circumcentre of the triangle p0 p1 p2 with normal n, from the bisectors of p0p1 and p1p2.
bool circumcentre(const Vector3d& p0, const Vector3d& p1, const Vector3d& p2, const Vector3d& n, Vector3d& out,
                  bool& tooSmall) {
    const Vector3d u = (p1 - p0).crossProduct(n);
    const Vector3d v = (p2 - p1).crossProduct(n);
    if (u.getLengthSQ() < kTooSmall || v.getLengthSQ() < kTooSmall) tooSmall = true;
    return closestPoint((p0 + p1) / 2.0, u, (p1 + p2) / 2.0, v, out);
}

}  // namespace

bool SphereModel::fit(const std::vector<Vector3d>& sample) {
    if (sample.size() != 4) return false;
    const Vector3d& p0 = sample[0];
    const Vector3d& p1 = sample[1];
    const Vector3d& p2 = sample[2];
    const Vector3d& p3 = sample[3];
    const Vector3d n0 = (p1 - p0).crossProduct(p2 - p0);
    const Vector3d n1 = (p2 - p1).crossProduct(p3 - p1);
    bool tooSmall = n0.getLengthSQ() < kTooSmall || n1.getLengthSQ() < kTooSmall;
    Vector3d c0(0.0, 0.0, 0.0);
    Vector3d c1(0.0, 0.0, 0.0);
    bool found = circumcentre(p0, p1, p2, n0, c0, tooSmall);
    found = circumcentre(p1, p2, p3, n1, c1, tooSmall) && found;
    if (c0.getLengthSQ() < kTooSmall || c1.getLengthSQ() < kTooSmall) tooSmall = true;
    if (tooSmall) {
        logPrintf("Too small values: m0: %f %f %f, m1: %f %f %f, n0: %f %f %f, n1: %f %f %f\n", c0.X, c0.Y, c0.Z, c1.X,
                  c1.Y, c1.Z, n0.X, n0.Y, n0.Z, n1.X, n1.Y, n1.Z);
        return false;
    }
    double spread = 0.0;
    for (const Vector3d& p : {p1, p2, p3}) spread = std::max(spread, (p - p0).getLength());
    const double height = std::fabs(n0.dotProduct(p3 - p0)) / n0.getLength();
    if (!found || !(height >= kMinimumRelativeHeight * spread)) return false;
    Vector3d centre;
    if (!closestPoint(c0, n0, c1, n1, centre)) return false;
    const double radius = (centre - p0).getLength();
    if (!std::isfinite(radius)) return false;
    centre_ = centre;
    radius_ = radius;
    return true;
}

bool SphereModel::refine(const std::vector<Vector3d>& inliers) {
    // |p|^2 = 2 c.p + (r^2 - |c|^2) is linear in c; about the points' mean m, with q = p - m, the normal
    // equations of the centre become S (c - m) = (1/2) sum q |q|^2 with the scatter matrix S = sum q q^T.
    if (inliers.size() < 5) return false;
    Vector3d mean(0.0, 0.0, 0.0);
    for (const Vector3d& p : inliers) mean += p;
    mean /= static_cast<double>(inliers.size());
    double s[3][3] = {};
    double b[3] = {};
    for (const Vector3d& p : inliers) {
        const Vector3d q = p - mean;
        const double v[3] = {q.X, q.Y, q.Z};
        const double squared = q.getLengthSQ();
        for (int i = 0; i < 3; ++i) {
            b[i] += 0.5 * v[i] * squared;
            for (int j = 0; j < 3; ++j) s[i][j] += v[i] * v[j];
        }
    }
    const double c00 = s[1][1] * s[2][2] - s[1][2] * s[2][1];
    const double c01 = s[1][2] * s[2][0] - s[1][0] * s[2][2];
    const double c02 = s[1][0] * s[2][1] - s[1][1] * s[2][0];
    const double determinant = s[0][0] * c00 + s[0][1] * c01 + s[0][2] * c02;
    const double trace = s[0][0] + s[1][1] + s[2][2];
    // The determinant against that of an even spread with the same trace: points close to a plane or a line
    // leave the centre free along the plane's normal.
    if (!(trace > 0.0) || !(determinant > kMinimumSpread * std::pow(trace / 3.0, 3))) return false;
    const double inverse[3][3] = {{c00, s[0][2] * s[2][1] - s[0][1] * s[2][2], s[0][1] * s[1][2] - s[0][2] * s[1][1]},
                                  {c01, s[0][0] * s[2][2] - s[0][2] * s[2][0], s[0][2] * s[1][0] - s[0][0] * s[1][2]},
                                  {c02, s[0][1] * s[2][0] - s[0][0] * s[2][1], s[0][0] * s[1][1] - s[0][1] * s[1][0]}};
    Vector3d offset;
    offset.X = (inverse[0][0] * b[0] + inverse[0][1] * b[1] + inverse[0][2] * b[2]) / determinant;
    offset.Y = (inverse[1][0] * b[0] + inverse[1][1] * b[1] + inverse[1][2] * b[2]) / determinant;
    offset.Z = (inverse[2][0] * b[0] + inverse[2][1] * b[1] + inverse[2][2] * b[2]) / determinant;
    const Vector3d centre = mean + offset;
    double squaredRadius = 0.0;
    for (const Vector3d& p : inliers) squaredRadius += (p - centre).getLengthSQ();
    const double radius = std::sqrt(squaredRadius / static_cast<double>(inliers.size()));
    if (!isFinite(centre) || !std::isfinite(radius)) return false;
    centre_ = centre;
    radius_ = radius;
    return true;
}

bool SphereModel::isInlier(const Vector3d& point, double threshold) const {
    return std::fabs((point - centre_).getLength() - radius_) < threshold;
}

RansacSampler::RansacSampler(unsigned capacity, double cellSize, std::uint32_t seed)
    : capacity_(capacity), cellSize_(cellSize), random_(seed) {}

std::uint32_t RansacSampler::cellKey(const Vector3d& point) const {
    auto axis = [this](double value) {
        // Truncated toward zero; clamped first so that the conversion is defined for every finite value.
        const double cell = std::max(-1e9, std::min(1e9, std::trunc(value / cellSize_)));
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(cell) + 1023) & 1023u;
    };
    return (axis(point.X) << 20) | (axis(point.Y) << 10) | axis(point.Z);
}

bool RansacSampler::addPoint(const Vector3d& point) {
    if (!isFinite(point)) return false;
    const std::uint32_t key = cellKey(point);
    auto found = cells_.find(key);
    if (found != cells_.end()) {
        found->second.point = point;
        ages_.splice(ages_.end(), ages_, found->second.age);
        return false;
    }
    ages_.push_back(key);
    cells_[key] = Cell{point, std::prev(ages_.end())};
    if (cells_.size() > capacity_) {
        cells_.erase(ages_.front());
        ages_.pop_front();
    }
    return true;
}

std::vector<Vector3d> RansacSampler::getPoints() const {
    std::vector<Vector3d> points;
    points.reserve(cells_.size());
    for (const auto& cell : cells_) points.push_back(cell.second.point);
    return points;
}

std::vector<Vector3d> RansacSampler::run(IRansacModel& model, unsigned attempts, double threshold) {
    const unsigned k = model.getSampleSize();
    const std::vector<Vector3d> points = getPoints();
    if (k == 0 || points.size() < k) return {};
    const unsigned n = static_cast<unsigned>(points.size());
    unsigned bestCount = 0;
    std::vector<Vector3d> best;
    std::vector<unsigned> indices;
    std::vector<Vector3d> sample;
    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        indices.clear();
        while (indices.size() < k) {
            const unsigned index = static_cast<unsigned>(random_() % n);
            if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
        }
        sample.clear();
        for (unsigned index : indices) sample.push_back(points[index]);
        if (!model.fit(sample)) continue;
        unsigned count = 0;
        for (const Vector3d& p : points) {
            if (model.isInlier(p, threshold)) ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            best = sample;
        }
    }
    // No sample fitted: nothing found, and the model keeps what it had.
    if (best.empty() || !model.fit(best)) return {};
    // The four points carry their noise straight into the model; all the inliers average it out.
    std::vector<Vector3d> inliers;
    for (int round = 0; round < 2; ++round) {
        inliers.clear();
        for (const Vector3d& p : points) {
            if (model.isInlier(p, threshold)) inliers.push_back(p);
        }
        if (!model.refine(inliers)) break;
    }
    return best;
}

SphereFitQuality assessSphereFit(const Vector3d& centre, double radius, const std::vector<Vector3d>& points,
                                 double threshold) {
    SphereFitQuality q;
    if (points.empty() || !isFinite(centre) || !std::isfinite(radius)) return q;
    Vector3d mean(0.0, 0.0, 0.0);
    double squares[3][3] = {};
    double residual2 = 0.0;
    for (const Vector3d& p : points) {
        const Vector3d d = p - centre;
        const double distance = d.getLength();
        const double error = distance - radius;
        if (!(std::fabs(error) < threshold) || !(distance > 0.0)) continue;
        ++q.inliers;
        residual2 += error * error;
        const Vector3d u = d / distance;
        mean += u;
        const double v[3] = {u.X, u.Y, u.Z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) squares[i][j] += v[i] * v[j];
    }
    q.inlierShare = static_cast<double>(q.inliers) / static_cast<double>(points.size());
    if (q.inliers == 0) return q;
    const double n = static_cast<double>(q.inliers);
    mean /= n;
    const double m[3] = {mean.X, mean.Y, mean.Z};
    double covariance[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) covariance[i][j] = squares[i][j] / n - m[i] * m[j];
    q.residual = std::sqrt(residual2 / n);
    q.coverage = std::max(0.0, smallestEigenvalue(covariance));
    q.centreError = q.coverage > 0.0 ? q.residual / std::sqrt(n * q.coverage) : HUGE_VAL;
    return q;
}

double sphereResidualAbout(const Vector3d& centre, const std::vector<Vector3d>& points) {
    if (points.empty()) return 0.0;
    double sum = 0.0;
    double sum2 = 0.0;
    for (const Vector3d& p : points) {
        const double distance = (p - centre).getLength();
        sum += distance;
        sum2 += distance * distance;
    }
    const double n = static_cast<double>(points.size());
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

HardIronCalibration::HardIronCalibration(std::uint32_t seed) : sampler_(kStoreCapacity, kStoreCell, seed) {}

void HardIronCalibration::loadStored(const std::vector<Vector3d>& points) {
    for (const Vector3d& p : points) sampler_.addPoint(p);
    tryFit();
    // Readings of an earlier run are not this run's to store again.
    takenThisRun_ = false;
    takenPoints_.clear();
    newCells_ = 0;
}

bool HardIronCalibration::addReading(const Vector3d& reading) {
    if (sampler_.addPoint(reading)) ++newCells_;
    if (newCells_ == 0 || sampler_.getCount() < kMinReadings) return false;
    // A reading off the sphere in use, or enough new cells, asks for a new fit.
    const bool outside = !hasFit_ || !(std::fabs((reading - centre_).getLength() - radius_) < kInlierBand);
    if (!outside && newCells_ < kNewCellsForRefit) return false;
    newCells_ = 0;
    return tryFit();
}

bool HardIronCalibration::tryFit() {
    if (sampler_.run(candidate_, kAttempts, kInlierBand).empty()) return false;
    const Vector3d centre = candidate_.getCentre();
    const double radius = candidate_.getRadius();
    const std::vector<Vector3d> points = sampler_.getPoints();
    lastQuality_ = assessSphereFit(centre, radius, points, kInlierBand);
    const SphereFitQuality& q = lastQuality_;
    if (q.inliers < kMinReadings || q.inlierShare < kMinInlierShare || q.coverage < kMinCoverage ||
        !(radius >= kMinFieldStrength && radius <= kMaxFieldStrength) || q.residual > kMaxResidualShare * radius ||
        q.centreError > kMaxCentreErrorShare * radius) {
        return false;
    }
    std::vector<Vector3d> inliers;
    for (const Vector3d& p : points) {
        if (candidate_.isInlier(p, kInlierBand)) inliers.push_back(p);
    }
    // The readings must tell this centre from the one in use: a fit that explains them hardly better only
    // moves the offset by their noise.
    if (q.residual > kMaxResidualRatio * sphereResidualAbout(centre_, inliers)) return false;
    hasFit_ = true;
    centre_ = centre;
    radius_ = radius;
    takenThisRun_ = true;
    takenPoints_ = std::move(inliers);
    return true;
}

bool HardIronCalibration::getPointsToStore(std::vector<Vector3d>& points) const {
    if (!takenThisRun_) return false;
    points = takenPoints_;
    return true;
}

}  // namespace altivue

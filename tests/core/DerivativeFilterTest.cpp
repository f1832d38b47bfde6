#include "core/DerivativeFilter.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

struct Sample {
    double value, time;
};

// Textbook Gaussian-weighted mean of (value, time) pairs about the newest time.
double weightedMean(const std::vector<Sample>& samples, double tau, double* meanTime = nullptr) {
    const double newest = samples.back().time;
    double sum = 0, sumT = 0, weights = 0;
    for (const Sample& s : samples) {
        const double w = std::exp(-0.5 * std::pow((newest - s.time) / tau, 2));
        sum += w * s.value;
        sumT += w * s.time;
        weights += w;
    }
    if (meanTime) {
        *meanTime = sumT / weights;
    }
    return sum / weights;
}

}  // namespace

TEST(DerivativeFilter, CapacityIsThreeTauOverTheMinimumInterval) {
    struct Case {
        double minInterval, tau;
        int capacity;
    };
    const Case cases[] = {{0.001, 1, 3000}, {1.0, 3.0, 9}, {0.01, 1, 300}, {0.5, 0.1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DerivativeFilter(nullptr, nullptr, false, 0, 0, c.minInterval, c.tau).getCapacity(), c.capacity);
    }
    DerivativeFilter f(nullptr, nullptr, false, 0, 0, 0.001, 1);
    for (int k = 1; k <= 3500; ++k) {
        f.addSample(k, 0.002 * k);
    }
    EXPECT_EQ(f.getCount(), 3000);
    // The window now runs from sample 501 to 3500.
    f.getValue();
    EXPECT_NEAR(f.getMeanTime(), 7.0 - 0.7978845608, 0.01);  // mean of a half-normal window of tau 1
}

TEST(DerivativeFilter, SamplesWithinTheMinimumIntervalAreIgnored) {
    struct Case {
        double time;
        bool taken;
    };
    // The newest sample is at 5 s; the minimum interval is 1 ms.
    const Case cases[] = {{5.0005, false}, {5.0009, false}, {5.0011, true}, {3.0, true}, {0.0004, false}};
    for (const Case& c : cases) {
        DerivativeFilter f(nullptr, nullptr, false, 0, 0, 0.001, 1);
        f.addSample(1, 5.0);
        f.addSample(2, c.time);
        EXPECT_EQ(f.getCount(), c.taken ? 3 : 2) << c.time;
        EXPECT_EQ(f.getNewestTime(), c.taken ? c.time : 5.0) << c.time;
    }
}

TEST(DerivativeFilter, ValueIsTheGaussianWeightedMeanOfTheWindow) {
    // Capacity int(3 x 3 / 1.5) = 6: of the initial sample and seven more, the newest six remain.
    DerivativeFilter f(nullptr, nullptr, false, 100, 0, 1.5, 3);
    std::vector<Sample> window;
    EXPECT_EQ(f.getValue(), 100.0);
    for (int t = 2; t <= 16; t += 2) {
        f.addSample(t * 0.5, t);
        window.push_back({t * 0.5, double(t)});
    }
    window.erase(window.begin(), window.end() - 6);
    double meanTime = 0;
    EXPECT_NEAR(f.getValue(), weightedMean(window, 3, &meanTime), 1e-12);
    EXPECT_NEAR(f.getMeanTime(), meanTime, 1e-12);
    EXPECT_EQ(f.getNewestValue(), 8.0);
    // A new sample replaces the cached mean.
    f.addSample(-20, 18);
    window.erase(window.begin());
    window.push_back({-20, 18});
    EXPECT_NEAR(f.getValue(), weightedMean(window, 3), 1e-12);
}

TEST(DerivativeFilter, DerivativeChildGetsDifferenceQuotientsAtMidTimes) {
    // v = t^2: the child sees 2t at the mid times, the grandchild the constant 2.
    auto* grandchild = new DerivativeFilter(nullptr, nullptr, false, 0, 0, 0.01, 1);
    auto* child = new DerivativeFilter(nullptr, grandchild, false, 0, 0, 0.01, 1);
    DerivativeFilter f(nullptr, child, false, 0, 0, 0.01, 1);
    for (int t = 1; t <= 3; ++t) {
        f.addSample(t * t, t);
    }
    EXPECT_EQ(f.getDerivative(), child);
    EXPECT_DOUBLE_EQ(child->getNewestValue(), 5.0);  // (9 - 4) / (3 - 2)
    EXPECT_DOUBLE_EQ(child->getNewestTime(), 2.5);
    EXPECT_EQ(child->getCount(), 4);
    EXPECT_DOUBLE_EQ(grandchild->getNewestValue(), 2.0);
    EXPECT_DOUBLE_EQ(grandchild->getNewestTime(), 2.0);
}

TEST(DerivativeFilter, AngleModeWrapsTheDifference) {
    struct Case {
        bool angleMode;
        double rate;
    };
    const Case cases[] = {{true, 2.0 / 0.5}, {false, -358.0 / 0.5}};
    for (const Case& c : cases) {
        auto* child = new DerivativeFilter(nullptr, nullptr, c.angleMode, 0, 0, 0.001, 1);
        DerivativeFilter f(nullptr, child, c.angleMode, 179, 0, 0.01, 1);
        f.addSample(-179, 0.5);
        EXPECT_DOUBLE_EQ(child->getNewestValue(), c.rate);
    }
}

TEST(DerivativeFilter, IntegralChildAccumulatesTrapezoids) {
    auto* integral = new DerivativeFilter(nullptr, nullptr, false, 0, 0, 0.01, 1);
    DerivativeFilter f(integral, nullptr, false, 3, 0, 0.01, 1);
    f.addSample(3, 1.0);
    f.addSample(5, 2.5);  // (3 + 5) / 2 x 1.5 = 6 more
    EXPECT_EQ(f.getIntegral(), integral);
    EXPECT_DOUBLE_EQ(integral->getNewestValue(), 3.0 + 6.0);
    EXPECT_DOUBLE_EQ(integral->getNewestTime(), 2.5);
}

TEST(VectorDerivativeFilter, WrapsComponentsAndDropsNewest) {
    auto* child = new VectorDerivativeFilter(Vector3d(), nullptr, nullptr, true, 0, 0.001, 1);
    VectorDerivativeFilter f(Vector3d(10, 179, -170), nullptr, child, true, 0, 0.01, 1);
    EXPECT_FALSE(f.dropNewest());  // only the initial sample
    EXPECT_EQ(f.getCount(), 1);
    f.addSample(Vector3d(12, -179, 170), 1.0);
    EXPECT_EQ(child->getNewestValue(), Vector3d(2, 2, -20));
    f.getValue();
    EXPECT_TRUE(f.dropNewest());
    EXPECT_EQ(f.getCount(), 1);
    EXPECT_EQ(child->getCount(), 1);
    EXPECT_EQ(f.getValue(), Vector3d(10, 179, -170));  // the cached mean was dropped too
}

TEST(VectorDerivativeFilter, MeanMatchesPerComponentMeans) {
    VectorDerivativeFilter f(Vector3d(1, 2, 3), nullptr, nullptr, false, 0, 0.1, 1);
    std::vector<Sample> x{{1, 0}}, z{{3, 0}};
    for (int k = 1; k <= 5; ++k) {
        f.addSample(Vector3d(k * k, 2, -k), 0.3 * k);
        x.push_back({double(k * k), 0.3 * k});
        z.push_back({double(-k), 0.3 * k});
    }
    const Vector3d mean = f.getValue();
    EXPECT_NEAR(mean.X, weightedMean(x, 1), 1e-12);
    EXPECT_NEAR(mean.Y, 2.0, 1e-12);
    EXPECT_NEAR(mean.Z, weightedMean(z, 1), 1e-12);
}

TEST(DerivativeFilter, RandomStreamsMatchTheDirectWeightedMean) {
    // Irregularly spaced samples (mostly a few ms apart, now and then a gap of seconds or a step back in
    // time), random widths and values, an occasional undone sample and a change of width: after every step
    // the filter's mean and mean time match the textbook sum over its window. The window is mirrored here:
    // the filter keeps a sample unless it lies within the minimum interval after the newest, and drops the
    // oldest beyond its capacity.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int stream = 0; stream < 16; ++stream) {
        double tau = 0.05 + 2.0 * unit(random);
        const double minInterval = 0.001;
        const double start = 1000.0 * unit(random);
        VectorDerivativeFilter filter(Vector3d(1, 2, 3), nullptr, nullptr, false, start, minInterval, tau);
        std::vector<Sample> x{{1, start}}, z{{3, start}};
        int capacity = static_cast<int>(3.0 * tau / minInterval);
        double time = start;
        for (int step = 0; step < 2000; ++step) {
            const double r = unit(random);
            if (r < 0.01 && x.size() >= 2) {
                ASSERT_TRUE(filter.dropNewest());
                x.pop_back();
                z.pop_back();
            } else if (r < 0.012) {
                tau = 0.05 + 2.0 * unit(random);
                capacity = static_cast<int>(3.0 * tau / minInterval);
                filter.setWidth(tau, minInterval);
                while (static_cast<int>(x.size()) > capacity) {
                    x.erase(x.begin());
                    z.erase(z.begin());
                }
            } else {
                const double gap = r < 0.02 ? 3.0 * unit(random) : (r < 0.025 ? -0.05 : 0.0011 + 0.004 * unit(random));
                time += gap;
                const double last = x.back().time;
                if (time >= last && time - last <= minInterval) continue;
                const Vector3d v{100.0 * unit(random) - 50.0, std::sin(time), 1e3 * unit(random)};
                filter.addSample(v, time);
                x.push_back({v.X, time});
                z.push_back({v.Z, time});
                while (static_cast<int>(x.size()) > capacity) {
                    x.erase(x.begin());
                    z.erase(z.begin());
                }
            }
            double meanTime = 0.0;
            const double mx = weightedMean(x, tau, &meanTime);
            const double mz = weightedMean(z, tau);
            const Vector3d mean = filter.getValue();
            ASSERT_NEAR(mean.X, mx, 1e-9) << stream << " " << step;
            ASSERT_NEAR(mean.Z, mz, 1e-8) << stream << " " << step;
            ASSERT_NEAR(filter.getMeanTime(), meanTime, 1e-9) << stream << " " << step;
            ASSERT_EQ(filter.getCount(), static_cast<int>(x.size()));
        }
    }
}

TEST(DerivativeFilter, ANonFiniteSampleLeavesTheMeanWhenItLeavesTheWindow) {
    DerivativeFilter filter(nullptr, nullptr, false, 0.0, 0.0, 0.01, 0.01);  // three samples
    filter.addSample(NAN, 0.02);
    EXPECT_TRUE(std::isnan(filter.getValue()));
    for (int k = 2; k <= 5; ++k) filter.addSample(5.0, 0.02 * k);
    EXPECT_DOUBLE_EQ(filter.getValue(), 5.0);
}

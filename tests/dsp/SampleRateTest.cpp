#include "dsp/SampleRate.h"

#include "dsp/Limiter.h"
#include "dsp/Smoother.h"
#include "dsp/Width.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace ovtest {

// One rule for every engine: a rate that is not positive and finite counts as 48000; the Smoother,
// which computes in single precision, applies it to the rate as a float.
TEST(SampleRate, EveryEngineTakesTheFallbackForAnUnusableRate) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        double engines;  // what the Limiter and Width work at
        float smoother;  // what the Smoother works at
    } cases[] = {
        {44100.0, 44100.0, 44100.0f},  {std::numeric_limits<double>::quiet_NaN(), 48000.0, 48000.0f},
        {kInf, 48000.0, 48000.0f},     {-kInf, 48000.0, 48000.0f},
        {-44100.0, 48000.0, 48000.0f}, {0.0, 48000.0, 48000.0f},
        {1e300, 1e300, 48000.0f},  // finite, but not as a float
        {1e-50, 1e-50, 48000.0f},  // positive, but zero as a float
    };
    auto limiter = std::make_unique<fernhollow::dsp::Limiter>();
    auto width = std::make_unique<fernhollow::dsp::Width>();
    auto smoother = std::make_unique<ombrevallis::dsp::ProductSmoother>();
    for (const auto& c : cases) {
        EXPECT_EQ(fernhollow::dsp::usableRate(c.rate), c.engines) << c.rate;
        if (c.rate >= 1e300 || (c.rate > 0.0 && c.rate < 1.0)) continue;  // the engines' own tables need a real rate
        limiter->prepare(c.rate);
        width->prepare(c.rate);
        EXPECT_EQ(limiter->sampleRate, c.engines) << c.rate;
        EXPECT_EQ(width->sampleRate, c.engines) << c.rate;
    }
    for (const auto& c : cases) {
        smoother->prepare(c.rate);
        EXPECT_EQ(smoother->sampleRate, c.smoother) << c.rate;
    }
}

}  // namespace ovtest

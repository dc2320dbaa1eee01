/*
 * Tests the vector width detector and the engines that use it. widestWidth must be four, eight or
 * sixteen lanes, and supportedWidth with no argument returns it. A requested width is capped at
 * the widest. The Limiter and the ProductSmoother both start at the widest and, after setWidth,
 * report whatever supportedWidth gives for the same request.
 */
#include "dsp/VectorWidth.h"

#include "dsp/Limiter.h"
#include "dsp/Smoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace ovtest {

namespace {

using fernhollow::dsp::vectormath::supportedWidth;
using fernhollow::dsp::vectormath::widestWidth;
using fernhollow::dsp::vectormath::Width;

}  // namespace

TEST(VectorWidth, EveryWidthUpToTheWidestRunsAndNoneBeyond) {
    const Width widest = widestWidth();
    ASSERT_TRUE(widest == Width::four || widest == Width::eight || widest == Width::sixteen);
    EXPECT_EQ(supportedWidth(), widest);
    for (const Width wanted : {Width::four, Width::eight, Width::sixteen}) {
        const Width got = supportedWidth(wanted);
        // The enum's underlying value is read as its lane count.
        const auto lanes = [](Width w) { return static_cast<int>(w); };
        // For example, asking for sixteen lanes where eight is the widest must give eight, while
        // asking for four gives four.
        EXPECT_EQ(lanes(got), std::min(lanes(wanted), lanes(widest))) << lanes(wanted) << " lanes wanted";
    }
}

// The engines take their widths from the one detector: fresh, each runs the widest, and asked for a
// width, each runs the same one.
TEST(VectorWidth, TheEnginesRunTheWidthsTheDetectorChooses) {
    auto limiter = std::make_unique<fernhollow::dsp::Limiter>();
    auto smoother = std::make_unique<ombrevallis::dsp::ProductSmoother>();
    EXPECT_EQ(limiter->width(), widestWidth());
    EXPECT_EQ(smoother->width(), widestWidth());
    // Each engine is set and checked on its own on every pass, so a width left over from the
    // previous request cannot hide a mismatch.
    for (const Width wanted : {Width::sixteen, Width::eight, Width::four}) {
        limiter->setWidth(wanted);
        smoother->setWidth(wanted);
        EXPECT_EQ(limiter->width(), supportedWidth(wanted)) << static_cast<int>(wanted);
        EXPECT_EQ(smoother->width(), supportedWidth(wanted)) << static_cast<int>(wanted);
    }
}

}  // namespace ovtest

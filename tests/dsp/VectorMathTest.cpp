#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

namespace vm = ombrevallis::dsp::vectormath;

// Distance in representable floats (units in the last place).
std::int64_t ulps(float a, float b)
{
    const auto key = [](float v) {
        const auto bits = std::bit_cast<std::int32_t>(v);
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    return std::abs(key(a) - key(b));
}

using Vector = std::function<vm::Float4(vm::Float4)>;
using Scalar = std::function<float(float)>;

struct Case
{
    const char* name;
    Vector vector;
    Scalar reference;
    float low;
    float high;
    bool logarithmic; // sample the range in log spacing
    std::int64_t maxUlps;
    float absolute; // accepted instead near zero crossings
};

TEST(VectorMath, MatchesTheLibraryOverItsRanges)
{
    const auto sine = [](vm::Float4 x) {
        vm::Float4 s, c;
        vm::sinCos(x, s, c);
        return s;
    };
    const auto cosine = [](vm::Float4 x) {
        vm::Float4 s, c;
        vm::sinCos(x, s, c);
        return c;
    };
    const Case cases[] = {
        {"exp", [](vm::Float4 x) { return vm::exp(x); }, [](float x) { return std::exp(x); }, -100.0f, 100.0f, false, 2,
         0.0f},
        {"log10", [](vm::Float4 x) { return vm::log10(x); }, [](float x) { return std::log10(x); }, 1e-30f, 1e30f, true,
         2, 0.0f},
        {"sin", sine, [](float x) { return std::sin(x); }, -9000.0f, 9000.0f, false, 2, 1e-7f},
        {"cos", cosine, [](float x) { return std::cos(x); }, -9000.0f, 9000.0f, false, 2, 1e-7f},
        {"sin near 0", sine, [](float x) { return std::sin(x); }, -7.0f, 7.0f, false, 2, 1e-7f},
        {"cos near 0", cosine, [](float x) { return std::cos(x); }, -7.0f, 7.0f, false, 2, 1e-7f},
    };
    std::mt19937 rng(21);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<float> dist(c.logarithmic ? std::log(c.low) : c.low,
                                                   c.logarithmic ? std::log(c.high) : c.high);
        for (int i = 0; i < 200000; i += 4)
        {
            vm::Float4 x;
            for (int lane = 0; lane < 4; ++lane)
                x[lane] = c.logarithmic ? std::exp(dist(rng)) : dist(rng);
            const vm::Float4 y = c.vector(x);
            for (int lane = 0; lane < 4; ++lane)
            {
                const float want = c.reference(x[lane]);
                if (std::abs(y[lane] - want) <= c.absolute)
                    continue;
                ASSERT_LE(ulps(y[lane], want), c.maxUlps) << "x = " << x[lane] << ": " << y[lane] << " vs " << want;
            }
        }
    }
}

TEST(VectorMath, EdgeValuesBehaveAsTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vm::Float4 specials{inf, -inf, nan, 0.0f};
    const vm::Float4 e = vm::exp(specials);
    EXPECT_EQ(e[0], inf);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_TRUE(std::isnan(e[2]));
    EXPECT_EQ(e[3], 1.0f);
    const vm::Float4 l = vm::log10(vm::Float4{inf, 0.0f, nan, 1.0f});
    EXPECT_EQ(l[0], inf);
    EXPECT_EQ(l[1], -inf);
    EXPECT_TRUE(std::isnan(l[2]));
    EXPECT_EQ(l[3], 0.0f);
    vm::Float4 s, c;
    vm::sinCos(specials, s, c);
    EXPECT_TRUE(std::isnan(s[0]) && std::isnan(c[0]) && std::isnan(s[2]) && std::isnan(c[2]));
    EXPECT_EQ(s[3], 0.0f);
    EXPECT_EQ(c[3], 1.0f);
}

} // namespace

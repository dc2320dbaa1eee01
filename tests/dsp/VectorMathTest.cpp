/*
 * Checks the vector math kernels exp, log10 and sinCos, together with maximum, copySign, strided
 * loads and lane shifts. Four-lane results are measured against the standard library by ulp
 * distance, over random inputs and at special values. The eight- and sixteen-lane forms are built
 * in functions with their own instruction-set targets and run only where the width detector
 * allows. They must reproduce the four-lane bits exactly on a shared mix of range ends, signed
 * zeros, subnormals, non-finite values and ordinary values.
 */
#include "dsp/VectorMath.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace ovtest {

namespace {

namespace vm = fernhollow::dsp::vectormath;

// Distance in representable floats (units in the last place).
std::int64_t ulps(float a, float b) {
    // Maps the bit pattern to an integer that grows with the float's value. Negative patterns fold
    // to INT32_MIN - bits, so -0.0 and +0.0 both become 0, and -denorm_min becomes -1, two steps
    // from +denorm_min. The 64-bit keys keep the difference from overflowing.
    const auto key = [](float v) {
        const auto bits = std::bit_cast<std::int32_t>(v);
        return bits < 0 ? std::int64_t{INT32_MIN} - bits : std::int64_t{bits};
    };
    return std::abs(key(a) - key(b));
}

using Vector = std::function<vm::Float4(vm::Float4)>;
using Scalar = std::function<float(float)>;

struct Case {
    const char* name;
    Vector vector;
    Scalar reference;
    float low;
    float high;
    bool logarithmic;  // sample the range in log spacing
    // Largest accepted distance in ulps, checked only when the absolute test fails.
    std::int64_t maxUlps;
    float absolute;  // accepted instead near zero crossings
};

TEST(VectorMath, MatchesTheLibraryOverItsRanges) {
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
    // The near-zero rows repeat sin and cos over -7 to 7, where uniform draws over plus or minus
    // 9000 would seldom land.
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
    // A fixed seed makes every run draw the same inputs.
    std::mt19937 rng(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logarithmic cases draw uniformly in the natural log of the range and exponentiate below,
        // so 1e-30 to 1e30 gets about equal samples per decade.
        std::uniform_real_distribution<float> dist(c.logarithmic ? std::log(c.low) : c.low,
                                                   c.logarithmic ? std::log(c.high) : c.high);
        // 200000 inputs per case, four per vector call.
        for (int i = 0; i < 200000; i += 4) {
            vm::Float4 x;
            for (int lane = 0; lane < 4; ++lane) x[lane] = c.logarithmic ? std::exp(dist(rng)) : dist(rng);
            const vm::Float4 y = c.vector(x);
            for (int lane = 0; lane < 4; ++lane) {
                const float want = c.reference(x[lane]);
                // The absolute tolerance is tried first because near a zero of sin or cos a tiny
                // absolute error can span many ulps.
                if (std::abs(y[lane] - want) <= c.absolute) continue;
                // An assertion failure returns from the test, so later cases do not run.
                ASSERT_LE(ulps(y[lane], want), c.maxUlps) << "x = " << x[lane] << ": " << y[lane] << " vs " << want;
            }
        }
    }
}

TEST(VectorMath, EdgeValuesBehaveAsTheLibrary) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lane order inf, -inf, NaN, 0 is reused for sinCos below.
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
    // Infinite and NaN arguments have no defined sine or cosine, so lanes 0 and 2 must give NaN
    // from both outputs.
    EXPECT_TRUE(std::isnan(s[0]) && std::isnan(c[0]) && std::isnan(s[2]) && std::isnan(c[2]));
    EXPECT_EQ(s[3], 0.0f);
    EXPECT_EQ(c[3], 1.0f);
}

// The wide vectors pass only between helpers inlined into functions built for them: no call sees them.
#pragma GCC diagnostic ignored "-Wpsabi"

// Every function over a whole array, V lanes at a time.
template <typename V>
[[gnu::always_inline]] inline void applyAll(const std::vector<float>& x, std::vector<float> (&out)[4]) {
    // Steps a whole vector at a time with no tail, so x.size() must be a multiple of the lane
    // count and each out array must already hold x.size() values. Being always inlined, this body
    // is compiled under the target of whichever apply function calls it.
    for (std::size_t i = 0; i < x.size(); i += vm::kLanesOf<V>) {
        const V v = vm::load<V>(x.data() + i);
        V s, c;
        vm::sinCos(v, s, c);
        vm::store(out[0].data() + i, vm::exp(v));
        vm::store(out[1].data() + i, vm::log10(v));
        vm::store(out[2].data() + i, s);
        vm::store(out[3].data() + i, c);
    }
}

// Four lanes build with no target attribute and give the reference that every wider width must
// match bit for bit.
void applyFour(const std::vector<float>& x, std::vector<float> (&out)[4]) { applyAll<vm::Float4>(x, out); }

// Uses AVX2 instructions, so it is called only after the detector grants eight lanes.
__attribute__((target("avx2"))) void applyEight(const std::vector<float>& x, std::vector<float> (&out)[4]) {
    applyAll<vm::Float8>(x, out);
}

// AVX-512 brings fused multiply-add, which gcc would contract the products and sums into unless told not to,
// as the engines that use sixteen lanes tell it.
#if defined(__clang__)
#define SEPARATE_ROUNDING
#else
#define SEPARATE_ROUNDING __attribute__((optimize("fp-contract=off")))
#endif

// Under clang SEPARATE_ROUNDING expands to nothing, leaving only the AVX-512 target attribute.
SEPARATE_ROUNDING __attribute__((target("avx512f"))) void applySixteen(const std::vector<float>& x,
                                                                       std::vector<float> (&out)[4]) {
    applyAll<vm::Float16>(x, out);
}

// Values at and around the ends of every fast range, signed zeros, subnormals and non-finite values, mixed
// with ordinary ones so that fast and recomputed lanes share vectors.
std::vector<float> edgeMix() {
    const float inf = std::numeric_limits<float>::infinity();
    const float edges[] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::min(),
                           -std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           1e-40f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           87.0f,
                           std::nextafter(87.0f, 100.0f),
                           -87.0f,
                           std::nextafter(-87.0f, -100.0f),
                           88.72f,
                           89.0f,
                           -103.0f,
                           -110.0f,
                           8192.0f,
                           std::nextafter(8192.0f, 9000.0f),
                           -8192.0f,
                           std::nextafter(-8192.0f, -9000.0f),
                           1e30f,
                           inf,
                           -inf,
                           std::numeric_limits<float>::quiet_NaN(),
                           0.7853982f,
                           1.5707964f,
                           3.1415927f,
                           -2.3561945f,
                           1.0f,
                           10.0f,
                           0.1f,
                           1.4142135f};
    // Ordinary values are half uniform in -100 to 100 and half e raised to -69 to 69, about 1e-30
    // to 1e30 in magnitude; the same generator picks the half.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> linear(-100.0f, 100.0f);
    std::uniform_real_distribution<float> exponent(-69.0f, 69.0f);
    const auto ordinary = [&] { return rng() % 2 == 0 ? linear(rng) : std::exp(exponent(rng)); };
    std::vector<float> x;
    // Round r follows each edge with r % 7 ordinary values, so across the rounds each edge lands
    // at shifting lane positions beside different neighbours.
    for (int round = 0; round < 200; ++round)
        for (const float e : edges) {
            x.push_back(e);
            for (int k = 0; k < round % 7; ++k) x.push_back(ordinary());
        }
    while (x.size() % 16 != 0) x.push_back(ordinary());
    return x;
}

bool sameBits(float a, float b) {
    // Exact bit equality, so -0.0 and +0.0 differ, but any two NaNs count as equal whatever their
    // sign or payload.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

TEST(VectorMath, EveryWidthGivesTheBitsOfFourLanesAndTheLibraryAtTheEdges) {
    const std::vector<float> x = edgeMix();
    std::vector<float> four[4], wide[4];
    for (auto& v : four) v.resize(x.size());
    applyFour(x, four);
    const char* names[] = {"exp", "log10", "sin", "cos"};
    const Scalar library[] = {[](float v) { return std::exp(v); }, [](float v) { return std::log10(v); },
                              [](float v) { return std::sin(v); }, [](float v) { return std::cos(v); }};
    for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float want = library[f](x[i]);
            // Where the library gives NaN, an infinity or zero, only the identical value passes,
            // including the sign of zero and of infinity. Other results may differ by 1e-7
            // absolute or by 2 ulps.
            if (std::isnan(want) || std::isinf(want) || want == 0.0f) {
                ASSERT_TRUE(sameBits(four[f][i], want)) << names[f] << "(" << x[i] << ") = " << four[f][i];
            } else if (std::abs(four[f][i] - want) > 1e-7f) {
                ASSERT_LE(ulps(four[f][i], want), 2)
                    << names[f] << "(" << x[i] << ") = " << four[f][i] << " vs " << want;
            }
        }

    struct Width {
        const char* name;
        bool available;
        void (*apply)(const std::vector<float>&, std::vector<float> (&)[4]);
    };
    // The widths the engines' one detector lets this processor run.
    for (const Width& w : {Width{"eight lanes", vm::supportedWidth(vm::Width::eight) == vm::Width::eight, &applyEight},
                           Width{"sixteen lanes", vm::widestWidth() == vm::Width::sixteen, &applySixteen}}) {
        // Widths this processor cannot run are skipped, not failed.
        if (!w.available) continue;
        SCOPED_TRACE(w.name);
        // Output is reset to zeros before each width, so values left by the previous width cannot
        // pass for this one.
        for (auto& v : wide) v.assign(x.size(), 0.0f);
        w.apply(x, wide);
        for (std::size_t f = 0; f < 4; ++f)
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE(sameBits(wide[f][i], four[f][i]))
                    << names[f] << "(" << x[i] << "): " << wide[f][i] << " vs " << four[f][i];
    }
}

// The lane helpers the Limiter's clamp and meters rely on: maximum picks as std::max does (the first
// unless it is less, so a tie of zeros and a NaN keep their order), copySign keeps the magnitude and takes
// only the sign.
TEST(VectorMath, MaximumAndCopySignActAsTheLibraryLaneByLane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Pair {
        float x, y;
    };
    // Following std::max, {nan, 1} keeps NaN, {1, nan} gives 1 and {-0, 0} keeps -0.
    const Pair pairs[] = {{1.0f, 2.0f}, {2.0f, 1.0f}, {-0.0f, 0.0f},  {0.0f, -0.0f},     {nan, 1.0f},
                          {1.0f, nan},  {-inf, 3.0f}, {-5.0f, -0.0f}, {1e-45f, -1e-45f}, {-2.5f, 2.5f}};
    // Ten pairs fill vectors of four; the last vector holds only pairs 8 and 9, and its other
    // lanes stay zero and go unchecked.
    for (std::size_t at = 0; at < std::size(pairs); at += 4) {
        vm::Float4 x{}, y{};
        for (std::size_t lane = 0; lane < 4 && at + lane < std::size(pairs); ++lane) {
            x[lane] = pairs[at + lane].x;
            y[lane] = pairs[at + lane].y;
        }
        const vm::Float4 larger = vm::maximum(x, y);
        const vm::Float4 withSign = vm::copySign(x, y);
        for (std::size_t lane = 0; lane < 4 && at + lane < std::size(pairs); ++lane) {
            SCOPED_TRACE(testing::Message() << x[lane] << ", " << y[lane]);
            EXPECT_TRUE(sameBits(larger[lane], std::max(x[lane], y[lane]))) << larger[lane];
            EXPECT_TRUE(sameBits(withSign[lane], std::copysign(x[lane], y[lane]))) << withSign[lane];
        }
    }
}

// The strided load and the lane shift of the Smoother's sixteen-lane filter, in their plain forms at every
// width (the forms built for AVX-512 are checked through the filter, against its direct form).
template <typename V>
void checkStridesAndShifts() {
    constexpr std::size_t kLanes = vm::kLanesOf<V>;
    // 16 * kLanes values keep a stride of 16 from x + 1 in bounds, since the last lane reads index
    // 1 + (kLanes - 1) * 16.
    std::vector<float> x(16 * kLanes);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(n) * 0.25f - 3.0f;
    // A negative zero replaces -1.75 so the loads and the shift must carry the sign of zero. At
    // eight and sixteen lanes, both the stride-1 load and the shifted vector reach it.
    x[5] = -0.0f;
    for (const std::size_t stride : {1u, 3u, 8u, 16u}) {
        // Lane i must read x[1 + i * stride]; stride 1 is a contiguous load.
        const V v = vm::loadStrided<V>(x.data() + 1, stride);
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            EXPECT_TRUE(sameBits(v[lane], x[1 + lane * stride])) << "stride " << stride << ", lane " << lane;
    }
    const V v = vm::load<V>(x.data());
    // Lanes move down by one and -7.5 enters the top lane: with four lanes, -3, -2.75, -2.5, -2.25
    // becomes -2.75, -2.5, -2.25, -7.5.
    const V shifted = vm::shiftedIn(v, -7.5f);
    for (std::size_t lane = 0; lane + 1 < kLanes; ++lane) EXPECT_TRUE(sameBits(shifted[lane], v[lane + 1])) << lane;
    EXPECT_EQ(shifted[kLanes - 1], -7.5f);
}

TEST(VectorMath, StridedLoadsAndLaneShiftsTakeTheRightLanes) {
    // These instantiations sit in a function with no target attribute, so the eight- and
    // sixteen-lane calls use their plain forms.
    checkStridesAndShifts<vm::Float4>();
    checkStridesAndShifts<vm::Float8>();
    checkStridesAndShifts<vm::Float16>();
}

}  // namespace

}  // namespace ovtest

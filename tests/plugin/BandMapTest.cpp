/*
 * Checks buildBandMap, which fills each band's first and last bin for a sample rate, and
 * bandFrequency, which places the bands logarithmically from 20 Hz to 20 kHz. Listed rates give
 * fixed bin ranges. Extreme rates still give non-empty bands within bins 1 to 1024, and rates that
 * are not positive and finite give the 48 kHz map.
 */
#include "plugin/BandMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ovtest {

using namespace ombrevallis::plugin;

namespace {

struct BandCase {
    double rate;
    int band;
    int first;
    int last;
};

}  // namespace

TEST(BandMap, CoversTheListedBins) {
    // The lowest bands share bin 1, and at 8000 Hz band 205 collapses onto bin 1024.
    const BandCase cases[] = {
        {48000, 0, 1, 1},     {48000, 1, 1, 1},       {48000, 2, 1, 1},        {48000, 50, 5, 5},
        {48000, 100, 24, 24}, {48000, 150, 131, 135}, {48000, 200, 709, 732},  {48000, 205, 839, 867},
        {44100, 100, 27, 27}, {44100, 205, 913, 944}, {8000, 205, 1024, 1024},
    };
    for (const BandCase& c : cases) {
        BandBins first{}, last{};
        buildBandMap(c.rate, first, last);
        EXPECT_EQ(first[c.band], c.first) << c.rate << " Hz, band " << c.band;
        EXPECT_EQ(last[c.band], c.last) << c.rate << " Hz, band " << c.band;
    }
}

// The display draws band i at its centre in single precision, the map finds its edges in double:
// both from the one placement.
TEST(BandMap, BandsLieLogarithmicallyFrom20HzTo20kHz) {
    EXPECT_FLOAT_EQ(bandFrequency(0.f), 20.f);
    EXPECT_NEAR(bandFrequency(205.f), 20000.f, 0.05f);
    // Index 102.5 is halfway along the band scale, so its frequency is the geometric mean sqrt(20
    // × 20000) ≈ 632.46.
    EXPECT_NEAR(bandFrequency(102.5), 632.4555320336759, 1e-9);          // the geometric middle
    EXPECT_NEAR(bandFrequency(-0.5) * bandFrequency(0.5), 400.0, 1e-9);  // band 0's edges around 20 Hz
}

TEST(BandMap, NoBandIsEmptyAndAllStayInsideTheBins) {
    // Includes rates of 1, 1e-300 and 1e300, which push every band against one end of the bin
    // range.
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 1.0, 1e-300, 1e300}) {
        BandBins first{}, last{};
        buildBandMap(rate, first, last);
        for (int i = 0; i < kBandCount; ++i) {
            EXPECT_GE(first[i], 1) << rate;
            EXPECT_LE(last[i], 1024) << rate;
            EXPECT_LE(first[i], last[i]) << rate << " band " << i;
        }
    }
}

// Zero, negative, NaN and infinite rates must each give a map identical to the 48 kHz one.
TEST(BandMap, RatesThatAreNotPositiveAndFiniteBuildThe48kMap) {
    BandBins first48{}, last48{};
    buildBandMap(48000.0, first48, last48);
    for (double rate :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        BandBins first{}, last{};
        buildBandMap(rate, first, last);
        EXPECT_EQ(first, first48) << rate;
        EXPECT_EQ(last, last48) << rate;
    }
}

}  // namespace ovtest

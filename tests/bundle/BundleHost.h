#pragma once

// Loading the built plug-in bundle into our host for the integration tests.
#include "tools/vst3host/Host.h"
#include "tools/vst3host/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace ovtest {

using namespace ombrevallis::vst3host;

/// The shared object of the built bundle (CMake passes its path in).
inline std::string bundleBinary() { return OMBREVALLIS_PLUGIN_BINARY; }

/// The bundle folder that holds the shared object.
inline std::string bundleFolder() {
    const std::string so = bundleBinary();
    const auto contents = so.rfind("/Contents/");
    return contents == std::string::npos ? so : so.substr(0, contents);
}

/// Tests keep the module mapped after use: once unloaded, the system libraries it brought would
/// lose the roots of their global allocations and the leak check at exit would report them.
constexpr auto kUnload = Module::Unload::AtExit;

/// A host with one instance of the plug-in; null with `error` set on failure.
inline std::unique_ptr<Host> openPlugin(std::string& error, bool offerRunLoop = true) {
    auto host = std::make_unique<Host>();
    host->context.offerRunLoop = offerRunLoop;
    if (!host->open(bundleFolder(), true, error, kUnload)) return nullptr;
    return host;
}

/// A test with one fresh instance of the plug-in in `host`.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = openPlugin(error, offerRunLoop);
        ASSERT_TRUE(host) << error;
    }

    Instance& instance() { return *host->instance; }

    /// Sets up processing; a failure fails the test.
    void setup(const ProcessConfig& config) { ASSERT_TRUE(instance().setup(config, error)) << error; }

    bool offerRunLoop = true;
    std::string error;
    std::unique_ptr<Host> host;
};

/// Seeded white noise at the given peak, one vector per channel.
inline Channels noise(int channels, std::size_t frames, double peak, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-peak, peak);
    Channels out(static_cast<std::size_t>(channels), std::vector<double>(frames));
    for (auto& c : out)
        for (auto& v : c) v = uniform(random);
    return out;
}

inline double peakOf(const std::vector<double>& samples, std::size_t from = 0) {
    double peak = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

}  // namespace ovtest

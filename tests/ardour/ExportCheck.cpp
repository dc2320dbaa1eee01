// Compares the two exports of the session test with each other and with the track's audio:
// identical sample for sample, and lined up with the input (the best match of each output channel
// with its input channel is at a lag of 0, not at the plug-in's 72 samples).
//
// ardour_export_check <input left> <input right> <first export> <second export>
// ardour_export_check --samples <export>: only that every sample is finite and at most +6 dBFS

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved
    long long frames() const { return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0; }
};

bool read(const char* path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::printf("FAIL: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.assign(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels), 0.f);
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) {
        std::printf("FAIL: %s is shorter than its header says\n", path);
        return false;
    }
    return true;
}

/// The lag (output behind input, in samples) within +-300 at which output channel `c` best
/// matches `input`, and the normalised correlation there.
int bestLag(const Audio& input, const Audio& output, int c, double& correlation) {
    constexpr int kMaxLag = 300;
    const long long first = 1000;
    const long long last = std::min(input.frames(), output.frames()) - kMaxLag - 1;
    int best = 0;
    double bestSum = -1e300;
    double inEnergy = 0.0;
    for (long long i = first; i < last; ++i) {
        const double x = input.samples[std::size_t(i)];
        inEnergy += x * x;
    }
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double sum = 0.0;
        double outEnergy = 0.0;
        for (long long i = first; i < last; ++i) {
            const double o = output.samples[std::size_t((i + lag) * output.channels + c)];
            sum += double(input.samples[std::size_t(i)]) * o;
            outEnergy += o * o;
        }
        const double normalised = sum / std::sqrt(inEnergy * outEnergy + 1e-30);
        if (normalised > bestSum) {
            bestSum = normalised;
            best = lag;
        }
    }
    correlation = bestSum;
    return best;
}

/// False, saying where, when a sample of `audio` is not finite or lies above +6 dBFS: no limited
/// export holds one, so it is a fault whatever the comparisons say.
bool plausible(const char* path, const Audio& audio) {
    const double kLimit = std::pow(10.0, 6.0 / 20.0);
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        const double x = audio.samples[i];
        if (!std::isfinite(x) || std::fabs(x) > kLimit) {
            const auto channels = std::size_t(audio.channels);
            std::printf("FAIL: %s holds %.9g at frame %zu, channel %zu: not finite or above +6 dBFS\n", path, x,
                        i / channels, i % channels);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--samples") {
        Audio audio;
        return read(argv[2], audio) && plausible(argv[2], audio) ? 0 : 1;
    }
    if (argc != 5) {
        std::printf("usage: %s <input left> <input right> <first export> <second export> | --samples <export>\n",
                    argv[0]);
        return 2;
    }
    Audio inputs[2];
    Audio first;
    Audio second;
    if (!read(argv[1], inputs[0]) || !read(argv[2], inputs[1]) || !read(argv[3], first) || !read(argv[4], second))
        return 1;
    if (!plausible(argv[3], first) || !plausible(argv[4], second)) return 1;
    bool ok = true;
    for (const Audio* a : {&first, &second})
        if (a->channels != 2 || a->rate != 48000 || a->frames() < 48000) {
            std::printf("FAIL: an export has %d channels at %d Hz and %lld frames, not 2 at 48000 Hz and 48000\n",
                        a->channels, a->rate, a->frames());
            return 1;
        }
    if (first.samples.size() != second.samples.size()) {
        std::printf("FAIL: the exports differ in length: %lld and %lld frames\n", first.frames(), second.frames());
        ok = false;
    } else {
        for (std::size_t i = 0; i < first.samples.size(); ++i)
            if (first.samples[i] != second.samples[i]) {
                std::printf("FAIL: the exports first differ at frame %zu, channel %zu: %.9g and %.9g\n", i / 2, i % 2,
                            double(first.samples[i]), double(second.samples[i]));
                ok = false;
                break;
            }
    }
    for (int c = 0; c < 2; ++c) {
        if (inputs[c].channels != 1) {
            std::printf("FAIL: the track's audio file %d has %d channels, not 1\n", c, inputs[c].channels);
            return 1;
        }
        double correlation = 0.0;
        const int lag = bestLag(inputs[c], first, c, correlation);
        std::printf("channel %d: best match at a lag of %d samples, correlation %.4f\n", c, lag, correlation);
        if (lag != 0) {
            std::printf(
                "FAIL: channel %d of the export lags the track by %d samples: the latency was not compensated\n", c,
                lag);
            ok = false;
        }
        if (correlation < 0.8) {
            std::printf("FAIL: channel %d of the export hardly resembles the track (correlation %.4f)\n", c,
                        correlation);
            ok = false;
        }
    }
    if (ok) std::printf("exports identical and lined up with the track\n");
    return ok ? 0 : 1;
}

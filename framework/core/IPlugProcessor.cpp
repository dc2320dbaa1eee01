/*
 * Holds the accepted channel layouts, parsed once at construction, and the default pass-through
 * processing. SetLatency keeps the stored latency and the bypass delay's length equal, and LegalIO
 * looks up layouts in the parsed list.
 */
#include "framework/core/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace iplug {

IPlugProcessor::IPlugProcessor(const Config& config) : mChannelIO(ParseChannelIO(config.channelIOStr)) {
    SetLatency(config.latency);
}

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
    // Default: the input passes unchanged (output c takes input c, else input 0; else silence).
    const int nIn = inputs ? mInputChannels : 0;
    for (int c = 0; outputs && c < mOutputChannels; ++c) {
        double* out = outputs[c];
        // With one input and two outputs, both outputs copy input 0. With no inputs, outputs are
        // zeroed.
        const double* in = nIn > c ? inputs[c] : (nIn > 0 ? inputs[0] : nullptr);
        // Processing in place (the output is the input buffer) needs no copy.
        if (!out || out == in) continue;
        if (in)
            std::copy(in, in + nFrames, out);
        else
            std::fill(out, out + nFrames, 0.0);
    }
}

void IPlugProcessor::SetLatency(int samples) {
    // A negative latency becomes 0. The same length goes to the bypass delay, so bypassed audio
    // stays aligned with processed audio.
    samples = std::max(samples, 0);
    mLatency.store(samples, std::memory_order_relaxed);
    mBypassDelay.SetLength(samples);
}

bool IPlugProcessor::LegalIO(int nIn, int nOut) const {
    return std::find(mChannelIO.begin(), mChannelIO.end(), std::make_pair(nIn, nOut)) != mChannelIO.end();
}

// For example, '1-1 x 2-2 3-' yields (1,1) and (2,2). Each token runs up to the next space.
std::vector<std::pair<int, int>> IPlugProcessor::ParseChannelIO(const char* text) {
    std::vector<std::pair<int, int>> pairs;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        char* end = nullptr;
        const long nIn = std::strtol(p, &end, 10);
        if (end != p && *end == '-') {
            const char* q = end + 1;
            const long nOut = std::strtol(q, &end, 10);
            // Both counts must parse, be between 0 and 64, and be followed by a space or the end
            // of the text. Anything else drops only that token.
            if (end != q && (*end == ' ' || *end == 0) && nIn >= 0 && nOut >= 0 && nIn <= 64 && nOut <= 64)
                pairs.emplace_back(static_cast<int>(nIn), static_cast<int>(nOut));
        }
        while (*p && *p != ' ') ++p;
    }
    return pairs;
}

}  // namespace iplug

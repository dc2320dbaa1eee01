#pragma once
// One node of the Smoother's threshold curve: what its settings hold per node and what the editor's
// display draws, without the engine.

namespace ombrevallis::dsp {

struct SmootherNode {
    float freq = 1000.0f;     ///< Hz
    float threshold = 12.0f;  ///< dB, 0..12; 12 makes the node neutral
    float q = 1.0f;           ///< larger is narrower
    bool on = true;
    float depth = 1.0f;  ///< 0..1
    bool operator==(const SmootherNode&) const = default;
};

}  // namespace ombrevallis::dsp

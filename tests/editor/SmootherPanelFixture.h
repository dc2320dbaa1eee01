#pragma once
// The plug-in's 45 parameters on the test delegate, the host log's lines for them, and synthetic
// analyzer readings for the smoother panel's controls.

#include "EditorFixture.h"
#include "plugin/Parameters.h"
#include "plugin/SmootherAnalyzerReading.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace ovtest {

using Reading = ombrevallis::plugin::SmootherAnalyzerReading;

/// Defines every parameter of the plug-in's table on the delegate, at its default.
inline void addPluginParameters(ParamDelegate& d) {
    using namespace ombrevallis::plugin;
    for (const ParameterDefinition& def : parameterTable()) {
        iplug::IParam& p = d.add();
        if (def.kind == ParamKind::Switch)
            p.InitBool(def.name.c_str(), def.defaultValue >= 0.5);
        else if (def.kind == ParamKind::List)
            p.InitEnum(def.name.c_str(), static_cast<int>(def.defaultValue), {"AUTO", "STEREO", "MONO"});
        else if (def.shape == ParamShape::Exponential)
            p.InitDouble(def.name.c_str(), def.defaultValue, def.minValue, def.maxValue, def.step, "", 0, "",
                         iplug::IParam::ShapeExp(), def.unit, def.display);
        else
            p.InitDouble(def.name.c_str(), def.defaultValue, def.minValue, def.maxValue, def.step, "", 0, "",
                         iplug::IParam::ShapeLinear(), def.unit, def.display);
    }
}

/// The log line of a value sent for a parameter, as the delegate writes it.
inline std::string perform(ParamDelegate& d, int paramIdx, double realValue) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "perform %d %.3f", paramIdx,
                  d.params.at(static_cast<std::size_t>(paramIdx))->ToNormalized(realValue));
    return buf;
}

/// A valid reading with every band at one level and one reduction.
inline Reading flatReading(float levelDb, float reductionDb = 0.f) {
    Reading r;
    r.level.fill(levelDb);
    r.reduction.fill(reductionDb);
    r.maxReduction = reductionDb;
    r.valid = true;
    return r;
}

/// The floor everywhere, with a tone of the given level on bands first..last.
inline Reading toneReading(int first, int last, float levelDb) {
    Reading r = flatReading(-100.f);
    for (int i = first; i <= last; ++i) r.level[static_cast<std::size_t>(i)] = levelDb;
    return r;
}

inline Reading nanReading() {
    Reading r = flatReading(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    r.maxReduction = std::numeric_limits<float>::quiet_NaN();
    return r;
}

}  // namespace ovtest

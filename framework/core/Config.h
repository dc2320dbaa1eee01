#pragma once

#include "framework/core/IPlugConstants.h"

namespace iplug {

/// What the host passes about one instance; nothing on VST3.
struct InstanceInfo {};

/// Configuration of a plug-in base, filled by the plug-in's constructor. Fields are listed in the
/// order designated initialisers must use. The texts are kept as pointers: give literals.
struct Config {
    int nParams = 0;
    int nPresets = 1;
    /// Accepted (input-output) channel pairs separated by spaces, e.g. "1-1 1-2 2-2".
    const char* channelIOStr = "2-2";
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0;
    /// Four-character codes, first character in the high byte.
    int uniqueID = 0;
    int mfrID = 0;
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesMPE = false;
    bool plugDoesChunks = true;
    EPlugType plugType = kEffect;
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMaxWidth = 0;
    int plugMinHeight = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
    const char* appGroupID = "";
};

}  // namespace iplug

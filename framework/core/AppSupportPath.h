#pragma once

#include "framework/core/WDL_String.h"

namespace iplug {

/// The per-user data folder (isSystem false): $XDG_DATA_HOME when it is set and absolute, else
/// $HOME/.local/share (HOME set and absolute), else the home folder from the password database
/// followed by /.local/share. With isSystem, the machine-wide /usr/local/share. No trailing
/// slash; nothing is created. Main thread.
void AppSupportPath(WDL_String& path, bool isSystem = false);

}  // namespace iplug

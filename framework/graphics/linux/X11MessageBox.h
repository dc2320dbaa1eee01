#pragma once
// The modal message box: a small dialog window, transient for the editor window, with its own event
// loop on the editor's display connection. It returns once answered. Host UI thread only.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace iplug::igraphics {

/// The X class hint of a box's window, made from the plug-in's name so that window managers and
/// tests can tell one plug-in's boxes from another's: "My Plug" gives the instance name
/// "my-plug-message-box" and the class "MyPlugMessageBox".
struct MessageBoxClass {
    std::string instance;
    std::string className;
};
MessageBoxClass messageBoxClass(const std::string& pluginName);

/// The buttons of a box type, left to right, and the answer that Escape or closing the window gives.
struct MessageBoxButtons {
    std::vector<std::pair<const char*, EMsgBoxResult>> buttons;
    EMsgBoxResult cancelAnswer;
};
MessageBoxButtons messageBoxButtons(EMsgBoxType type);

/// Shows the box centred over `owner` and waits for the answer: a click on a button, Enter (the
/// focused button, the first one at the start), Escape or the window's close button (the cancel
/// answer). Events of other windows that must not be lost (releases, exposes, leaving) are kept and
/// handed back to the queue afterwards; presses and keys meant for them are dropped. The text is
/// drawn with `fontFiles`: the first is the editor's font, the rest are tried in order for the
/// characters it lacks.
EMsgBoxResult runX11MessageBox(Display* display, unsigned long owner, const std::string& message,
                               const std::string& title, EMsgBoxType type, const MessageBoxClass& windowClass,
                               const std::vector<std::string>& fontFiles);

}  // namespace iplug::igraphics

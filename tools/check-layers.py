#!/usr/bin/env python3
"""Checks that no layer of the tree reaches up into a higher one.

Reads every #include of the C and C++ sources and every target_link_libraries (and the bundle helper's
LIBS) of the CMake files, maps each file and target to its layer by folder, and fails with one line per
arrow that its layer's rule does not allow.

    tools/check-layers.py [root]            check the tree (default: the folder above this script)
    tools/check-layers.py --arrows [root]   list every arrow between layers, with a count
"""

import os
import re
import sys

# Layers by folder; the longest matching prefix wins. Two files are layers of their own: the plug-in
# class's header, since the editor reaches the plug-in through its port only, and the editor delegate's
# drawing side, the one part of the drawing layer's folder that the plug-in may see.
FOLDER_LAYERS = [
    ("plugin/Ombrevallis.h", "plugin/class"),
    ("framework/graphics/IGEditorDelegate.", "framework/editor-delegate"),
    ("tests/framework/", "tests/framework"),
    ("tests/support/", "tests/support"),
    ("framework/graphics/linux/", "framework/graphics/linux"),
    ("framework/graphics/", "framework/graphics"),
    ("framework/extensions/", "framework/extensions"),
    ("framework/core/", "framework/core"),
    ("framework/", "framework"),
    ("editor/controls/", "editor/controls"),
    ("editor/panels/", "editor/panels"),
    ("editor/", "editor"),
    ("ombrevallis/", "identity"),  # the product's names and version; the generated header maps here too
]
# Targets whose layer is not their CMake file's.
TARGET_LAYERS = {"iplug_editor_delegate": "framework/editor-delegate"}
TOP_FOLDERS = {"dsp", "files", "presets", "updates", "plugin", "vst3", "tools", "tests", "bench", "resources"}

# Outside code that some layers may not see: the VST3 SDK (the host's types) and the window system.
SDK_PREFIXES = ("pluginterfaces/", "public.sdk/", "base/source/", "base/thread/")
WINDOW_PREFIXES = ("X11/", "GL/glx")
WINDOW_LIBRARIES = ("X11::", "PkgConfig::FRAMEWORK_GLX")

CORE = {"framework/core", "sdk"}
EDITOR_DELEGATE = CORE | {"framework/editor-delegate"}
GRAPHICS = EDITOR_DELEGATE | {"framework/graphics"}
PRODUCT_LIBRARIES = {"dsp", "files", "presets", "updates", "plugin", "identity", "framework/extensions"}
CONTROLS = GRAPHICS | {"editor/controls", "updates", "presets"}
PANELS = CONTROLS | PRODUCT_LIBRARIES | {"editor/panels"}
FRAMEWORK = GRAPHICS | {"framework/extensions", "framework/graphics/linux", "window"}
BELOW_TOOLS = PANELS | FRAMEWORK | {"plugin/class", "editor", "vst3"}
TESTS = {"tests", "tests/support", "tests/framework"}
EVERYTHING = BELOW_TOOLS | TESTS | {"tools", "bench"}

# What each layer may reach: its own layer and those below it.
ALLOWED = {
    # The engines: the standard library and each other only (checked for angle includes too).
    "dsp": {"dsp"},
    # The framework: the core on the SDK, the drawing layer on the core, the X11 backend on both.
    "framework/core": CORE,
    "framework/extensions": {"sdk"},
    "framework/editor-delegate": CORE,
    "framework/graphics": GRAPHICS,
    "framework/graphics/linux": GRAPHICS | {"framework/graphics/linux", "window"},
    "framework": FRAMEWORK,  # the framework's own CMake file
    # The product's names and version, below everything else of ours: they reach nothing.
    "identity": set(),
    # The maker's libraries stand alone: the durable file writer, and the preset library and the
    # update check on it, which may take the product's names.
    "files": {"files"},
    "presets": {"presets", "files", "identity"},
    "updates": {"updates", "files", "identity"},
    # The plug-in: engines, framework core and the editor delegate (not the drawing layer), the maker's
    # libraries, the names and version; its class on all of them.
    "plugin": EDITOR_DELEGATE | PRODUCT_LIBRARIES | {"plugin/class"},
    "plugin/class": EDITOR_DELEGATE | PRODUCT_LIBRARIES,
    # The editor: generic controls below the product's panels, both below the editor's assembly.
    "editor/controls": CONTROLS,
    "editor/panels": PANELS,
    "editor": PANELS | {"editor"},
    # The module: the one place that knows the plug-in, the editor and the X11 backend together.
    "vst3": BELOW_TOOLS,
    # On top.
    "tools": BELOW_TOOLS | {"tools"},
    "tests": EVERYTHING,
    "tests/support": EVERYTHING,
    # The framework's tests use the framework alone (and the shared test helpers), so they move with it.
    "tests/framework": FRAMEWORK | {"tests/framework", "tests/support"},
    "bench": EVERYTHING,
    "resources": set(),
}

# Commands that link: CMake's own, and the bundle and test helpers' LIBS lists.
LINKING_COMMANDS = ["target_link_libraries", "iplug_add_vst3_bundle", "framework_test", "ombrevallis_test"]
HELPER_KEYWORDS = {"NAME", "SOURCES", "LIBS", "LABELS", "OUTPUT_DIR", "NO_INSTALL"}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of_path(path):
    """The layer of a file or folder path relative to the root, or None outside the layers."""
    for prefix, layer in FOLDER_LAYERS:
        if path.startswith(prefix):
            return layer
    top = path.split("/", 1)[0]
    return top if top in TOP_FOLDERS and "/" in path else None


def layer_of_include(kind, name, including_path, including_layer):
    """The layer an include reaches, or None for the standard library and other outside headers."""
    if name.startswith("."):
        name = os.path.normpath(os.path.join(os.path.dirname(including_path), name)).replace(os.sep, "/")
    if name.startswith(SDK_PREFIXES):
        return "sdk"
    if name.startswith(WINDOW_PREFIXES):
        return "window"
    if kind == "<":
        # The engines may see the standard library (and compiler intrinsics) only.
        return "outside" if including_layer == "dsp" and "/" in name else None
    if "/" not in name:
        return None  # beside the including file
    return layer_of_path(name)


def tree_files(root):
    """Every file of the tree, build trees (folders holding a CMakeCache.txt) and hidden folders left out."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for f in sorted(files):
            yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def cmake_commands(text, names):
    """(command, arguments, line) for each call of one of `names`, comments removed."""
    text = re.sub(r"#[^\n]*", "", text)
    pattern = re.compile(r"\b(" + "|".join(names) + r")\s*\(([^)]*)\)", re.S)
    for m in pattern.finditer(text):
        yield m.group(1), m.group(2).split(), text.count("\n", 0, m.start()) + 1


def arrows(root):
    """(from layer, to layer, where, what) for every include and link of the tree."""
    files = list(tree_files(root))
    cmake_files = [f for f in files if f.endswith(("CMakeLists.txt", ".cmake"))]

    # Our targets, by the layer of the CMake file that makes them.
    targets = {}
    for path in cmake_files:
        layer = layer_of_path(path)
        text = open(os.path.join(root, path), encoding="utf-8").read()
        for _, args, _ in cmake_commands(text, ["add_library", "add_executable"] + LINKING_COMMANDS[1:]):
            if args and layer and "$" not in args[0]:
                targets[args[0]] = TARGET_LAYERS.get(args[0], layer)

    found = []
    for path in files:
        layer = layer_of_path(path)
        if layer is None:
            continue
        full = os.path.join(root, path)
        if path.endswith(SOURCE_SUFFIXES):
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        to = layer_of_include(m.group(1), m.group(2), path, layer)
                        if to and to != layer:
                            found.append((layer, to, f"{path}:{number}", m.group(2)))
        elif path in cmake_files:
            text = open(full, encoding="utf-8").read()
            for command, args, number in cmake_commands(text, LINKING_COMMANDS):
                if command == "target_link_libraries":
                    linked = args[1:]
                else:  # the helpers' LIBS lists
                    linked = []
                    if "LIBS" in args:
                        for name in args[args.index("LIBS") + 1:]:
                            if name in HELPER_KEYWORDS:
                                break
                            linked.append(name)
                for name in linked:
                    to = "window" if name.startswith(WINDOW_LIBRARIES) else targets.get(name)
                    if to and to != layer:
                        found.append((layer, to, f"{path}:{number}", name))
    return found


def main(argv):
    listing = "--arrows" in argv
    rest = [a for a in argv[1:] if a != "--arrows"]
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = arrows(root)
    if listing:
        counts = {}
        for source, target, _, _ in found:
            counts[(source, target)] = counts.get((source, target), 0) + 1
        for (source, target), n in sorted(counts.items()):
            print(f"{source} -> {target}  ({n})")
        return 0
    wrong = [a for a in found if a[1] not in ALLOWED.get(a[0], set())]
    for source, target, where, what in wrong:
        print(f"{where}: {source} reaches {target} ({what})")
    if wrong:
        print(f"{len(wrong)} arrow(s) from a lower layer up into a higher one")
        return 1
    print(f"layers hold: {len(found)} arrows between layers, none upwards")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

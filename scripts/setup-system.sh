#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev llvm clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  # VST3 SDK interfaces and base classes, NanoVG sources
  juce-modules-source-data dpf-source
  # libraries of the plug-in and its tools
  libstb-dev fonts-roboto-unhinted fonts-dejavu-core libcurl4-openssl-dev librsvg2-bin libsndfile1-dev
  # drawing: EGL offscreen on Mesa, X11 and GLX for the editor window
  libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libx11-dev libxcursor-dev libxext-dev libxi-dev libxtst-dev
  # window tests
  xvfb xauth xdotool x11-apps imagemagick
  # a second X client that owns and reads the selections in the text entry tests
  xclip
  # a CJK font for the text tests: the editor draws CJK with the system's CJK font when there is one
  fonts-wqy-microhei
  # a real host for the session test (its session interpreter, exporter and VST3 scanner) and, for
  # checks of its plug-in window under Xvfb, a window manager and JACK's dummy driver; gdb for the
  # stacks of a stalled session run
  ardour jackd2 openbox gdb
  # test HTTP server and helpers; locale sources, from which tests build a decimal-comma locale
  python3 libssl-dev locales
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

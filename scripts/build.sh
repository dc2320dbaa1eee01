# Sourced by run.sh and test.sh: configures and builds the one build they share ($BUILD_DIR, else
# build), Release with warnings as errors, so that either after the other rebuilds nothing.
# CMAKE_ARGS adds options to the configuration.
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBREVALLIS_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build"

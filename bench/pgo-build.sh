#!/bin/sh
# Profile-guided Release build of the engine and the tools in one build folder: a build that
# records a profile, `corvanth-tools bench` as the training run, then the build from the
# profile. Extra arguments go to both cmake configurations (e.g. -DCORVANTH_BMI2=ON).
#
# usage: bench/pgo-build.sh [BUILD_DIR] [CMAKE_ARGS ...]    (default BUILD_DIR: build-pgo)
set -eu
BUILD=${1:-build-pgo}
[ $# -gt 0 ] && shift
JOBS=${JOBS:-2}
PROFILE="$(cd "$(dirname "$BUILD")" && pwd)/$(basename "$BUILD")/pgo"

rm -rf "$PROFILE"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCORVANTH_TESTS=OFF -DCORVANTH_PGO=GENERATE \
    -DCORVANTH_PGO_DIR="$PROFILE" "$@" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target corvanth corvanth-tools >/dev/null
"$BUILD/corvanth-tools" bench >/dev/null
cmake -S . -B "$BUILD" -DCORVANTH_PGO=USE "$@" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target corvanth corvanth-tools >/dev/null
"$BUILD/corvanth-tools" bench | tail -n 3

#!/bin/sh
# The scan at scale: builds a release build with the benchmarks, generates
# large BBSes under the build folder (kept for the next run) and prints the
# table of TALMERON next to grep and of the tools next to `true`.
#   bench/scale.sh [BUILD_FOLDER] [options of scale_bench, see --help]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=build-scale
case "$1" in
  "" | -*) ;;
  *) build=$1; shift ;;
esac
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALM_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target talmeron talmsee talmput talmcut scale_bench >/dev/null
exec "$build/bin/scale_bench" --bin "$build/bin" --data "$build/scale-data" "$@"

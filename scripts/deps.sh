#!/usr/bin/env bash
# deps.sh [--ci | --windows]: installs from Debian's packages (apt-get) what this
# machine lacks to build TALMERON and run its tests: cmake, make, g++ and
# libgtest-dev. With --ci also what CI uses besides: the benchmark library,
# clang-format, the tools that build, check and lint the Debian package
# and its manual pages, and clang with its libFuzzer runtime for the fuzz
# harnesses. With --windows what scripts/windows.sh needs besides: the
# MinGW-w64 cross compiler (posix thread model), GoogleTest's sources and
# Wine. Installs nothing when all is there; runs apt-get through sudo
# when not run as root. On a system without dpkg and apt-get it only names
# the packages, and the build finds out what is missing.
set -euo pipefail

packages=(cmake make g++ libgtest-dev)
if [ "${1:-}" = "--ci" ]; then
  packages+=(libbenchmark-dev clang-format dpkg-dev file gzip groff-base man-db lintian)
  packages+=(clang libclang-rt-dev)
elif [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64)
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--ci | --windows]" >&2
  exit 2
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "deps.sh: not a Debian system; make sure the equivalents of these are installed: ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: run as root, or install these packages: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

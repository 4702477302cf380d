#!/usr/bin/env bash
# windows.sh LINUX_BUILD [WINDOWS_BUILD]: the Windows programs, built with
# the MinGW-w64 cross compiler into WINDOWS_BUILD (build/windows when not
# given) and tried out under Wine:
#   1. cross-builds the programs, the tests and the zip;
#   2. checks that the programs need no DLL beyond those of Windows itself;
#   3. runs every test under Wine;
#   4. runs the sample BBS demo with the Linux programs of LINUX_BUILD and
#      with the .exe programs, and checks that both leave the same bytes in
#      the mail import file and in the keyword file;
#   5. runs one sequence of @TALMPUT, @TALMCUT, @TALMSEE and TALMADM runs
#      (a compact among them) through both, and checks that the keyword
#      files are the same bytes and that the Windows console shows the same
#      text with CR LF line ends;
#   6. runs the Windows @TALMPUT in parallel on one keyword file, and checks
#      that no word got lost.
# Exits non-zero when a step fails. scripts/deps.sh --windows installs the
# cross compiler, GoogleTest's sources and Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 LINUX_BUILD [WINDOWS_BUILD]" >&2
  exit 2
fi
linux=$(cd "$1" && pwd)
mkdir -p "${2:-build/windows}"
win=$(cd "${2:-build/windows}" && pwd)
jobs=${TALM_JOBS:-4}
step() { printf '\n--- %s\n' "$*"; }

# A Wine prefix of this build's own, set up once; its temporary folder lies
# inside the build folder, on Wine's drive Z: (the whole Unix tree), so that
# the Unix paths of the programs that the tests start are found from there.
export WINEDEBUG=-all
export WINEPREFIX="$win/wineprefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "Setting up the Wine prefix $WINEPREFIX"
  wineboot -i
fi
mkdir -p "$win/tmp"
windows_tmp="Z:${win//\//\\}\\tmp"
for variable in TEMP TMP; do
  wine reg add 'HKCU\Environment' /v "$variable" /t REG_SZ /d "$windows_tmp" /f >/dev/null
done
# One Wine server serves every run of the script, so that no program has to
# wait for a server to start or races one that is going; it goes when this
# script ends, however it ends.
wineserver -p 2>/dev/null || true # one may already serve this prefix
trap 'wineserver -k 2>/dev/null || true' EXIT

step "Cross build"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTALM_WERROR=ON
cmake --build "$win" -j"$jobs"

step "The programs need only Windows' own DLLs"
for exe in "$win"/bin/*.exe; do
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | ws2_32.dll | api-ms-win-*) ;;
      *)
        echo "windows: $(basename "$exe") needs $dll, which Windows does not have" >&2
        exit 1
        ;;
    esac
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
echo "ok"

step "Tests under Wine"
ctest --test-dir "$win" -j"$jobs" --output-on-failure --no-tests=error

step "The demo writes the same mail import file and keyword file on Linux and Windows"
same="$win/same-bytes"
rm -rf "$same"
mkdir -p "$same/linux" "$same/windows"
(cd "$same/linux" && "$root/sample/demo.sh" "$linux" >console.txt)
(cd "$same/windows" && "$root/sample/demo.sh" "$win" >console.txt)
for file in MAIL/MAIL.IN TALMERON.fil; do
  cmp "$same/linux/demo/$file" "$same/windows/demo/$file"
done
echo "ok: $(wc -c <"$same/linux/demo/MAIL/MAIL.IN") bytes of mail, the same on both"

step "The same tool runs write the same keyword file, and the console shows CR LF"
# One run a line: the program and its arguments.
tool_runs='@TALMPUT G0ABC-5 x x x satellite,aprs
@TALMPUT G0ABC x x x weather dx
@TALMPUT m1xyz x x x contest sat
@TALMPUT M1XYZ x x x satnet sa
@TALMSEE G0ABC x x x
@TALMCUT G0ABC x x x aprs nothing
@TALMCUT M1XYZ x x x satnet
@TALMPUT Q2ABCDEFG x x x ?first ?word
@TALMSEE M1XYZ x x x
@TALMSEE M1XYZ x x x ?
@TALMPUT M1XYZ
@TALMCUT M1XYZ x x x
@TALMSEE NOBODY x x x
TALMADM check
TALMADM dump
TALMADM compact --no-backup
@TALMSEE G0ABC x x x'
for system in linux windows; do
  mkdir -p "$same/$system/tools"
  (
    cd "$same/$system/tools"
    set -f # the arguments are split at blanks, and a ? stays a ?
    while read -r program args; do
      # shellcheck disable=SC2086
      if [ "$system" = linux ]; then
        "$linux/bin/$program" $args </dev/null
      else
        wine "$win/bin/$program.exe" $args </dev/null
      fi
    done <<<"$tool_runs" >console.txt
  )
done
cmp "$same/linux/tools/TALMERON.fil" "$same/windows/tools/TALMERON.fil"
sed 's/$/\r/' "$same/linux/tools/console.txt" | cmp - "$same/windows/tools/console.txt"
echo "ok: $(wc -c <"$same/linux/tools/TALMERON.fil") bytes of keyword file, the same on both"

step "Parallel runs of the Windows @TALMPUT lose no word"
mkdir -p "$same/parallel"
(
  cd "$same/parallel"
  for caller in 1 2 3 4; do
    (for word in 1 2 3 4 5 6 7 8; do wine "$win/bin/@TALMPUT.exe" "Q${caller}AB" x x x "W${word}X"; done >/dev/null) &
  done
  wait
  for caller in 1 2 3 4; do
    listed=$(wine "$win/bin/@TALMSEE.exe" "Q${caller}AB" x x x | tr -d '\r' | grep -c '^W[1-8]X$' || true)
    if [ "$listed" -ne 8 ]; then
      echo "windows: caller Q${caller}AB has $listed of 8 words" >&2
      exit 1
    fi
  done
)
echo "ok"

step "The zip"
zip=$(ls "$win"/talmeron-*-win64.zip)
cmake -E tar tf "$zip"
echo "$zip"

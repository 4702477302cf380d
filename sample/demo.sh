#!/usr/bin/env bash
# demo.sh BUILD_DIR: a tour of the sample BBS.
#
# Makes a fresh copy of the sample host in ./demo, sets up three users' SCAN
# lists with the real @TALMPUT, runs TALMERON and shows the report messages
# it appended to the mail import file. Then four new bulletins arrive, and a
# second run of TALMERON reports only those. Exits non-zero when a step
# fails or the second run reports an old bulletin again. The Windows
# programs of a cross build (TALMERON.exe and so on) run under Wine, or
# under the program that TALM_WINE names.
#
# The demo works only inside a ./demo that it made itself, which it marks
# with the file .talmeron-demo. An earlier demo's folder is emptied and used
# again; any other ./demo (a folder, a file or a link without that mark) is
# left as it is, and the demo stops with status 1.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
BIN="$(cd "$1" && pwd)/bin"
SAMPLE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
EXE=""
RUNNER=()
if [ ! -e "$BIN/TALMERON" ] && [ -e "$BIN/TALMERON.exe" ]; then
  EXE=".exe"
  RUNNER=("${TALM_WINE:-wine}")
fi
for program in TALMERON @TALMPUT @TALMSEE talm_sample; do
  if [ ! -x "$BIN/$program$EXE" ]; then
    echo "demo: $BIN/$program$EXE is missing; build the project first" >&2
    exit 1
  fi
done

heading() { printf '\n=== %s ===\n\n' "$*"; }
# Shows a command the way the host BBS would start it, then runs it.
run() {
  local program="$1"
  shift
  echo "> $program${*:+ $*}"
  "${RUNNER[@]}" "$BIN/$program$EXE" "$@"
}
# The mail import file from byte offset $1 on, with its CR LF shown as LF.
show_mail_from() { tail -c +"$(($1 + 1))" MAIL/MAIL.IN | tr -d '\r'; }

# A ./demo that is no folder of an earlier demo is never touched.
MARK=.talmeron-demo
if [ -e demo ] || [ -L demo ]; then
  if [ -L demo ] || [ ! -d demo ] || [ -L "demo/$MARK" ] || [ ! -f "demo/$MARK" ]; then
    echo "demo: $(pwd)/demo exists and was not made by the demo; left as it is" >&2
    echo "demo: start the demo in another folder, or move that one away" >&2
    exit 1
  fi
  find demo -mindepth 1 -maxdepth 1 ! -name "$MARK" -exec rm -rf -- {} +
else
  mkdir demo
  echo "Made by TALMERON's sample/demo.sh, which empties this folder on its next run." >"demo/$MARK"
fi
mkdir -p demo/SYSTEM
for d in 0 1 2 3 4 5 6 7 8 9; do mkdir -p "demo/MAIL/MAIL$d"; done
cp "$SAMPLE/bbs/INIT.SRV" demo/
"${RUNNER[@]}" "$BIN/talm_sample$EXE" demo
cd demo

heading "The sample BBS"
echo "INIT.SRV, SYSTEM/DIRMES.SYS with $(($(wc -c < SYSTEM/DIRMES.SYS) / 194 - 1)) bulletins and" \
     "$(find MAIL -name 'M_*.MES' | wc -l) message files in MAIL/MAIL0 to MAIL9."

heading "Callers set up their SCAN lists"
# The host passes the caller's callsign first, three values the tools do not
# read, and then the words the caller typed.
run @TALMPUT Q1ABC-7 0 0 0 satellite antenna
run @TALMPUT Q2XYZ 0 0 0 dx,contest
run @TALMPUT Q3DEF 0 0 0 weather swap
run @TALMSEE Q4GHI 0 0 0
run @TALMSEE Q1ABC 0 0 0

heading "First scan"
status=0
run TALMERON || status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ]

heading "Report messages appended to MAIL/MAIL.IN"
show_mail_from 0

heading "Four new bulletins arrive"
before=$(wc -c < MAIL/MAIL.IN)
"${RUNNER[@]}" "$BIN/talm_sample$EXE" . --new
echo "SYSTEM/DIRMES.SYS now holds $(($(wc -c < SYSTEM/DIRMES.SYS) / 194 - 1)) bulletins."

heading "Second scan"
status=0
run TALMERON || status=$?
echo "(exit status $status)"
[ "$status" -eq 0 ]

heading "Report messages of the second scan"
show_mail_from "$before"

# The second scan lists only the new bulletins 4141 to 4144.
new_part=$(show_mail_from "$before")
if grep -Eq '^ *(410[0-9]|41[1-3][0-9]|4140) ' <<<"$new_part"; then
  echo "demo: the second scan reported an old bulletin again" >&2
  exit 1
fi
if ! grep -Eq '^ *4141 ' <<<"$new_part"; then
  echo "demo: the second scan missed the new bulletins" >&2
  exit 1
fi
echo
echo "The second scan reported only the new bulletins."

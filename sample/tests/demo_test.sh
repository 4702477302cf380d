#!/usr/bin/env bash
# demo_test.sh BUILD_DIR run|refuses: tests sample/demo.sh in a fresh folder
# of its own (made with mktemp and removed at the end).
#   run      the demo runs twice in one folder: the second run reuses the
#            folder that the first one made.
#   refuses  a ./demo that the demo did not make (a folder with a file in
#            it, a plain file, a link to a folder, a folder whose mark is a
#            link) makes the demo stop with status 1 and stays as it was.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
DEMO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/demo.sh"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/talm-demo-test.XXXXXX")"
trap 'rm -rf -- "$WORK"' EXIT
cd "$WORK"

fail() {
  echo "demo_test: $*" >&2
  exit 1
}

# Runs the demo here and expects it to refuse, leaving everything as it was.
expect_refusal() {
  local before after status=0
  before=$(find . -printf '%p %y %l %s\n' | sort; cat ./*/keep 2>/dev/null || true)
  bash "$DEMO" "$BUILD" >out.txt 2>err.txt || status=$?
  after=$(find . -printf '%p %y %l %s\n' | sort; cat ./*/keep 2>/dev/null || true)
  [ "$status" -eq 1 ] || fail "$1: status $status, expected 1"
  grep -q 'not made by the demo' err.txt || fail "$1: no refusal on standard error"
  rm -f out.txt err.txt
  [ "$before" = "$(echo "$after" | grep -v -e '^./out.txt ' -e '^./err.txt ')" ] ||
    fail "$1: the demo changed what it did not make"
}

case "$2" in
  run)
    bash "$DEMO" "$BUILD" >first.txt || fail "first run failed"
    echo "a file the demo made its folder hold" >demo/extra
    bash "$DEMO" "$BUILD" >second.txt || fail "second run in the same folder failed"
    [ ! -e demo/extra ] || fail "the second run kept the first run's files"
    cmp -s first.txt second.txt || fail "the second run showed other results"
    grep -q 'reported only the new bulletins' second.txt || fail "unexpected output"
    ;;
  refuses)
    mkdir demo
    echo "the user's own file" >demo/keep
    expect_refusal "a folder of the user's"
    echo "Made by TALMERON's sample/demo.sh" >demo/.talmeron-demo.txt
    expect_refusal "a folder with a mark of another name"
    rm -rf demo

    echo "a file" >demo
    expect_refusal "a plain file"
    rm -f demo

    mkdir -p elsewhere
    echo "the user's own file" >elsewhere/keep
    echo "mark" >elsewhere/.talmeron-demo
    ln -s elsewhere demo
    expect_refusal "a link to a folder"
    rm -f demo

    mkdir demo
    echo "the user's own file" >demo/keep
    ln -s ../elsewhere/.talmeron-demo demo/.talmeron-demo
    expect_refusal "a folder whose mark is a link"
    ;;
  *)
    fail "usage: demo_test.sh BUILD_DIR run|refuses"
    ;;
esac

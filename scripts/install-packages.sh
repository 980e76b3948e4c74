#!/bin/sh
# Installs the Debian packages one command of this project needs, named by
# set, and does nothing when they are all there. Runs apt-get through sudo
# when not root. Without root and without a sudo that can be used (none, or
# one that wants a password with no terminal to ask on) it installs nothing:
# it prints the apt-get line to run as root and fails. Every make target and
# script that needs a package calls this with its set; nothing else in the
# project installs anything.
#
# Usage: scripts/install-packages.sh [--print] SET...
#   build     compiler, make, CMake, pkg-config, SDL2, libpng and zlib: the game
#             and the replay tool (make run)
#   test      build, the suite's own tools (GoogleTest, Python with PIL, a
#             virtual X server, a window manager, xdotool and xwininfo, the
#             desktop entry checker), windows and wine (make test)
#   windows   the mingw-w64 cross compiler and CMake (make windows)
#   wine      Wine, which runs the Windows program
#   sanitize  test without windows and wine (the sanitizer run leaves the
#             Windows smoke test out), with GCC's sanitizer runtimes
#   valgrind  valgrind, and Python for the generated play
#   fuzz      build, clang and its libFuzzer runtime
#   bench     build, Google Benchmark and Python for the report
#   soak      Python for the soak driver
#   web       Debian's emscripten (with its clang, binaryen and node), CMake
#             and make: the game for web browsers (make web)
#   web-test  web, build (the replay tool, whose frames the page must
#             match), Chromium, Python with PIL and its websocket client,
#             which drives Chromium (make test-web)
# --print lists each package of the sets as installed or missing and
# installs nothing.
# GRINDLOR_TEST_MISSING_PACKAGE adds one package to the test set's own tools;
# only the installer's check in .ci/run sets it, to a name that does not
# exist, to see what a user without root is told.
set -eu

# The packages of one set, sets within it spelled out.
packages_of() {
  case $1 in
    build) echo g++ make cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev libenet-dev ;;
    # What the test programs and scripts run, beyond the build.
    suite) echo libgtest-dev python3 python3-pil xvfb openbox xdotool x11-utils \
             desktop-file-utils ${GRINDLOR_TEST_MISSING_PACKAGE:-} ;;
    windows) echo cmake make g++-mingw-w64-x86-64-win32 ;;
    wine) echo wine wine64 ;;
    test) packages_of build; packages_of suite; packages_of windows; packages_of wine ;;
    sanitize) packages_of build; packages_of suite; echo libasan8 libubsan1 ;;
    valgrind) echo valgrind python3 ;;
    fuzz) packages_of build; echo clang libclang-rt-14-dev ;;
    bench) packages_of build; echo libbenchmark-dev python3 ;;
    soak) echo python3 ;;
    web) echo emscripten nodejs cmake make ;;
    web-test) packages_of web; packages_of build; echo chromium python3 python3-pil python3-websocket ;;
    *) return 1 ;;
  esac
}

usage() {
  echo "usage: $0 [--print] SET...  (sets: build test windows wine sanitize valgrind fuzz bench soak web web-test)" >&2
  exit 2
}

print=false
if [ "${1:-}" = "--print" ]; then
  print=true
  shift
fi
[ $# -gt 0 ] || usage

wanted=""
for set in "$@"; do
  if ! list=$(packages_of "$set"); then
    echo "$0: unknown package set '$set'" >&2
    usage
  fi
  for p in $list; do
    case " $wanted " in
      *" $p "*) ;;
      *) wanted="$wanted $p" ;;
    esac
  done
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=""
for p in $wanted; do
  if installed "$p"; then
    $print && echo "$p installed"
  else
    $print && echo "$p missing"
    missing="$missing $p"
  fi
done
$print && exit 0
[ -z "$missing" ] && exit 0

# Root, or a sudo that works without asking, or one that may ask for a
# password on this terminal: anything else would stop at "sudo: not found" or
# wait for a password nobody can type.
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  sudo="sudo"
else
  if command -v sudo >/dev/null 2>&1; then
    why="sudo needs a password and there is no terminal to ask on"
  else
    why="there is no sudo"
  fi
  {
    echo "$0: '$*' needs Debian packages that are not installed:$missing"
    echo "Not running as root, and $why, so nothing was installed."
    echo "Run this as root, then run the same command again:"
    echo "  apt-get update && apt-get install -y --no-install-recommends$missing"
  } >&2
  exit 1
fi
echo "Installing for $*:$missing"
# sudo leaves the environment behind: the front end is set on its far side.
# No pseudo-terminal for dpkg: one line a package, no progress bars.
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Use-Pty=0 $missing

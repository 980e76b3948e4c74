#!/bin/sh
# Installs the Debian packages one command of this project needs, named by
# set, and does nothing when they are all there. Runs apt-get through sudo
# when not root. Every make target and script that needs a package calls this
# with its set; nothing else in the project installs anything.
#
# Usage: scripts/install-packages.sh [--print] SET...
#   build     compiler, make, CMake, pkg-config, SDL2 and libpng: the game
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
# --print lists each package of the sets as installed or missing and
# installs nothing.
set -eu

# The packages of one set, sets within it spelled out.
packages_of() {
  case $1 in
    build) echo g++ make cmake pkg-config libsdl2-dev libpng-dev ;;
    # What the test programs and scripts run, beyond the build.
    suite) echo libgtest-dev python3 python3-pil xvfb openbox xdotool x11-utils \
             desktop-file-utils ;;
    windows) echo cmake make g++-mingw-w64-x86-64-win32 ;;
    wine) echo wine wine64 ;;
    test) packages_of build; packages_of suite; packages_of windows; packages_of wine ;;
    sanitize) packages_of build; packages_of suite; echo libasan8 libubsan1 ;;
    valgrind) echo valgrind python3 ;;
    fuzz) packages_of build; echo clang libclang-rt-14-dev ;;
    bench) packages_of build; echo libbenchmark-dev python3 ;;
    soak) echo python3 ;;
    *) return 1 ;;
  esac
}

usage() {
  echo "usage: $0 [--print] SET...  (sets: build test windows wine sanitize valgrind fuzz bench soak)" >&2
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

echo "Installing for $*:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "$0: not root and no sudo: install$missing yourself" >&2
  exit 1
fi
# sudo leaves the environment behind: the front end is set on its far side.
# No pseudo-terminal for dpkg: one line a package, no progress bars.
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Use-Pty=0 $missing

#!/bin/sh
# Installs the Debian packages the game and its tests need, and nothing when
# they are all there. Runs apt-get through sudo when not root.
set -eu

packages="build-essential cmake pkg-config libsdl2-dev libpng-dev libgtest-dev
libgmock-dev libbenchmark-dev xvfb xdotool openbox x11-apps imagemagick sox
desktop-file-utils python3 python3-pil x11-utils clang libclang-rt-14-dev
valgrind"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing

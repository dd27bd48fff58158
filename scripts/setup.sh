#!/usr/bin/env bash
# Installs what a fresh Debian 12 or 13 machine lacks to build, run and test Telvoro.
# Package names are those both releases have; where a release has its own
# version of a tool (clang), the unversioned package takes the release's default.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libssl-dev libre2-dev libx11-dev
  # what a page declares: its head read by libxml2, its JSON by nlohmann-json, its site by libpsl
  libxml2-dev nlohmann-json3-dev libpsl-dev
  libgtest-dev libgmock-dev
  fonts-wqy-zenhei bubblewrap xdg-dbus-proxy
  # the decoders of what video sites serve (H.264, AAC, HEVC, ...): WebKit only recommends them
  gstreamer1.0-libav gstreamer1.0-plugins-bad
  nodejs npm
  # tests and benchmarks
  xvfb openbox xdotool x11-utils imagemagick curl openssl python3 iproute2 hyperfine dbus-daemon
  # what the user hears: a PulseAudio server with a null sink, recorded and measured;
  # test videos made with GStreamer (x264enc is in the ugly set)
  pulseaudio pulseaudio-utils sox gstreamer1.0-tools gstreamer1.0-plugins-ugly
  # the fake desktop portal of the hotkey tests (tests/desktop/fake_portal.py)
  python3-gi gir1.2-glib-2.0
  # the accessibility bus and its reader: what a screen reader reads on the failure pages
  at-spi2-core gir1.2-atspi-2.0
  # the fuzz targets (fuzz/run.sh): clang with libFuzzer
  clang libclang-rt-dev
  # the Debian package (scripts/package.sh) and its checks
  dpkg-dev file lintian desktop-file-utils appstream man-db
)
missing=()
for p in "${packages[@]}"; do
  # npm may come with Node.js from elsewhere; take Debian's only when there is none.
  if [[ $p == npm || $p == nodejs ]] && command -v "${p/nodejs/node}" >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [[ $(id -u) == 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Ruffle, the Flash player of the browser controls, from the npm registry.
if [[ -f package-lock.json ]]; then
  if [[ ! -f node_modules/.package-lock.json ]] || ! cmp -s package-lock.json node_modules/.telvoro-lock; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.telvoro-lock
  fi
fi

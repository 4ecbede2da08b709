#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vellumar need.
# Asks apt only when something is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config clang-format
  libjpeg62-turbo-dev
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libgmock-dev
  libgif-dev
  libspng-dev libwebp-dev libtiff-dev libheif-dev libexif-dev liblcms2-dev zlib1g-dev
  libexiv2-dev exiv2 libimage-exiftool-perl
  imagemagick libjpeg-turbo-progs libheif-examples
  dpkg-dev file lintian desktop-file-utils python3 chromium
  libcli11-dev nlohmann-json3-dev
  nodejs
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg libraw-dev
  libssl-dev libimage-exiftool-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# The browser tests' npm: Debian's own package, unless a nodejs that brings
# its own npm is installed.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

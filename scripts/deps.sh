#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
set -euo pipefail
# mtools and dosfstools: the checks of FAT floppy images.
# clang-14, libfuzzer-14-dev and libclang-rt-14-dev: the fuzz targets (scripts/fuzz.sh).
packages=(build-essential cmake pkg-config clang-format libzip-dev zlib1g-dev libdeflate-dev python3
          libvterm-dev libgtest-dev clang-14 libfuzzer-14-dev libclang-rt-14-dev
          zip unzip p7zip-full clamav-testfiles libunicorn-dev libgoogle-perftools-dev nasm bcc bin86 elks-libc dosbox
          mtools dosfstools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

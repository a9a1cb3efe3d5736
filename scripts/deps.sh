#!/usr/bin/env bash
# Installs what the build and the tests need, only where it is missing.
# Usage: scripts/deps.sh [base] [media] [windows] [package] [gst]   (no argument: all five)
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(base media windows package gst)

want=()
for g in "${groups[@]}"; do
  case "$g" in
    base)    want+=(cmake g++ clang-14 libclang-rt-14-dev libgtest-dev libbenchmark-dev make) ;;
    media)   want+=(ffmpeg libyuv-dev libswscale-dev python3-numpy python3-pil) ;;
    # CPack's Debian packages with computed dependencies (dpkg-shlibdeps, file), pkg-config for the
    # consumer of the installed library, groff to check the manual page.
    package) want+=(dpkg-dev file pkgconf groff-base) ;;
    windows) want+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 wine32:i386 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386) ;;
    gst)     want+=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base) ;;
    *) echo "deps.sh: unknown group '$g'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps.sh: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for p in "${missing[@]}"; do
  if [[ "$p" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

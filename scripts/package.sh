#!/usr/bin/env bash
# Builds the release files into dist/:
#   zorconv_<version>_<arch>.deb       CPack's Debian package of the Linux build tree (build/)
#   ZorConv-<version>-windows.zip      both Windows builds of the module (build-win64/, build-win32/)
#                                      with install.cmd, uninstall.cmd and README.txt
# Each build tree is configured and brought up to date first, so after scripts/test.sh this only
# packs. Usage: scripts/package.sh [deb] [zip]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZORCONV_JOBS:-$(nproc)}

what=("$@")
[ ${#what[@]} -gt 0 ] || what=(deb zip)
for w in "${what[@]}"; do
  case "$w" in deb|zip) ;; *) echo "package.sh: unknown release file '$w' (deb or zip)" >&2; exit 2 ;; esac
done

version=$(sed -nE 's/^project\(ZorConv VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no project version in CMakeLists.txt" >&2; exit 1; }
mkdir -p dist

# Runs a command with its output kept back, shown only when it fails.
quiet() {
  local what=$1 log; shift
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "package.sh: $what failed" >&2
    exit 1
  fi
  rm -f "$log"
}

for w in "${what[@]}"; do
  case "$w" in
  deb)
    scripts/deps.sh base package
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    quiet "build/" cmake --build build -j"$jobs"
    deb=zorconv_${version}_$(dpkg --print-architecture).deb
    rm -f "build/$deb" "dist/$deb"
    (cd build && quiet "cpack" cpack -G DEB)
    # CPack's postinst and postrm only call ldconfig, which the package's trigger does already; a
    # package without a postrm leaves no entry in dpkg's database after apt-get remove.
    fix=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-deb.XXXXXX")
    dpkg-deb -R "build/$deb" "$fix/pkg"
    for script in postinst postrm; do
      f=$fix/pkg/DEBIAN/$script
      [ -e "$f" ] || continue
      if grep -vqE '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|)$' "$f"; then
        echo "package.sh: CPack's $script does more than call ldconfig:" >&2
        cat "$f" >&2
        rm -rf "$fix"
        exit 1
      fi
      rm "$f"
    done
    dpkg-deb --root-owner-group -b "$fix/pkg" "dist/$deb" >/dev/null
    rm -rf "$fix" "build/$deb"
    echo "dist/$deb"
    ;;
  zip)
    scripts/deps.sh windows
    declare -A triple=([win64]=x86_64-w64-mingw32 [win32]=i686-w64-mingw32) folder=([win64]=x64 [win32]=x86)
    stage=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-zip.XXXXXX")
    trap 'rm -rf "$stage"' EXIT
    for a in win64 win32; do
      cmake -S . -B "build-$a" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/${triple[$a]}.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      quiet "build-$a/" cmake --build "build-$a" -j"$jobs" --target ZorConvFilter
      mkdir -p "$stage/${folder[$a]}"
      # The release DLL without the debug information, which stays in the build tree.
      "${triple[$a]}-strip" --strip-debug -o "$stage/${folder[$a]}/ZorConvFilter.ax" "build-$a/ZorConvFilter.ax"
    done
    # Windows text files: CRLF line ends, which cmd.exe needs to find its labels reliably.
    for f in install.cmd uninstall.cmd README.txt; do
      sed -e "s/@VERSION@/$version/g" -e 's/\r*$/\r/' "packaging/windows/$f" >"$stage/$f"
    done
    zip=ZorConv-${version}-windows.zip
    rm -f "dist/$zip"
    (cd "$stage" && cmake -E tar cf "$root/dist/$zip" --format=zip x64 x86 install.cmd uninstall.cmd README.txt)
    rm -rf "$stage"
    trap - EXIT
    echo "dist/$zip"
    ;;
  esac
done

#!/usr/bin/env bash
# Builds the release files into dist/:
#   zorconv_<version>_amd64.deb        CPack's Debian package of the Linux build tree (build/)
# The build tree is configured and brought up to date first, so after scripts/test.sh this only
# packs. Usage: scripts/package.sh [deb]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZORCONV_JOBS:-$(nproc)}

what=("$@")
[ ${#what[@]} -gt 0 ] || what=(deb)
for w in "${what[@]}"; do
  case "$w" in deb) ;; *) echo "package.sh: unknown release file '$w' (deb)" >&2; exit 2 ;; esac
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
    deb=zorconv_${version}_amd64.deb
    rm -f "build/$deb" "dist/$deb"
    (cd build && quiet "cpack" cpack -G DEB)
    mv "build/$deb" dist/
    echo "dist/$deb"
    ;;
  esac
done

#!/usr/bin/env bash
# The installed forms of ZorConv, made from the trees the earlier stages of scripts/test.sh built:
#   tree  `cmake --install build` into a temporary prefix, which is then moved elsewhere: the
#         consumer program (tests/install/consumer) built against it with find_package (shared and
#         static) and with pkg-config (shared and --static), zorconv converting through its
#         module from there, and zorconvert found there by gst-inspect-1.0 and gst-launch-1.0
#   deb   the Debian package of scripts/package.sh: control data, the same files as the install
#         tree (the GStreamer plugin in GStreamer's own folder), then unpacked into a temporary
#         root and run from there
#   zip   the Windows archive of scripts/package.sh under Wine: install.cmd and uninstall.cmd from a
#         64-bit and from a 32-bit prompt, both registry views and Program Files checked after each,
#         and an install whose registration fails
# Usage: scripts/install-test.sh [tree] [deb] [zip]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZORCONV_JOBS:-$(nproc)}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(tree deb zip)
for p in "${parts[@]}"; do
  case "$p" in tree|deb|zip) ;; *) echo "install-test.sh: unknown part '$p' (tree, deb or zip)" >&2; exit 2 ;; esac
done
want() { [[ " ${parts[*]} " == *" $1 "* ]]; }

scripts/deps.sh base package gst
fail() { echo "install-test.sh: FAILED: $*" >&2; exit 1; }
. scripts/lib/wine.sh
step() { printf -- '--- %s\n' "$*"; }

version=$(sed -nE 's/^project\(ZorConv VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-install.XXXXXX")
wine_prefix=""
cleanup() {
  [ -z "$wine_prefix" ] || WINEPREFIX=$wine_prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- Linux: the build tree and what an installed zorconv must do ---------------------------------
if want tree || want deb; then
  step "build/ up to date"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "building build/"; }
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build/CMakeCache.txt)

  # A small YUY2 clip (even and odd bytes, every chroma) and what the core makes of it.
  clip=$tmp/clip.yuy2
  LC_ALL=C awk 'BEGIN { for (i = 0; i < 2 * 18 * 6 * 2; ++i) printf "%c", (i * 37 + int(i / 7)) % 256 }' >"$clip"
  build/zorconv convert -q "$clip" "$tmp/want.rgb24" --from yuy2 --size 18x6 --to rgb24 --out-order bu --engine core
  build/zorconv formats >"$tmp/want.formats"
  build/zorconv convert -q "$clip" "$tmp/want.rgb32" --from yuy2 --size 18x6 --to rgb32 --engine core
fi

# Files every installed tree holds, relative to its prefix: the public headers are the source
# tree's (and the generated version.h).
expected_files() {
  printf '%s\n' bin/zorconv "$libdir/zorconv/ZorConvFilter.ax" "$libdir/zorconv/libzorconv_platform.so" \
    "$libdir/libzorconv.so" "$libdir/libzorconv.so.1" "$libdir/libzorconv.so.$version" "$libdir/libzorconv.a" \
    "$libdir/cmake/ZorConv/ZorConvConfig.cmake" "$libdir/cmake/ZorConv/ZorConvConfigVersion.cmake" \
    "$libdir/cmake/ZorConv/ZorConvTargets.cmake" "$libdir/pkgconfig/zorconv.pc" \
    share/man/man1/zorconv.1.gz share/doc/zorconv/README.md include/zorconv/version.h \
    "$libdir/gstreamer-1.0/libgstzorconv.so"
  for h in core/include/zorconv/*.h; do echo "include/zorconv/${h##*/}"; done
}

# zorconv of an installed tree under $1 (its prefix): the module it loads is the tree's own, and it
# converts through it in a graph to the core's bytes.
check_zorconv() {
  local prefix=$1 what=$2 out
  out=$("$prefix/bin/zorconv" version) || fail "$what: zorconv version"
  echo "$out" | sed 's/^/    /'
  [ "$(echo "$out" | head -1)" = "zorconv $version" ] || fail "$what: zorconv version does not say $version"
  echo "$out" | grep -qxF "module:    $(realpath "$prefix/$libdir/zorconv/ZorConvFilter.ax")" ||
    fail "$what: zorconv does not load the module of its own tree"
  "$prefix/bin/zorconv" formats | cmp -s - "$tmp/want.formats" || fail "$what: zorconv formats differs from the build tree's"
  out=$("$prefix/bin/zorconv" convert "$clip" "$tmp/got.rgb24" --from yuy2 --size 18x6 --to rgb24 --out-order bu 2>&1) ||
    fail "$what: zorconv convert: $out"
  echo "    $out"
  [[ "$out" == *"(graph engine)"* ]] || fail "$what: zorconv did not convert through the module"
  cmp -s "$tmp/got.rgb24" "$tmp/want.rgb24" || fail "$what: the module's frames differ from the core's"
}

# The GStreamer plugin folder of the Debian package, under /usr: the system's GStreamer's own.
deb_gstdir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
deb_gstdir=${deb_gstdir#/usr/}
# The files of an install tree as the Debian package holds them.
as_deb() { sed "s|^$libdir/gstreamer-1.0/|$deb_gstdir/|" | sort; }

# gst-inspect-1.0 and gst-launch-1.0 find zorconvert in the plugin folder $1, and it converts the
# clip to the core's bytes (full-range BT.601, the filter's standard; BGRx, whose rows GStreamer
# does not pad).
check_gst() {
  local dir=$1 what=$2
  local gst=(env -u GST_PLUGIN_PATH_1_0 GST_PLUGIN_PATH="$dir" GST_REGISTRY="$tmp/gst-registry-${what// /-}.bin")
  # Into a file: grep -q would end the pipe early, and gst-inspect-1.0's SIGPIPE fail the pipeline.
  "${gst[@]}" gst-inspect-1.0 zorconvert >"$tmp/gst-inspect.txt" 2>&1 || true
  grep -qF "Filename                 $(realpath "$dir/libgstzorconv.so")" "$tmp/gst-inspect.txt" ||
    fail "$what: gst-inspect-1.0 does not find zorconvert in $dir"
  "${gst[@]}" gst-launch-1.0 -q filesrc location="$clip" ! rawvideoparse format=yuy2 width=18 height=6 \
    colorimetry=1:4:0:0 ! zorconvert ! video/x-raw,format=BGRx ! filesink location="$tmp/gst.rgb32" ||
    fail "$what: the gst-launch-1.0 pipeline through zorconvert failed"
  cmp -s "$tmp/gst.rgb32" "$tmp/want.rgb32" || fail "$what: zorconvert's frames differ from the core's"
  echo "    zorconvert from $dir"
}

# The consumer program built with the flags of the zorconv.pc under prefix $1, once with the shared
# library and once linked statically; the tree may have moved, so pkg-config takes the prefix from
# where it finds the file.
pkg_consumer() {
  local prefix=$1 what=$2 src=tests/install/consumer/consumer.cpp
  local pc=(env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --define-prefix)
  [ "$("${pc[@]}" --modversion zorconv)" = "$version" ] || fail "$what: pkg-config --modversion zorconv is not $version"
  # shellcheck disable=SC2046 # the flags are separate words
  c++ -Wall -Wextra -Werror "$src" -o "$tmp/pc-shared" $("${pc[@]}" --cflags --libs zorconv) \
    -Wl,-rpath,"$("${pc[@]}" --variable=libdir zorconv)" || fail "$what: the pkg-config consumer does not build"
  # shellcheck disable=SC2046
  c++ -static -Wall -Wextra -Werror "$src" -o "$tmp/pc-static" $("${pc[@]}" --static --cflags --libs zorconv) ||
    fail "$what: the pkg-config --static consumer does not build"
  "$tmp/pc-shared" | sed 's/^/    shared: /'
  "$tmp/pc-static" | sed 's/^/    static: /'
  readelf -d "$tmp/pc-shared" | grep -q 'NEEDED.*\[libzorconv\.so\.1\]' || fail "$what: pkg-config --libs does not link libzorconv.so.1"
  ! readelf -d "$tmp/pc-static" | grep -q NEEDED || fail "$what: the --static consumer needs shared libraries"
}

if want tree; then
  step "cmake --install build, then the tree moved"
  cmake --install build --prefix "$tmp/prefix" >/dev/null
  mv "$tmp/prefix" "$tmp/moved"
  tree=$tmp/moved
  (cd "$tree" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$tmp/tree.files"
  missing=$(expected_files | sort | comm -23 - "$tmp/tree.files")
  [ -z "$missing" ] || fail "not installed: $missing"
  # Relocatable: no installed file names the prefix it was installed into, but zorconv.pc, whose
  # prefix pkg-config --define-prefix replaces.
  named=$(grep -rlF "$tmp/prefix" "$tree" | grep -vxF "$tree/$libdir/pkgconfig/zorconv.pc" || true)
  [ -z "$named" ] || fail "installed files name the install prefix: $named"
  echo "    $(wc -l <"$tmp/tree.files") files, none but zorconv.pc naming the install prefix"

  step "zorconv from the moved tree"
  check_zorconv "$tree" "moved tree"
  check_gst "$tree/$libdir/gstreamer-1.0" "moved tree"

  step "consumer: find_package(ZorConv 1.0), shared and static"
  cmake -S tests/install/consumer -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tree" >"$tmp/consumer.log" 2>&1 &&
    cmake --build "$tmp/consumer" -j"$jobs" >>"$tmp/consumer.log" 2>&1 || { cat "$tmp/consumer.log" >&2; fail "the CMake consumer does not build"; }
  "$tmp/consumer/consumer" | sed 's/^/    shared: /'
  "$tmp/consumer/consumer_static" | sed 's/^/    static: /'
  readelf -d "$tmp/consumer/consumer" | grep -q 'NEEDED.*\[libzorconv\.so\.1\]' || fail "ZorConv::core does not link libzorconv.so.1"
  ! readelf -d "$tmp/consumer/consumer_static" | grep -q 'NEEDED.*libzorconv' || fail "ZorConv::core_static links the shared library"

  step "consumer: pkg-config --define-prefix zorconv, shared and --static"
  pkg_consumer "$tree" "moved tree"
fi
# --- The Debian package ---------------------------------------------------------------------------
if want deb; then
  step "scripts/package.sh deb"
  scripts/package.sh deb >/dev/null
  arch=$(dpkg --print-architecture)
  deb=dist/zorconv_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $deb"
  for field in "Package: zorconv" "Version: $version" "Architecture: $arch"; do
    dpkg-deb -f "$deb" "${field%%:*}" | grep -qxF "${field#*: }" || fail "$deb: control field is not '$field'"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "    Depends: $depends"
  [[ "$depends" == *"libc6 (>="* && "$depends" == *"libstdc++6"* ]] || fail "$deb: dependencies not computed: '$depends'"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qxF "libzorconv 1 zorconv (>= $version)" ||
    fail "$deb: no shlibs entry for libzorconv.so.1"
  # ldconfig through the trigger, and no maintainer script: apt-get remove then leaves nothing.
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  [ "$control" = "control md5sums shlibs triggers " ] || fail "$deb: control members are $control"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -qxF "activate-noawait ldconfig" || fail "$deb: no ldconfig trigger"

  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/ -> .*/, ""); print $NF }' | sed 's|^\./usr/||' | sort >"$tmp/deb.files"
  if want tree; then
    as_deb <"$tmp/tree.files" | diff -u - "$tmp/deb.files" >&2 || fail "$deb does not hold the files cmake --install installs"
  else
    missing=$(expected_files | as_deb | comm -23 - "$tmp/deb.files")
    [ -z "$missing" ] || fail "$deb lacks: $missing"
  fi
  echo "    $(wc -l <"$tmp/deb.files") files under /usr, as cmake --install puts them (the GStreamer plugin in $deb_gstdir)"

  step "the package unpacked into a temporary root"
  dpkg-deb -x "$deb" "$tmp/root"
  grep -qx 'prefix=/usr' "$tmp/root/usr/$libdir/pkgconfig/zorconv.pc" || fail "$deb: zorconv.pc does not say prefix=/usr"
  check_zorconv "$tmp/root/usr" "unpacked package"
  check_gst "$tmp/root/usr/$deb_gstdir" "unpacked package"
  step "consumer: pkg-config against the unpacked package (its stripped libraries)"
  pkg_consumer "$tmp/root/usr" "unpacked package"
fi

# --- The Windows archive under Wine ---------------------------------------------------------------
if want zip; then
  scripts/deps.sh windows
  step "scripts/package.sh zip"
  scripts/package.sh zip >/dev/null
  zip=dist/ZorConv-${version}-windows.zip
  [ -f "$zip" ] || fail "no $zip"
  entries=$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
  [ "$entries" = "README.txt install.cmd uninstall.cmd x64/ZorConvFilter.ax x86/ZorConvFilter.ax " ] ||
    fail "$zip holds: $entries"
  unpacked=$tmp/zip
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$root/$zip")
  x86_64-w64-mingw32-objdump -f "$unpacked/x64/ZorConvFilter.ax" | grep -q 'file format pei-x86-64' || fail "x64/ is not a 64-bit DLL"
  i686-w64-mingw32-objdump -f "$unpacked/x86/ZorConvFilter.ax" | grep -q 'file format pei-i386' || fail "x86/ is not a 32-bit DLL"
  echo "    $entries"

  step "a fresh Wine prefix"
  wine_prefix=$tmp/wine
  fresh_wine_prefix "$wine_prefix"
  # 64-bit tools through wine64, 32-bit ones through wine (see scripts/lib/wine.sh).
  cmd64() { "$wine64" 'C:\windows\system32\cmd.exe' /c "$@"; }
  cmd32() { wine 'C:\windows\syswow64\cmd.exe' /c "$@"; }
  reg_view() { # reg_view 64|32 KEY: "key|name|data" for every value under KEY, nothing when absent
    local out
    if [ "$1" = 64 ]; then out=$("$wine64" 'C:\windows\system32\reg.exe' query "$2" /s 2>/dev/null) || return 0
    else out=$(wine 'C:\windows\syswow64\reg.exe' query "$2" /s 2>/dev/null) || return 0; fi
    echo "$out" | tr -d '\r' | awk '/^HKEY_/ { key = $0; next }
      /^    / { if (match($0, /    REG_[A-Z_]+    /)) print key "|" substr($0, 5, RSTART - 5) "|" substr($0, RSTART + RLENGTH) }'
  }
  clsid='{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}'
  class_key="HKEY_CLASSES_ROOT\\CLSID\\$clsid"
  mapper_key="HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\$clsid"
  declare -A copy=([64]="Program Files/ZorConv" [32]="Program Files (x86)/ZorConv") folder=([64]=x64 [32]=x86)

  # check_view 64|32 present|absent: the three values under the class key and the filter mapper's
  # entry in that registry view, and the copy in Program Files; or none of them.
  check_view() {
    local v=$1 state=$2 values mapper file
    file="$WINEPREFIX/drive_c/${copy[$v]}/ZorConvFilter.ax"
    values=$(reg_view "$v" "$class_key")
    mapper=$(reg_view "$v" "$mapper_key")
    if [ "$state" = absent ]; then
      [ -z "$values" ] || fail "$v-bit view: the class key is still there: $values"
      [ -z "$mapper" ] || fail "$v-bit view: the filter mapper entry is still there"
      [ ! -e "$WINEPREFIX/drive_c/${copy[$v]}" ] || fail "C:\\${copy[$v]} is still there"
      return
    fi
    local path="C:\\${copy[$v]//\//\\}\\ZorConvFilter.ax"
    local want="$class_key|(Default)|Zorvel Conversion Filter
$class_key\\InprocServer32|(Default)|${path,,}
$class_key\\InprocServer32|ThreadingModel|Both"
    local got; got=$(echo "$values" | awk -F'|' -v OFS='|' '$1 ~ /InprocServer32$/ && $2 == "(Default)" { $3 = tolower($3) } 1')
    [ "$got" = "$want" ] || fail "$v-bit view: the class key holds
$values
instead of
$want"
    echo "$mapper" | grep -qF "|FriendlyName|Zorvel Conversion Filter" || fail "$v-bit view: no filter mapper entry"
    cmp -s "$file" "$unpacked/${folder[$v]}/ZorConvFilter.ax" || fail "C:\\${copy[$v]} does not hold the archive's ${folder[$v]} DLL"
  }
  check_both() { check_view 64 "$1"; check_view 32 "$1"; echo "    both registry views and Program Files: $1"; }

  # run_cmd PROMPT SCRIPT [DIR]: the script from that prompt; output shown, exit code returned.
  run_cmd() {
    local prompt=$1 script=$2 dir=${3:-$unpacked} rc=0
    "$prompt" "$(winepath -w "$dir/$script" | tr -d '\r')" >"$tmp/cmd.out" 2>"$tmp/cmd.err" || rc=$?
    tr -d '\r' <"$tmp/cmd.out" | sed "s/^/    $script: /"
    tr -d '\r' <"$tmp/cmd.err" | grep -v '^ALSA lib' | sed "s/^/    $script (stderr): /"
    return $rc
  }

  check_both absent
  step "install.cmd from a 64-bit prompt, uninstall.cmd from a 32-bit one"
  run_cmd cmd64 install.cmd || fail "install.cmd from the 64-bit prompt"
  check_both present
  run_cmd cmd32 uninstall.cmd || fail "uninstall.cmd from the 32-bit prompt"
  check_both absent

  step "install.cmd from a 32-bit prompt (64-bit regsvr32 through Sysnative), uninstall.cmd from a 64-bit one"
  run_cmd cmd32 install.cmd || fail "install.cmd from the 32-bit prompt"
  check_both present
  run_cmd cmd64 uninstall.cmd || fail "uninstall.cmd from the 64-bit prompt"
  check_both absent

  step "install.cmd whose 32-bit registration fails"
  bad=$tmp/bad
  cp -r "$unpacked" "$bad"
  echo "not a DLL" >"$bad/x86/ZorConvFilter.ax"
  if run_cmd cmd64 install.cmd "$bad"; then fail "install.cmd succeeded with a broken x86 DLL"; fi
  grep -q 'could not register' "$tmp/cmd.err" || fail "install.cmd gave no message for the failed registration"
  check_view 64 present
  check_view 32 absent
  echo "    the 64-bit filter stays registered, no trace of the 32-bit one"
  run_cmd cmd64 uninstall.cmd "$bad" || fail "uninstall.cmd after the failed install"
  check_both absent
fi

echo "install-test.sh: all installed forms passed"

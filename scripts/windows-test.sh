#!/usr/bin/env bash
# Cross-builds the filter module for 64-bit and 32-bit Windows and proves both builds under Wine:
# the file's exports and imports, its version resource, the cross-built unit tests, self-registration
# with COM and the platform's filter mapper, and whole graphs of the platform's own filters (file
# source, AVI splitter, sample grabber, null renderer) that can only connect through the module,
# every grabbed frame compared byte for byte with what the core computes on Linux; seeking through
# the module to the middle of a clip, the module unloading once its graphs are released, and a soak
# of 100 run/pause/stop cycles and 50 seeks in such a graph whose memory and handle counts must not
# grow.
#
# Runs in a fresh temporary Wine prefix (64-bit, with 32-bit support) and fails, saying why, when
# Wine cannot start here. Usage: scripts/windows-test.sh [win64] [win32]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZORCONV_JOBS:-$(nproc)}

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(win64 win32)
for a in "${arches[@]}"; do
  case "$a" in win64|win32) ;; *) echo "windows-test.sh: unknown build '$a' (win64 or win32)" >&2; exit 2 ;; esac
done

bash scripts/deps.sh windows media

fail() { echo "windows-test.sh: FAILED: $*" >&2; exit 1; }
. scripts/lib/wine.sh
step() { printf -- '--- %s\n' "$*"; }

clsid='{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}'

# --- Builds -------------------------------------------------------------------------------------
declare -A triple=([win64]=x86_64-w64-mingw32 [win32]=i686-w64-mingw32)
win_targets=(ZorConvFilter win_module_test win_registration_test win_graph_test win_soak_test win_unit_tests)

for a in "${arches[@]}"; do
  step "build-$a (${triple[$a]})"
  cmake -S . -B "build-$a" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/${triple[$a]}.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "build-$a" -j"$jobs" --target "${win_targets[@]}"
done
# The expected frames come from the Linux build of the same core.
step "build-wintools (Linux, expected frames)"
cmake -S . -B build-wintools -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-wintools -j"$jobs" --target zorconv_expected_frames
expected_tool=$root/build-wintools/tests/windows/zorconv_expected_frames

# --- Wine prefix ----------------------------------------------------------------------------------
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-wine.XXXXXX")
cleanup() {
  WINEPREFIX="$tmp/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

step "fresh Wine prefix $tmp/prefix"
fresh_wine_prefix "$tmp/prefix"

# Windows path of a file on the Linux side (drive Z: is the root).
winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# Runs a command (wine and a Windows program); its output goes to a log shown only when it fails.
run_win() {
  local what=$1; shift
  local log="$tmp/log.$(echo "$what" | tr -c 'A-Za-z0-9' _)"
  if ! timeout 300 "$@" >"$log" 2>&1; then
    tr -d '\r' <"$log" | grep -v '^ALSA lib' | tail -60 >&2
    fail "$what"
  fi
}

# System tools of the bitness under test (the 64-bit ones through wine64, see scripts/lib/wine.sh).
declare -A loader=([win64]=$wine64 [win32]=wine)
declare -A sysdir=([win64]='C:\windows\system32' [win32]='C:\windows\syswow64')

# --- Test media -----------------------------------------------------------------------------------
# Uncompressed YUY2 clips; 322 pixels make RGB24 rows of 966 bytes, padded to 968. The noise makes
# every frame differ and reach the far ends of the colour range. One RGB24 and one RGB32 clip, named
# clip-<layout>-<size>, feed the module RGB input.
media=$tmp/media
mkdir -p "$media"
clips=()
for size in 320x240 322x180; do
  avi=$media/clip-$size.avi
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=25,noise=alls=40:allf=t" -frames:v 8 \
    -c:v rawvideo -pix_fmt yuyv422 "$avi" || fail "ffmpeg could not write $avi"
  # The same frames as plain YUY2, the input of the expected frames.
  ffmpeg -v error -nostdin -y -i "$avi" -f rawvideo -pix_fmt yuyv422 "$media/clip-$size.yuy2" ||
    fail "ffmpeg could not read $avi back"
  clips+=("$(winpath "$avi")")
done
for layout in rgb24:bgr24 rgb32:bgra; do
  avi=$media/clip-${layout%%:*}-320x240.avi
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25,noise=alls=40:allf=t" -frames:v 4 \
    -c:v rawvideo -pix_fmt "${layout#*:}" "$avi" || fail "ffmpeg could not write $avi"
  clips+=("$(winpath "$avi")")
done

# The soak's clip: 2,000 frames at 640x480 (1.2 GB), plain bars so that writing it stays quick.
soak_frames=2000
soak_clip=$media/soak-640x480.avi
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=640x480:rate=25" -frames:v $soak_frames \
  -c:v rawvideo -pix_fmt yuyv422 "$soak_clip" || fail "ffmpeg could not write $soak_clip"
# Seeks while paused reach the splitter through the module's output pin.
soak_seeks=50

# Compares every frame a graph wrote with the core's output for the same source frames: for a YUY2
# clip the frames ffmpeg reads back from it, for an RGB clip the splitter's own frames as the grabber
# of the same layout saw them, passed through without the module.
compare_frames() {
  local out=$1 n=0
  for layout in "$out"/*.layout; do
    [ -e "$layout" ] || fail "the graph program wrote no frames to $out"
    local stem=${layout%.layout} clip; clip=$(basename "$stem"); clip=${clip%.*}
    local source_type source=$media/$clip.yuy2
    source_type=$(awk '{print $6}' "$layout")
    case "$source_type" in
      rgb24|rgb32) source=$out/$clip.$source_type.raw ;;
    esac
    [ -f "$source" ] || fail "no source frames $source for $stem"
    "$expected_tool" "$source" "$layout" "$stem.expected" || fail "expected frames for $stem"
    if ! cmp -s "$stem.expected" "$stem.raw"; then
      read -r type width height order frames <"$layout"
      local first; first=$(cmp "$stem.expected" "$stem.raw" 2>&1 | head -1 | grep -o 'byte [0-9]*' | grep -o '[0-9]*' || true)
      local row_bytes
      case "$type" in rgb32|argb32) row_bytes=$((width * 4)) ;; rgb24) row_bytes=$((width * 3)) ;; *) row_bytes=$((width * 2)) ;; esac
      if [ -n "$first" ]; then
        local off=$((first - 1)) frame_bytes=$((row_bytes * height))
        fail "$(basename "$stem"): frame $((off / frame_bytes)), row $((off % frame_bytes / row_bytes)), byte $((off % row_bytes)) differs from the core's output ($type $width x $height $order)"
      fi
      fail "$(basename "$stem"): the frames differ in length from the core's output"
    fi
    echo "    $(basename "$stem"): $(head -c 200 "$layout" | tr -d '\n') frames byte-equal"
    n=$((n + 1))
  done
  echo "    $n frame files compared"
}

# Checks what reg query shows for the class id: all three values (present) or no key (absent).
check_reg_query() {
  local a=$1 want=$2 module_win=$3
  local out rc=0
  out=$("${loader[$a]}" "${sysdir[$a]}\\reg.exe" query "HKCR\\CLSID\\$clsid" /s 2>/dev/null | tr -d '\r') || rc=$?
  if [ "$want" = absent ]; then
    [ $rc -ne 0 ] || { echo "$out" >&2; fail "$a: reg query still finds HKCR\\CLSID\\$clsid"; }
    echo "    reg query: no key HKCR\\CLSID\\$clsid"
    return
  fi
  [ $rc -eq 0 ] || fail "$a: reg query finds no key HKCR\\CLSID\\$clsid"
  echo "$out" | sed 's/^/    /'
  # Key lines start in column 0, value lines are indented: "    name    REG_SZ    data".
  local key="" seen=0
  while IFS= read -r line; do
    case "$line" in
      HKEY_*) key=$line ;;
      *REG_SZ*)
        local name data
        name=$(echo "$line" | sed -E 's/^ +(.*) {4}REG_SZ {4}.*$/\1/')
        data=$(echo "$line" | sed -E 's/^ +.* {4}REG_SZ {4}(.*)$/\1/')
        case "$key|$name" in
          *"\\$clsid|(Default)")
            [ "$data" = "Zorvel Conversion Filter" ] || fail "$a: the class key's default value is '$data'"
            seen=$((seen + 1)) ;;
          *"\\$clsid\\InprocServer32|(Default)")
            [ "${data,,}" = "${module_win,,}" ] || fail "$a: InprocServer32 is '$data', want '$module_win'"
            seen=$((seen + 1)) ;;
          *"\\$clsid\\InprocServer32|ThreadingModel")
            [ "$data" = Both ] || fail "$a: ThreadingModel is '$data'"
            seen=$((seen + 1)) ;;
        esac ;;
    esac
  done <<<"$out"
  [ $seen -eq 3 ] || fail "$a: reg query shows $seen of the three values"
}

# Checks the module file itself: the five exports at ordinals 1 to 5 and imports of system DLLs only.
check_pe_file() {
  local a=$1 file=$2
  local dump; dump=$("${triple[$a]}-objdump" -p "$file") || fail "$a: objdump cannot read $file"
  local base; base=$(echo "$dump" | sed -nE 's/^Export Address Table -- Ordinal Base ([0-9]+).*/\1/p')
  [ -n "$base" ] || fail "$a: $file has no export table"
  local exports; exports=$(echo "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^\s*\[ *([0-9]+)\] (.*)$/\1 \2/p' | while read -r idx name; do echo "$((idx + base)) $name"; done | sort -n)
  local want=$'1 DllCanUnloadNow\n2 DllGetClassObject\n3 DllMain\n4 DllRegisterServer\n5 DllUnregisterServer'
  if [ "$exports" != "$want" ]; then
    echo "$exports" >&2
    fail "$a: the exports of $file are not exactly the five entry points at ordinals 1-5"
  fi
  echo "    exports: $(echo "$exports" | tr '\n' ' ')"
  local imports; imports=$(echo "$dump" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
  local dll
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll|advapi32.dll|ole32.dll|oleaut32.dll|user32.dll|msvcrt.dll|version.dll|gdi32.dll|shlwapi.dll|ucrtbase.dll|api-ms-win-*.dll) ;;
      *) fail "$a: $file imports $dll: the C and C++ runtimes must be linked in statically" ;;
    esac
  done
  echo "    imports: $(echo "$imports" | tr '\n' ' ')"
}

# --- Per build ------------------------------------------------------------------------------------
for a in "${arches[@]}"; do
  bin=$root/build-$a
  module=$bin/ZorConvFilter.ax
  module_win=$(winpath "$module")
  progs=$bin/tests/windows
  printf '\n=== %s: %s ===\n' "$a" "$module"
  [ -f "$module" ] || fail "$a: $module was not built"

  step "$a: the module file"
  check_pe_file "$a" "$module"
  for exe in "$progs"/win_*.exe; do
    if "${triple[$a]}-objdump" -p "$exe" | grep -qiE 'DLL Name: lib(stdc\+\+|gcc|winpthread)'; then
      fail "$a: $exe imports a runtime DLL"
    fi
  done

  step "$a: exports, factory and version resource through the loader"
  run_win "$a: win_module_test" wine "$progs/win_module_test.exe" "$module_win"

  step "$a: cross-built unit tests"
  n=0
  while IFS=$'\t' read -r t env; do
    [ -n "$t" ] || continue
    # shellcheck disable=SC2086 # the environment entries are NAME=VALUE words
    run_win "$a: $(basename "$t")" env $env wine "$t"
    echo "    $(basename "$t") passed${env:+ ($env)}"
    n=$((n + 1))
  done <"$progs/unit_tests.txt"
  [ $n -gt 0 ] || fail "$a: no cross-built unit test to run"

  step "$a: before registration the platform cannot join YUY2 to RGB32, ARGB32 or RGB24"
  before=$tmp/$a.before; mkdir -p "$before"
  run_win "$a: graph before registration" wine "$progs/win_graph_test.exe" unregistered "$(winpath "$before")" "${clips[@]}"
  compare_frames "$before"
  check_reg_query "$a" absent "$module_win"

  step "$a: regsvr32"
  run_win "$a: regsvr32 $module_win" "${loader[$a]}" "${sysdir[$a]}\\regsvr32.exe" /s "$module_win"
  check_reg_query "$a" present "$module_win"
  run_win "$a: registration read back" wine "$progs/win_registration_test.exe" registered "$module_win"

  step "$a: graphs through the module"
  with=$tmp/$a.with; mkdir -p "$with"
  run_win "$a: graph with the module" wine "$progs/win_graph_test.exe" registered "$(winpath "$with")" "${clips[@]}"
  compare_frames "$with"

  step "$a: soak: $soak_frames frames at 640x480, 100 run/pause/stop cycles, $soak_seeks seeks"
  run_win "$a: soak" wine "$progs/win_soak_test.exe" "$(winpath "$soak_clip")" $soak_frames $soak_seeks
  tr -d '\r' <"$tmp/log.$(echo "$a: soak" | tr -c 'A-Za-z0-9' _)" | sed -n 's/^soak: /    /p'

  step "$a: regsvr32 /u"
  run_win "$a: regsvr32 /u $module_win" "${loader[$a]}" "${sysdir[$a]}\\regsvr32.exe" /s /u "$module_win"
  check_reg_query "$a" absent "$module_win"
  run_win "$a: unregistration read back" wine "$progs/win_registration_test.exe" unregistered
  after=$tmp/$a.after; mkdir -p "$after"
  run_win "$a: graph after unregistration" wine "$progs/win_graph_test.exe" unregistered "$(winpath "$after")" "${clips[@]}"
  compare_frames "$after"
done

echo
echo "windows-test.sh: ${arches[*]}: all checks passed"

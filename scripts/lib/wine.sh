# Sourced by the scripts that run Windows programs under Wine (windows-test.sh, install-test.sh);
# they define fail, which ends the script with its message.

# fresh_wine_prefix DIR: a new 64-bit Wine prefix with 32-bit support in DIR, made the current one
# with the environment its programs run in, and wine64 set to the 64-bit loader. Fails, saying why,
# when Wine cannot start here. Its logs go beside DIR.
fresh_wine_prefix() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko install prompts, and no sound drivers (the graphs carry video only).
  export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="
  unset DISPLAY WAYLAND_DISPLAY

  command -v wine >/dev/null || fail "Wine is not installed (wine, wine64, wine32:i386)"
  if ! wineboot -i >"$1.wineboot.log" 2>&1 || ! wineserver -w; then
    cat "$1.wineboot.log" >&2
    fail "Wine cannot start on this machine: wineboot -i failed"
  fi
  if [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
    fail "Wine cannot start on this machine: the prefix has no 32-bit support (is wine32:i386 installed?)"
  fi
  local probe
  probe=$(wine cmd /c echo zorconv-wine-ok 2>"$1.probe.log" | tr -d '\r') || true
  if [ "$probe" != zorconv-wine-ok ]; then
    cat "$1.probe.log" >&2
    fail "Wine cannot start on this machine: a Windows program in the new prefix did not run"
  fi

  # The plain wine loader may start a built-in tool as the 32-bit one (which then sees the 32-bit
  # registry view), so the 64-bit system tools go through wine64.
  wine64=$(command -v wine64 || true)
  [ -n "$wine64" ] || [ ! -x /usr/lib/wine/wine64 ] || wine64=/usr/lib/wine/wine64
  [ -n "$wine64" ] || fail "Wine cannot start on this machine: no wine64 loader (is wine64 installed?)"
}

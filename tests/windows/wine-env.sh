# Sourced by the tests that run the Windows build under Wine. The folder of the Qt for
# Windows the build used is QT_WINDOWS_PREFIX; the Wine prefix is WINEPREFIX, made on
# first use and shared by the tests of one build folder.
#
#   wine_ready                 makes the prefix if need be and exports what Wine needs
#   wine_pty_shim              prints the path of the pseudo-terminal shim, built on first use
#   wine_map_com N LINK        maps COM N to the terminal LINK points at
#   wine_run PROGRAM.exe ...   runs it with the shim, passing QT_* variables through

: "${QT_WINDOWS_PREFIX:?the Qt for Windows folder}"
: "${WINEPREFIX:?the Wine prefix of the tests}"

wine_ready() {
  export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
  # Two tests may start at once on a fresh folder: one makes the prefix, the other waits.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  ) 9>"$WINEPREFIX.lock"
  WINEPATH="$(winepath -w "$QT_WINDOWS_PREFIX/bin" 2>/dev/null)"
  export WINEPATH
}

wine_pty_shim() {
  local shim="$WINEPREFIX/wine-pty-shim.so"
  (
    flock 9
    [ -f "$shim" ] || gcc -shared -fPIC -O2 -o "$shim" \
      "$QT_WINDOWS_PREFIX/share/wine-pty-shim/wine-pty-shim.c" -ldl
  ) 9>"$WINEPREFIX.lock"
  echo "$shim"
}

# Wine reads the registry's mapping when the prefix starts and then rebuilds its device
# links from it; a prefix already running takes the link. Both, so either way holds.
wine_map_com() {
  wine reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f >/dev/null 2>&1
  ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

wine_run() {
  LD_PRELOAD="$(wine_pty_shim)" "$QT_WINDOWS_PREFIX/lib/cmake/wine-run.sh" "$@"
}

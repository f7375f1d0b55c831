#!/usr/bin/env bash
# The Windows package, unpacked into a fresh folder, runs job "o" under Wine against the
# simulator, headless and with the window (on Qt's offscreen platform and on Windows' own):
# the ZIP holds every library and plugin the program loads, and the runs load none from
# elsewhere. The installer puts the same folder where /D= names it, the program runs from
# there, a second install keeps the site's settings, and the uninstaller takes the program
# away.
#   tests/windows/package_test.sh BUILD_DIR CPACK CARDSIM
# Environment: QT_WINDOWS_PREFIX (the Qt for Windows of the build), WINEPREFIX.
set -euo pipefail
build="$(cd "$1" && pwd)"
cpack="$2"
cardsim="$3"
# shellcheck source=tests/windows/wine-env.sh
. "$(dirname "$0")/wine-env.sh"
work="$(mktemp -d)"
sim=""
cleanup() {
  wineserver -w 2>/dev/null || true
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for generator in ZIP NSIS; do
  "$cpack" -G "$generator" --config "$build/CPackConfig.cmake" -B "$work/package" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack could not build the $generator"; }
done
zip="$(find "$work/package" -maxdepth 1 -name 'devodiv-*.zip')"
installer="$(find "$work/package" -maxdepth 1 -name 'devodiv-*.exe')"
[ -f "$zip" ] || fail "no ZIP was made"
[ -f "$installer" ] || fail "no installer was made"

python3 -m zipfile -e "$zip" "$work/unpacked"
program="$(find "$work/unpacked" -mindepth 1 -maxdepth 1)"
if [ "$(echo "$program" | wc -l)" != 1 ] || [ ! -d "$program" ]; then
  fail "the ZIP does not hold one program folder: $program"
fi

# Every library the program loads, and no other.
libraries=(
  devodiv.exe devodiv-window.dll devodiv-check.exe
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Sql.dll Qt6SerialPort.dll
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
  sqldrivers/qsqlite.dll sqldrivers/qsqlodbc.dll
)
for file in "${libraries[@]}" devodiv.ini clients.ini schema/local.sql schema/store.sql \
  README.md docs/integration.md; do
  [ -f "$program/$file" ] || fail "the program folder lacks $file"
done
shipped="$(cd "$program" && find . -iname '*.dll' -o -iname '*.exe' | sed 's|^\./||' | sort)"
[ "$shipped" = "$(printf '%s\n' "${libraries[@]}" | sort)" ] ||
  fail "the program folder holds other libraries: $(echo "$shipped" | tr '\n' ' ')"
# Every library they import is beside the executable or one of Windows' own (the API sets
# are names the loader maps to those).
system32="$WINEPREFIX/drive_c/windows/system32"
wine_ready
for file in "${libraries[@]}"; do
  while read -r import; do
    [[ "${import,,}" == api-ms-win-* ]] && continue
    [ -n "$(find "$program" "$system32" -maxdepth 1 -iname "$import" -print -quit)" ] ||
      fail "$file imports $import, which the package lacks"
  done < <(x86_64-w64-mingw32-objdump -p "$program/$file" | sed -n 's/^\tDLL Name: //p')
done

# The installer, run silently as a front system's set-up would, lays out the same folder.
installed="$work/installed"
install() {
  wine "$installer" /S "/D=$(winepath -w "$installed")" 2>/dev/null || fail "the installer failed"
}
install
diff <(cd "$program" && find . -type f | sort) \
  <(cd "$installed" && find . -type f ! -name Uninstall.exe | sort) ||
  fail "the installed folder differs from the ZIP's"
echo '; kept by the site' >>"$installed/devodiv.ini"
install
[ "$(tail -n 1 "$installed/devodiv.ini")" = '; kept by the site' ] ||
  fail "installing again replaced the site's devodiv.ini"
[ -z "$(find "$installed" -name '*.site')" ] || fail "installing again left settings set aside"

# A front folder with a local store made from the packaged schema, on COM7.
front="$work/front"
mkdir -p "$front/devodiv"
sqlite3 "$front/devodiv/devodiv.mdb" <"$program/schema/local.sql"
sqlite3 "$front/devodiv/devodiv.mdb" \
  "INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('7', 'A')"

printf 'card in\n' >"$work/scenario.txt"
"$cardsim" --no-pace --link "$work/com" --scenario "$work/scenario.txt" \
  --transcript "$work/transcript.jsonl" >"$work/cardsim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -qx ready "$work/cardsim.log" && break
  sleep 0.1
done
grep -qx ready "$work/cardsim.log" || { cat "$work/cardsim.log"; fail "the simulator did not start"; }
# Wine takes the mapping when its server starts again: the installer's has to end first.
wine_map_com 7 "$work/com"
wineserver -w

# Wine finds libraries on WINEPATH too: it names the program folder only, so nothing of
# the Qt the build used can stand in for a library the package lacks.
export WINEPATH DEVODIV_FRONT_ROOT
DEVODIV_FRONT_ROOT="$(winepath -w "$front")"
# job FOLDER HOW LOADED...: job "o" from FOLDER, headless or offscreen, loads the modules
# LOADED from FOLDER and none from outside it and Windows.
job() {
  local folder="$1" how="$2" status=0
  shift 2
  WINEPATH="$(winepath -w "$folder")"
  case $how in
  headless) DEVODIV_HEADLESS=1 WINEDEBUG=+loaddll LD_PRELOAD="$(wine_pty_shim)" \
    timeout 60 wine "$folder/devodiv.exe" o 2>"$work/devodiv.err" || status=$? ;;
  # The window on Windows' own platform, as at a front desk (Wine draws it nowhere).
  desktop) WINEDEBUG=+loaddll LD_PRELOAD="$(wine_pty_shim)" \
    timeout 60 wine "$folder/devodiv.exe" o 2>"$work/devodiv.err" || status=$? ;;
  # wine_run's own way, under a time limit: Wine passes no QT_ variable by itself.
  offscreen) QT_QPA_PLATFORM=offscreen WINEDEBUG=+loaddll LD_PRELOAD="$(wine_pty_shim)" \
    timeout 60 "$QT_WINDOWS_PREFIX/lib/cmake/wine-run.sh" "$WINEPATH\devodiv.exe" o \
    2>"$work/devodiv.err" || status=$? ;;
  esac
  [ "$status" -eq 0 ] || { cat "$work/devodiv.err"; fail "job o ($how) ended with status $status"; }
  sed -n 's/.*:loaddll:.* Loaded L"\(.*\)" at .*: native$/\1/p' "$work/devodiv.err" |
    sed 's/\\\\/\\/g' >"$work/loaded.txt"
  local outside
  outside="$(grep -viF -e "C:\\windows\\" -e "$WINEPATH\\" "$work/loaded.txt" || true)"
  [ -z "$outside" ] || fail "job o ($how) loaded libraries from outside the program folder: $outside"
  for module in devodiv.exe Qt6Core.dll "$@"; do
    grep -qixF "$WINEPATH\\$module" "$work/loaded.txt" ||
      fail "job o ($how) did not load $module from the program folder"
  done
}
job "$program" headless 'sqldrivers\qsqlite.dll'
job "$program" offscreen devodiv-window.dll Qt6Widgets.dll 'platforms\qoffscreen.dll'
job "$program" desktop devodiv-window.dll 'platforms\qwindows.dll' 'styles\qwindowsvistastyle.dll'
job "$installed" headless 'sqldrivers\qsqlite.dll'
# The simulator's terminal goes away only after Wine has let go of it.
wineserver -w
kill "$sim"
wait "$sim" || true
sim=""

# Each run left its result record beside the program it ran.
[ "$(grep -c '"outcome":"done"' "$program/jobs.jsonl" 2>/dev/null)" = 3 ] ||
  fail "jobs.jsonl in the unpacked folder lacks the three runs' records"
[ "$(grep -c '"outcome":"done"' "$installed/jobs.jsonl" 2>/dev/null)" = 1 ] ||
  fail "jobs.jsonl in the installed folder lacks the run's record"

# Each run sent the eject frame (EOT STX "CO" ETX and its check byte); the card came out.
python3 - "$work/transcript.jsonl" <<'PY' || fail "the card was not ejected"
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
sent = [e.get("hex") for e in entries if e.get("dir") == "host" and e.get("kind") == "frame"]
assert sent.count("04 02 43 4F 03 0F") == 4, sent  # an eject by each run
assert any(e.get("event") == "ejected" for e in entries), entries
PY

# The uninstaller (in place, so that it ends before the check) takes the program away and
# leaves the records.
wine "$installed/Uninstall.exe" /S "_?=$(winepath -w "$installed")" 2>/dev/null ||
  fail "the uninstaller failed"
left="$(cd "$installed" && find . -type f ! -name Uninstall.exe ! -name jobs.jsonl ! -name Err.log)"
[ -z "$left" ] || fail "the uninstaller left: $(echo "$left" | tr '\n' ' ')"
[ -f "$installed/jobs.jsonl" ] || fail "the uninstaller removed the records"

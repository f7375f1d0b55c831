#!/usr/bin/env bash
# The Debian package, unpacked into a fresh folder, runs job "o" against the packaged
# simulator, headless and with the window (on Qt's offscreen platform): the package holds everything the program needs, names its run-time
# dependencies, and the program finds its settings through the link on the path.
#   tests/package/package_test.sh BUILD_DIR [CPACK]
set -euo pipefail
build="$(cd "$1" && pwd)"
cpack="${2:-cpack}"
work="$(mktemp -d)"
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb="$(find "$work/package" -maxdepth 1 -name 'devodiv_*.deb')"
[ -f "$deb" ] || fail "no package was made"

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6core6 libqt6serialport6 libqt6sql6 libqt6widgets6 libqt6sql6-sqlite \
  libqt6sql6-odbc fonts-noto-cjk; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "Depends lacks $needed: $depends"
done
conffiles="$(dpkg-deb -I "$deb" conffiles)"
[[ "$conffiles" == *"/etc/devodiv/devodiv.ini"* && "$conffiles" == *"/etc/devodiv/clients.ini"* ]] ||
  fail "the settings are not conffiles: $conffiles"

root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/lib/devodiv"
for file in devodiv devodiv-window.so devodiv-cardsim devodiv.ini clients.ini schema/local.sql schema/store.sql; do
  [ -e "$program/$file" ] || fail "the program folder lacks $file"
done
[ "$(readlink -f "$program/devodiv.ini")" = "$root/etc/devodiv/devodiv.ini" ] ||
  fail "devodiv.ini in the program folder does not lead to /etc/devodiv"
[ "$(stat -c %a "$root/etc/devodiv/devodiv.ini")" = 640 ] || fail "devodiv.ini is readable by all"
[ -d "$root/var/log/devodiv" ] || fail "no folder for Err.log"

# A front folder with a local store made from the packaged schema.
front="$work/front"
mkdir -p "$front/devodiv"
sqlite3 "$front/devodiv/devodiv.mdb" <"$program/schema/local.sql"
sqlite3 "$front/devodiv/devodiv.mdb" \
  "INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('$work/com', 'A')"

printf 'card in\n' >"$work/scenario.txt"
"$root/usr/bin/devodiv-cardsim" --link "$work/com" --scenario "$work/scenario.txt" \
  --transcript "$work/transcript.jsonl" --jobs 2 >"$work/cardsim.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -qx ready "$work/cardsim.log" && break
  sleep 0.1
done
grep -qx ready "$work/cardsim.log" || { cat "$work/cardsim.log"; fail "the simulator did not start"; }

for display in "DEVODIV_HEADLESS=1" "QT_QPA_PLATFORM=offscreen"; do
  status=0
  env -u DEVODIV_HOME -u DEVODIV_HEADLESS "$display" DEVODIV_FRONT_ROOT="$front" \
    timeout 60 "$root/usr/bin/devodiv" o 2>"$work/devodiv.err" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/devodiv.err"; fail "job o ($display) ended with status $status"; }
done
wait "$sim" || true
sim=""

# Each run left its result record in the log folder, through the program folder's link.
records="$root/var/log/devodiv/jobs.jsonl"
[ "$(grep -c '"outcome":"done"' "$records" 2>/dev/null)" = 2 ] ||
  fail "jobs.jsonl in /var/log/devodiv lacks the two runs' records"

# Each run sent the eject frame (EOT STX "CO" ETX and its check byte); the card came out.
python3 - "$work/transcript.jsonl" <<'PY' || fail "the card was not ejected"
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
sent = [e.get("hex") for e in entries if e.get("dir") == "host" and e.get("kind") == "frame"]
assert sent.count("04 02 43 4F 03 0F") == 2, sent  # an eject by each run
assert any(e.get("event") == "ejected" for e in entries), entries
PY

#!/usr/bin/env bash
# The Windows build under Wine against the simulated card reader/writer, whose
# pseudo-terminal is mapped to a COM port: the eject, read and write jobs, the databases
# through Windows ODBC, the raw command-line tail, the window on Qt's offscreen platform,
# Err.log beside the program, and Ctrl+C as the cancel button, headless and with the window.
# Each case runs its own copy of the program folder (so Err.log and jobs.jsonl land there)
# with a fresh local store, and is judged on the line's transcript, the stores and the files
# it left; devodiv-check looks at such a set-up. Every case runs; the failed ones are named
# at the end.
#   tests/windows/jobs_test.sh WINDOWS_BUILD_DIR CARDSIM
# The environment gives QT_WINDOWS_PREFIX (the Qt for Windows of the build) and WINEPREFIX.
set -euo pipefail
build="$(cd "$1" && pwd)"
cardsim="$(readlink -f "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
source="$(cd "$here/../.." && pwd)"
. "$here/wine-env.sh"

work="$(mktemp -d)"
cleanup() {
  # A run that outlived its case (a program started through cmd is no child of ours): every
  # process still naming the work folder is one of this test's.
  local pid
  for pid in $(pgrep -f "$(basename "$work")" || true); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() {
  python3 "$here/jobs_checks.py" "$@"
}

for file in devodiv.exe devodiv-window.dll devodiv-check.exe devodiv.ini clients.ini; do
  [ -f "$build/$file" ] || fail "the build folder lacks $file"
done
# Wine's heap checks poison every freed block: a use after free fails at once rather than
# now and then.
export WINEDEBUG="${WINEDEBUG:--all,warn+heap}"
wine_ready
shim="$(wine_pty_shim)"

# The Windows path of a Linux one: Wine's drive Z: is the Linux root.
winpath() {
  local path="$1"
  printf 'Z:%s' "${path//\//\\}"
}

port=1
link="$work/com$port"
wine_map_com "$port" "$link"

# A Wine server started by a run writes to that run's standard error (and lists its
# objects there when it ends): one of the test's own is kept up instead.
wine_server() {
  wineserver -p3 >>"$work/wineserver.log" 2>&1 || true
}

seconds_since() {
  awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $1 }"
}

# new_case NAME PATTERN [PROGRAM_FOLDER_NAME]: the case's folder, with a program folder and
# a front folder whose local store holds the demo member and names the port. The case works
# in its folder, where whatever a driver makes in the working folder lands.
new_case() {
  case_dir="$work/$1"
  program="$case_dir/${3:-program}"
  front="$case_dir/front"
  mkdir -p "$program" "$front/devodiv"
  cd "$case_dir"
  cp "$build"/{devodiv.exe,devodiv-window.dll,devodiv.ini,clients.ini} "$program/"
  store="$front/devodiv/devodiv.mdb"
  sqlite3 "$store" <"$source/schema/local.sql"
  sqlite3 "$store" <"$source/scripts/demo-data/seed.sql"
  sqlite3 "$store" "UPDATE devodiv_kanri_TBL SET com_port = '$port', patern = '$2'"
  headless=(env -u DEVODIV_HOME DEVODIV_HEADLESS=1 "DEVODIV_FRONT_ROOT=$(winpath "$front")"
    "LD_PRELOAD=$shim")
}

# start_sim SCENARIO: the simulator on the port's link, its transcript in the case folder.
start_sim() {
  printf '%s' "$1" >"$case_dir/scenario.txt"
  transcript="$case_dir/transcript.jsonl"
  "$cardsim" --no-pace --link "$link" --scenario "$case_dir/scenario.txt" \
    --transcript "$transcript" >"$case_dir/cardsim.log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    grep -qx ready "$case_dir/cardsim.log" && return
    sleep 0.1
  done
  cat "$case_dir/cardsim.log"
  fail "the simulator did not start"
}

# Ends the simulator, so its transcript is complete.
stop_sim() {
  if [ -n "${sim:-}" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    sim=""
  fi
}

# timed COMMAND...: runs a program of the case with its standard error in devodiv.err; its
# exit status in $status, its time in $elapsed.
timed() {
  local started=$EPOCHREALTIME
  wine_server
  status=0
  timeout -k 5 60 "$@" 2>"$case_dir/devodiv.err" || status=$?
  elapsed="$(seconds_since "$started")"
}

# expect_status WHAT STATUS: the run ended with this status, without crashing (Wine then
# reports the fault on the program's standard error), or its reports are shown.
expect_status() {
  local crash
  crash="$(grep -a -m1 '^wine: Unhandled' "$case_dir/devodiv.err" || true)"
  [ -z "$crash" ] || fail "$1 crashed: $crash"
  [ "$status" -eq "$2" ] || {
    cat "$case_dir/devodiv.err"
    fail "$1 ended with status $status"
  }
}

# run_headless ARGS...: the program, started by wine as a Unix shell starts it.
run_headless() {
  timed "${headless[@]}" wine "$program/devodiv.exe" "$@"
}

mode=MS:H7C7Z0K1M0F1N0X0Y6

# --- 1. Job o ejects the card, each answer taken up at once. ---
eject_job() {
  new_case eject E
  start_sim $'card in\n'
  run_headless o
  stop_sim
  expect_status "job o" 0
  check commands "$transcript" "$mode" CO CL || fail "job o sent other frames"
  check events "$transcript" ejected 1 || fail "job o did not eject the card"
  # The eject frame as bytes: EOT STX "CO" ETX and its check byte.
  grep -q '"hex":"04 02 43 4F 03 0F"' "$transcript" || fail "no eject frame on the line"
  # Each acknowledgement and answer is followed by the program's next byte at once, not
  # when the 10-second response timer runs out.
  local longest
  longest="$(check replies "$transcript" 5000)" ||
    fail "job o waited on a device reply (the response timer's wait)"
  echo "job o: ${elapsed} s, longest wait from a device reply to the next host byte ${longest} ms"
}

# --- 2. A read job stores the card's tracks; a write job writes the member's. ---
# Job x of pattern E: track 1's JIS codes are stored as the text they stand for, and the
# card is handed back.
read_job() {
  new_case read E
  sqlite3 "$store" "UPDATE devodiv_kanri_TBL SET read_data1 = 'old-1', read_data2 = 'old-2',
    read_data3 = 'old-3'"
  start_sim $'card in\ntrack 1 text 0!$"\ntrack 2 text ;0000012345=N?\ntrack 3 text 00001234000120\n'
  run_headless x
  stop_sim
  expect_status "job x" 0
  local stored
  stored="$(sqlite3 -separator '|' "$store" \
    "SELECT read_data1, read_data2, read_data3 FROM devodiv_kanri_TBL")"
  [ "$stored" = '亜あ|;0000012345=N?|00001234000120' ] || fail "job x stored: $stored"
  check commands "$transcript" "$mode" CI "$mode" DT:2 DT:1 DT:3 "$mode" CO CL ||
    fail "job x sent other frames"
  check events "$transcript" ejected 1 || fail "job x did not hand the card back"
  grep -q '"job":"x","outcome":"done","pattern":"E","statuses":\[\],"stored":true' \
    "$program/jobs.jsonl" || fail "job x left no record of a stored read in jobs.jsonl"
  local longest
  longest="$(check replies "$transcript" 5000)" || fail "job x waited on a device reply"
  echo "job x: ${elapsed} s, longest wait from a device reply to the next host byte ${longest} ms"
}

# Job w of pattern E for the demo member: the track records go on the card (the name as
# JIS codes on track 1) and the member's lines are printed.
write_job() {
  new_case write E
  start_sim $'card in\n'
  run_headless w00012345
  stop_sim
  expect_status "job w" 0
  local track2 track3
  IFS='|' read -r track2 track3 < <(sqlite3 -separator '|' "$store" \
    "SELECT write_data2, write_data3 FROM devodiv_kanri_TBL")
  check tracks "$transcript" ';3ED!!2V;R' "$track2" "$track3" ||
    fail "job w did not write the local store's tracks"
  check printed "$transcript" "PD:0/06/4/" "会員ｺｰﾄﾞ 00012345" "PD:0/06/34/" "氏  名 山田　花子 様" \
    "PD:0/06/100/" "回    数  12 回" "PD:0/06/292/" "   デヴォディブ銀座店" ||
    fail "job w did not print the member's lines"
  check events "$transcript" ejected 1 || fail "job w did not eject the card"
  local longest
  longest="$(check replies "$transcript" 5000)" || fail "job w waited on a device reply"
  echo "job w: ${elapsed} s, longest wait from a device reply to the next host byte ${longest} ms"
}

# --- 3. The databases through Windows ODBC. ---
# The local store is opened by the kind its first bytes declare: a SQLite file through the
# embedded driver (the cases above), an Access file through the Microsoft Access ODBC
# driver that Windows ODBC lists, which Wine has none of: the start-up fails naming the
# driver to install, the file untouched. Registered under that name (unixODBC reads its
# drivers from ODBCSYSINI), the SQLite ODBC driver is found, opened and handed the first
# statement, which it refuses in its own words.
access_store() {
  new_case access E
  printf '\0\1\0\0Standard Jet DB\0\0\0\0\0' >"$store"
  local before
  before="$(md5sum <"$store")"
  run_headless o
  expect_status "job o on an Access file" 2
  [ "$(md5sum <"$store")" = "$before" ] || fail "the Access file was changed"
  grep -q "ODBC ドライバー 'Microsoft Access Driver (\*\.mdb, \*\.accdb)' がインストールされていません。.* 64 ビット版.*\"outcome\":\"start-up-failed\"" \
    "$program/jobs.jsonl" || fail "the missing Access driver was not named: $(cat "$program/jobs.jsonl")"
  mkdir "$case_dir/odbc"
  printf '[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver=libsqlite3odbc.so\n' \
    >"$case_dir/odbc/odbcinst.ini"
  headless+=("ODBCSYSINI=$case_dir/odbc")
  run_headless o
  expect_status "job o on an Access file with a driver" 2
  tail -n 1 "$program/jobs.jsonl" | grep -q '(\[SQLite\].*"outcome":"start-up-failed"' ||
    fail "the Access driver was not used: $(tail -n 1 "$program/jobs.jsonl")"
  echo "job o on an Access file: ${elapsed} s"
}

# The ODBC path a store database takes here is the store's web database: a write job of
# pattern V, for a store with switch 90507, finds it through the authentication server and
# prints the member's next reservation from it. Both servers are SQLite files behind the
# host's SQLite ODBC driver; loopback listeners answer their reachability probes.
web_database() {
  new_case odbc V
  local web="$case_dir/web" auth=127.0.0.181 server=127.0.0.182 store_no=0000123456
  local day reservation
  day="$(date -d tomorrow +%F)"
  reservation="次回予約 $(date -d "$day" +%-m月%-d日) 10:05"
  mkdir -p "$web" "$front/Wavepost"
  sed -i "s|^SqlServerOdbc=.*|SqlServerOdbc=DRIVER=SQLite3;Database=$web/{address}.sqlite;NoCreat=1;Catalog={catalog};UID={user};PWD={password}|" \
    "$program/devodiv.ini"
  printf '[TCPCONNECT]\r\nTcpCounter=1\r\n' >"$program/Ondrel2.ini"
  printf '[Network]\r\nConKind=0\r\n[SQLSERVER]\r\nADDRESS=%s\r\nADDRESS2=%s\r\n' "$auth" "$auth" \
    >"$front/Wavepost/WavepostPro.ini"
  store_database() {
    sqlite3 "$1" <"$source/schema/store.sql"
    sqlite3 "$1" "$2"
  }
  store_database "$front/Ondrel.mdb" "INSERT INTO 管理テーブル (会員番号) VALUES ('$store_no');
    INSERT INTO 変数テーブル VALUES ('$store_no', '90507', '1')"
  store_database "$web/$auth.sqlite" "INSERT INTO T_サーバ管理 VALUES (1, '$server');
    INSERT INTO T_DB管理 VALUES ('$store_no', 1, 'tenpo')"
  # The member's reservation at this store, an earlier one at another store, and an
  # earlier one in the local file: only the first is the web database's answer.
  store_database "$web/$server.sqlite" "INSERT INTO 予約テーブル VALUES
    ('00012345', '$day', '10:05', '$store_no'), ('00012345', '$day', '09:00', 'other')"
  sqlite3 "$store" "INSERT INTO 予約テーブル VALUES ('00012345', '$day', '07:00')"
  # The kernel completes the probes' connections in the backlog and holds them open, as
  # a server would; nothing is accepted.
  python3 - "$auth" "$server" >"$case_dir/listener.log" 2>&1 <<'PY' &
import signal, socket, sys
servers = [socket.create_server((address, 1433), backlog=16) for address in sys.argv[1:]]
print("listening", flush=True)
signal.pause()
PY
  listener=$!
  for _ in $(seq 50); do
    grep -qx listening "$case_dir/listener.log" && break
    sleep 0.1
  done
  grep -qx listening "$case_dir/listener.log" || fail "no listener: $(cat "$case_dir/listener.log")"
  start_sim $'card in\n'
  run_headless w00012345
  stop_sim
  expect_status "job w of pattern V" 0
  [ ! -e "$program/Err.log" ] ||
    fail "the web route failed: $(iconv -f CP932 -t UTF-8 "$program/Err.log")"
  check printed "$transcript" "PD:0/20/235/" "$reservation" ||
    fail "pattern V did not print the web database's reservation"
  echo "job w of pattern V through ODBC: ${elapsed} s"
}

# --- 4. The argument text is the raw command-line tail, as Windows gives it. ---
# Pattern U takes the member's fields from the tail. Started by wine as a Unix shell starts
# it, the program's path comes quoted (it holds a blank here); the fields hold kanji.
fields='0000123456,00012345,山田花子,2026/12/13,ゴールド,12345,2026/12/01,佐藤,2026/11/02,鈴木'
quoted_path() {
  new_case tail U 'devodiv program'
  start_sim $'card in\n'
  run_headless "w000123456$fields"
  stop_sim
  expect_status "job w of pattern U" 0
  check printed "$transcript" "PD:0/06/2/" "会 員 No 0000123456" "PD:0/06/62/" "名　　前 山田花子様" \
    "PD:0/06/190/" "累計pt　　12345" || fail "pattern U did not print the tail's fields"
  echo "job w of pattern U, program path quoted: ${elapsed} s"
}

# Through cmd, which hands the line on as it was typed, as a front system's call does: a
# run of blanks in a field stays (an argument list would have joined its parts with one).
typed_line() {
  new_case tail-cmd U
  start_sim $'card in\n'
  timed "${headless[@]}" wine cmd /c \
    "$(winpath "$program")\\devodiv.exe w000123456${fields/山田花子/山田  花子}"
  stop_sim
  expect_status "job w through cmd" 0
  check printed "$transcript" "PD:0/06/62/" "名　　前 山田  花子様" ||
    fail "the blanks of the tail did not reach the card"
  echo "job w of pattern U through cmd: ${elapsed} s"
}

# --- 5. The window module, drawn on Qt's offscreen platform. ---
# Qt's variables reach the program through cmd (wine_run); the offscreen platform reads
# its fonts from QT_QPA_FONTDIR only.
window() {
  new_case window E
  local fonts="$case_dir/fonts" font
  mkdir -p "$fonts"
  for font in truetype/dejavu/DejaVuSans.ttf opentype/noto/NotoSansCJK-Regular.ttc \
    opentype/noto/NotoSansCJK-Bold.ttc opentype/noto/NotoSerifCJK-Regular.ttc \
    opentype/noto/NotoSerifCJK-Bold.ttc; do
    [ -f "/usr/share/fonts/$font" ] || fail "the font $font is not installed"
    ln -s "/usr/share/fonts/$font" "$fonts/"
  done
  start_sim $'card in\n'
  timed env -u DEVODIV_HOME -u DEVODIV_HEADLESS \
    "DEVODIV_FRONT_ROOT=$(winpath "$front")" "DEVODIV_WINDOW_PNG=$(winpath "$case_dir/window.png")" \
    QT_QPA_PLATFORM=offscreen "QT_QPA_FONTDIR=$(winpath "$fonts")" \
    bash -c '. "$0"; wine_run "$@"' "$here/wine-env.sh" "$program/devodiv.exe" o
  stop_sim
  expect_status "job o with the window" 0
  check events "$transcript" ejected 1 || fail "job o with the window did not eject the card"
  [ -s "$case_dir/window.png" ] || fail "the window left no picture"
  check window "$case_dir/window.png" 303 135 || fail "the window's picture lacks its text"
  echo "job o with the window: ${elapsed} s"
}

# --- 6. Err.log beside the program. ---
# Pattern M opens the store database for its switches; with no Ondrel.mdb in the front
# folder the failure is logged and shown, and the card is written all the same.
err_log() {
  new_case errlog M
  local build_log
  build_log="$(ls -l --time-style=full-iso "$build/Err.log" 2>/dev/null || true)"
  start_sim $'card in\n'
  run_headless w00012345
  stop_sim
  expect_status "job w of pattern M" 0
  [ -f "$program/Err.log" ] || fail "no Err.log in the program folder"
  grep -q ' - devodiv(MdbConnect):' "$program/Err.log" ||
    fail "Err.log lacks the failure: $(iconv -f CP932 -t UTF-8 "$program/Err.log")"
  [ "$(tail -c 2 "$program/Err.log" | od -An -tx1)" = " 0d 0a" ] ||
    fail "Err.log's line does not end in CR LF"
  grep -q '^box: ErrLog: .* - devodiv(MdbConnect):' "$case_dir/devodiv.err" ||
    fail "the failure was not shown: $(cat "$case_dir/devodiv.err")"
  [ "$(ls -l --time-style=full-iso "$build/Err.log" 2>/dev/null || true)" = "$build_log" ] ||
    fail "the run wrote Err.log in the build folder"
  grep -q '"job":"w","outcome":"done","pattern":"M"' "$program/jobs.jsonl" ||
    fail "no result record in the program folder's jobs.jsonl"
  check events "$transcript" "tracks written" 1 || fail "job w of pattern M did not write the card"
  echo "job w of pattern M without its store database: ${elapsed} s"
}

# --- 7. Ctrl+C is the cancel button, headless and with the window. ---
# Wine turns SIGINT into the console's Ctrl+C event. A program of the GUI subsystem, as
# this one is, has a console only when a console program started it: here cmd, as a front
# system's batch file would.

# interrupt ARGUMENTS: sends SIGINT to the program's own process, started with these
# arguments, and waits for the run ($run) to end: its status in $status, the time from the
# signal in $elapsed.
interrupt() {
  local exe pid target="" interrupted
  exe="$(winpath "$program")\\devodiv.exe"
  # Wine writes a Windows process's command line over its own.
  for pid in $(pgrep -f "devodiv\\.exe $1" || true); do
    [[ "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" == "$exe $1 "* ]] && target=$pid
  done
  [ -n "$target" ] || fail "the program's process was not found"
  interrupted=$EPOCHREALTIME
  kill -INT "$target"
  status=0
  wait "$run" || status=$?
  elapsed="$(seconds_since "$interrupted")"
}

# The device never acknowledges the mode command, so the job waits; Ctrl+C ends the run as
# cancelled (status 1) with nothing more sent, where the silence would have ended it after
# the 10-second response timer with status 0.
ctrl_c() {
  new_case cancel E
  start_sim $'card in\nMS silent\n'
  local run
  wine_server
  "${headless[@]}" timeout -k 5 60 wine cmd /c "$(winpath "$program")\\devodiv.exe o" \
    2>"$case_dir/devodiv.err" &
  run=$!
  check sent "$transcript" 15 || fail "job o sent nothing"
  interrupt o
  stop_sim
  expect_status "job o after Ctrl+C" 1
  grep -q '"job":"o","outcome":"cancelled"' "$program/jobs.jsonl" ||
    fail "after Ctrl+C the result record is no cancel: $(cat "$program/jobs.jsonl")"
  check commands "$transcript" "$mode" || fail "the job went on after Ctrl+C"
  echo "Ctrl+C: the run ended ${elapsed} s after the signal"
}

# The same with the window shown, on the offscreen platform: Windows' own handler would end
# the process at once, with no record of the run.
window_ctrl_c() {
  new_case window-cancel E
  start_sim $'card in\nMS silent\n'
  local run
  wine_server
  env -u DEVODIV_HOME -u DEVODIV_HEADLESS "DEVODIV_FRONT_ROOT=$(winpath "$front")" \
    QT_QPA_PLATFORM=offscreen timeout -k 5 60 \
    bash -c '. "$0"; wine_run "$@"' "$here/wine-env.sh" "$program/devodiv.exe" o \
    2>"$case_dir/devodiv.err" &
  run=$!
  check sent "$transcript" 15 || fail "job o with the window sent nothing"
  interrupt o
  stop_sim
  expect_status "job o with the window after Ctrl+C" 1
  grep -q '"job":"o","outcome":"cancelled"' "$program/jobs.jsonl" ||
    fail "after Ctrl+C the result record is no cancel: $(cat "$program/jobs.jsonl")"
  check commands "$transcript" "$mode" || fail "the job with the window went on after Ctrl+C"
  echo "Ctrl+C with the window: the run ended ${elapsed} s after the signal"
}

# --- 8. devodiv-check finds the settings, the store, the COM port and the device. ---
check_tool() {
  new_case check E
  cp "$build/devodiv-check.exe" "$program/"
  start_sim ""
  timed "${headless[@]}" wine "$program/devodiv-check.exe" --json >"$case_dir/check.json"
  stop_sim
  expect_status "devodiv-check" 0
  python3 - "$case_dir/check.json" <<'PY' || fail "devodiv-check did not see the set-up: $(cat "$case_dir/check.json")"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
checks = {c["name"]: c for c in report["checks"]}
assert report["result"] == "ok", report
assert "COM1" in checks["port"]["detail"], checks["port"]
assert checks["device"]["outcome"] == "ok" and checks["device"]["status"] == "90", checks["device"]
PY
  check commands "$transcript" "$mode" || fail "devodiv-check sent more than MS"
}

# Each case in a shell of its own, which a failed check ends; its simulator and listener
# go with it.
failed=()
for case_name in eject_job read_job write_job access_store web_database quoted_path \
  typed_line window err_log ctrl_c window_ctrl_c check_tool; do
  set +e
  (
    set -e
    sim=""
    listener=""
    trap 'stop_sim; if [ -n "$listener" ]; then kill "$listener" 2>/dev/null || true; fi' EXIT
    "$case_name"
  )
  outcome=$?
  set -e
  [ "$outcome" -eq 0 ] || failed+=("$case_name")
done
[ "${#failed[@]}" -eq 0 ] || fail "cases that failed: ${failed[*]}"

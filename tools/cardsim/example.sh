#!/usr/bin/env bash
# A front-system developer's session with the simulated card reader/writer: the clerk's
# card comes and goes by command while devodiv writes it, reads it and ejects it.
#   tools/cardsim/example.sh [BUILD_DIR]      (default: build)
# Prints each command with its answer; exits 1 at the first step that does not go as shown.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "example: $*" >&2; exit 1; }

# The demo member's local store in a front folder of its own; the port is the simulator's link.
mkdir -p "$work/front/devodiv" "$work/program"
store="$work/front/devodiv/devodiv.mdb"
sqlite3 "$store" <"$root/schema/local.sql"
sqlite3 "$store" <"$root/scripts/demo-data/seed.sql"
sqlite3 "$store" "UPDATE devodiv_kanri_TBL SET com_port = '$work/com', patern = 'E';"

# A job as the front system starts it, headless; its status lines go to a log.
devodiv() {
  DEVODIV_HEADLESS=1 DEVODIV_FRONT_ROOT="$work/front" DEVODIV_HOME="$work/program" \
    "$build/devodiv" "$@" 2>>"$work/devodiv.log"
}

# The simulator as a coprocess, at the line's own speed: the clerk's commands go to its
# standard input, and each comes back answered on one line of its standard output.
coproc SIM {
  exec "$build/devodiv-cardsim" --link "$work/com" --card "$work/card.json" \
    --transcript "$work/transcript.jsonl" --picture "$work/card.png" 2>"$work/cardsim.log"
}
sim=$SIM_PID
read -r _path <&"${SIM[0]}"
read -r ready <&"${SIM[0]}"
[ "$ready" = ready ] || fail "the simulator did not start: $(cat "$work/cardsim.log")"

# clerk COMMAND EXPECTED: says the command, shows the answer, which must start as expected.
clerk() {
  echo "$1" >&"${SIM[1]}"
  read -r answer <&"${SIM[0]}"
  printf '> %s\n  %s\n' "$1" "$answer"
  [[ "$answer" == "$2"* ]] || fail "\"$1\" was answered \"$answer\", not \"$2...\""
}

# 1. The clerk has no card yet: the simulator's blank card goes back in the drawer.
clerk remove "ok: card taken away from the slot"

# 2. The front system starts a write; the device refuses the intake until a card comes.
devodiv w00012345 &
job=$!
until grep -q '"text":"ACI21"' "$work/transcript.jsonl" 2>/dev/null; do sleep 0.1; done
clerk status "status: no card at the slot"
clerk insert "ok: card offered at the slot; the next CI takes it"
wait "$job" || fail "the write job ended with $?"
clerk status "status: card ejected, at the slot; tracks 1/2/3: 10/68/69 bytes; 10 lines printed"

# 3. A read of pattern E hands the ejected card in again and keeps it in the device; the
#    front system finds the tracks in the settings row (as the program stores them, without
#    the last characters the device sends).
devodiv r || fail "the read job ended with $?"
read_track2="$(sqlite3 "$store" 'SELECT read_data2 FROM devodiv_kanri_TBL;')"
echo "read track 2: $read_track2"
card_track2="$(grep -o '"track": 2, "text": "[^"]*"' "$work/card.json" | cut -d'"' -f6)"
[[ -n "$read_track2" && "$card_track2" == "$read_track2"* ]] ||
  fail "the read gave \"$read_track2\", the card holds \"$card_track2\""
clerk status "status: card inside the device"
clerk remove "error: the card is inside the device"

# 4. The eject gives it back; now the clerk can take it.
devodiv o || fail "the eject job ended with $?"
clerk remove "ok: card taken away from the slot"
clerk status "status: no card at the slot"

# 5. What the card holds stays in its file for the next run of the simulator.
echo "card file: track 2 $card_track2, $(grep -c '"x":' "$work/card.json") printed lines"

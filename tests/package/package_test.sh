#!/usr/bin/env bash
# The Debian package, unpacked into a fresh folder, runs job "o" against the packaged
# simulator, headless and with the window (on Qt's offscreen platform): the package holds
# everything the program needs, names its run-time dependencies, and the program finds its
# settings through the link on the path. Its configure step makes the logs writable for the
# group devodiv. It carries the documents and manual pages an administrator looks for, their
# links leading to files it carries, one version throughout. Its logrotate settings rotate the
# logs under the next runs' feet; the integration guide's quick start runs as written against
# it, twice, and devodiv-check names what is wrong with an installation and what to do.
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
for conffile in /etc/devodiv/devodiv.ini /etc/devodiv/clients.ini /etc/devodiv/Ondrel2.ini \
  /etc/logrotate.d/devodiv; do
  grep -qxF "$conffile" <<<"$conffiles" || fail "$conffile is not a conffile: $conffiles"
done

maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "no maintainer with an address: $maintainer"

root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/lib/devodiv"
for file in devodiv devodiv-window.so devodiv-check devodiv-cardsim devodiv.ini clients.ini \
  Ondrel2.ini schema/local.sql schema/store.sql; do
  [ -e "$program/$file" ] || fail "the program folder lacks $file"
done
# The probe's settings carry its default, as the program reads it when the file is missing.
grep -qx 'TcpCounter=10' "$program/Ondrel2.ini" || fail "Ondrel2.ini does not carry TcpCounter=10"
docs="$root/usr/share/doc/devodiv"
for file in README.md docs/integration.md tools/cardsim/README.md copyright \
  docs/examples/60-devodiv.rules; do
  [ -s "$docs/$file" ] || fail "the documentation folder lacks $file"
done
# Every relative link of every installed document leads to a file the package carries.
while IFS= read -r document; do
  folder="$(dirname "$document")"
  while IFS= read -r target; do
    target="${target%%#*}"
    [ -z "$target" ] || [ -e "$folder/$target" ] ||
      fail "${document#"$docs/"} links to $target, which the package does not carry"
  done < <(grep -o '](\([^)]*\))' "$document" | sed -e 's/^](//' -e 's/)$//' -e 's/ .*//' |
    grep -v '^[a-z][a-z0-9+.-]*:')
done < <(find "$docs" -name '*.md')
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$docs/copyright" || fail "the copyright file is not in Debian's format"
for page in devodiv devodiv-check devodiv-cardsim; do
  manual="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$manual" ] || fail "no manual page $page(1)"
  zcat "$manual" | grep -q "^\.TH ${page^^} 1 " || fail "$page.1.gz is no manual page of section 1"
  zcat "$manual" | grep -q '^\.SH NAME' || fail "$page(1) has no NAME section"
done
# One version: the package's is the one the three programs and the manual pages' footers tell.
version="$(dpkg-deb -f "$deb" Version)"
for page in devodiv devodiv-check devodiv-cardsim; do
  zcat "$root/usr/share/man/man1/$page.1.gz" |
    grep -q "^\.TH \"\?${page^^}\"\? \"\?1\"\? \"[0-9-]*\" \"devodiv $version\"" ||
    fail "$page(1) does not carry the version $version: $(zcat "$root/usr/share/man/man1/$page.1.gz" | grep '^\.TH')"
done
for name in devodiv devodiv-check devodiv-cardsim; do
  told="$("$root/usr/bin/$name" --version)" || fail "$name --version failed"
  [ "$told" = "$name $version" ] || fail "$name --version says '$told', the package $version"
done
[ "$(readlink -f "$program/devodiv.ini")" = "$root/etc/devodiv/devodiv.ini" ] ||
  fail "devodiv.ini in the program folder does not lead to /etc/devodiv"
[ "$(stat -c %a "$root/etc/devodiv/devodiv.ini")" = 640 ] || fail "devodiv.ini is readable by all"
[ -d "$root/var/log/devodiv" ] || fail "no folder for Err.log"

# The package's configure step, run on the unpacked tree. The group devodiv is played by a
# stand-in (one other than the runner's own where it may give one), so the host gets no group
# of the package's and the logs' group is seen to come from the folder.
logs="$root/var/log/devodiv"
standin_gid="$(id -g)"
[ "$(id -u)" = 0 ] && standin_gid=65534
stubs="$work/stubs"
mkdir -p "$stubs"
cat >"$stubs/getent" <<'SH'
#!/bin/sh
exit 2
SH
cat >"$stubs/groupadd" <<SH
#!/bin/sh
echo "\$*" >>"$work/groupadd.log"
SH
cat >"$stubs/chgrp" <<SH
#!/bin/sh
[ "\$1" = devodiv ] || exit 1
shift
exec "$(command -v chgrp)" $standin_gid "\$@"
SH
chmod +x "$stubs"/*
dpkg-deb -e "$deb" "$work/control"
configure() {
  DPKG_ROOT="$root" PATH="$stubs:$PATH" sh "$work/control/postinst" configure ||
    fail "the configure step failed"
}
configure
[ "$(cat "$work/groupadd.log")" = "--system devodiv" ] || fail "the group devodiv was not made"
[ "$(stat -c '%a %g' "$logs")" = "3775 $standin_gid" ] ||
  fail "the log folder is not the group's, sticky: $(stat -c '%a %g' "$logs")"
for log in Err.log jobs.jsonl; do
  [[ -f "$logs/$log" && ! -s "$logs/$log" ]] || fail "$log was not made empty"
  [ "$(stat -c '%a %g' "$logs/$log")" = "664 $standin_gid" ] ||
    fail "$log is not writable for the group: $(stat -c '%a %g' "$logs/$log")"
done
# Configured again (an upgrade): a log is kept as it is, and a link in a log's place is not
# followed.
printf 'kept\r\n' >"$logs/Err.log"
rm "$logs/jobs.jsonl"
ln -s "$work/followed" "$logs/jobs.jsonl"
configure
[ "$(cat "$logs/Err.log")" = $'kept\r' ] || fail "configuring again changed Err.log"
[ ! -e "$work/followed" ] || fail "configuring followed a link in the log folder"
rm "$logs/jobs.jsonl"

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

# Each run left its result record in the log folder, through the program folder's link; the
# first run made the file as the configure step does, writable for the folder's group.
records="$logs/jobs.jsonl"
[ "$(grep -c '"outcome":"done"' "$records" 2>/dev/null)" = 2 ] ||
  fail "jobs.jsonl in /var/log/devodiv lacks the two runs' records"
[ "$(stat -c '%a %g' "$records")" = "664 $standin_gid" ] ||
  fail "the program made jobs.jsonl other than the package does: $(stat -c '%a %g' "$records")"

# Each run sent the eject frame (EOT STX "CO" ETX and its check byte); the card came out.
python3 - "$work/transcript.jsonl" <<'PY' || fail "the card was not ejected"
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
sent = [e.get("hex") for e in entries if e.get("dir") == "host" and e.get("kind") == "frame"]
assert sent.count("04 02 43 4F 03 0F") == 2, sent  # an eject by each run
assert any(e.get("event") == "ejected" for e in entries), entries
PY

# The package's logrotate settings, run for real on the unpacked tree's logs with the stand-in
# group: the logs are renamed and made anew as the package makes them, empty and writable for
# the group.
group_name="$(getent group "$standin_gid" | cut -d: -f1)"
sed -e "s|/var/log/devodiv|$logs|g" -e "s|^\( *su\) root devodiv$|\1 $(id -un) $group_name|" \
  -e "s|^\( *create 0664\) root devodiv$|\1 $(id -un) $group_name|" \
  "$root/etc/logrotate.d/devodiv" >"$work/logrotate.conf"
grep -q "su $(id -un) $group_name\$" "$work/logrotate.conf" &&
  grep -q "create 0664 $(id -un) $group_name\$" "$work/logrotate.conf" ||
  fail "the logrotate settings name no su and create for the group: $(cat "$work/logrotate.conf")"
cp "$records" "$work/records-before"
logrotate -f -s "$work/logrotate.state" "$work/logrotate.conf" >"$work/logrotate.log" 2>&1 ||
  { cat "$work/logrotate.log"; fail "logrotate failed on the package's settings"; }
cmp -s "$logs/jobs.jsonl.1" "$work/records-before" || fail "the rotated jobs.jsonl lost records"
[ "$(cat "$logs/Err.log.1")" = $'kept\r' ] || fail "the rotated Err.log lost its line"
for log in Err.log jobs.jsonl; do
  [[ -f "$logs/$log" && ! -s "$logs/$log" ]] || fail "logrotate did not make $log anew"
  [ "$(stat -c '%a %g' "$logs/$log")" = "664 $standin_gid" ] ||
    fail "logrotate made $log other than the package does: $(stat -c '%a %g' "$logs/$log")"
done

# The integration guide's quick start, as an integrator types it after installing the
# package: only the installed paths are moved into the unpacked tree, and sudo is left out.
# Typed a second time it still runs through, and makes nothing twice.
guide="$work/guide"
mkdir -p "$guide"
awk '/^## Quick start$/ { section = 1; next }
     section && /^## / { exit }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { block = 0; next }
     block' "$docs/docs/integration.md" >"$guide/steps.sh"
[ -s "$guide/steps.sh" ] || fail "the guide has no quick start"
sed -i -e "s|/srv/front|$guide/front|g" -e "s|/usr/lib/devodiv|$root/usr/lib/devodiv|g" \
  -e "s|/var/log/devodiv|$logs|g" -e "s|/tmp/devodiv-try|$guide/try|g" -e 's|sudo ||g' \
  "$guide/steps.sh"
for run in 1 2; do
  status=0
  (cd "$guide" && env -u DEVODIV_HOME -u DEVODIV_HEADLESS PATH="$root/usr/bin:$PATH" \
    timeout 120 bash -e steps.sh >"$guide/out.log" 2>&1) || status=$?
  [ "$status" -eq 0 ] ||
    { cat "$guide/out.log"; fail "the quick start (run $run) ended with status $status"; }
  grep -q '00012345' "$guide/out.log" ||
    { cat "$guide/out.log"; fail "the quick start (run $run) read no card"; }
  python3 - "$logs/jobs.jsonl" <<'PY' ||
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")][-2:]
assert [(r["job"], r["outcome"], r["boxes"]) for r in records] == [("w", "done", []), ("x", "done", [])], records
assert records[1]["stored"], records
PY
    { cat "$guide/out.log"; fail "the quick start's jobs (run $run) did not end done"; }
done
quick_store="$guide/front/devodiv/devodiv.mdb"
for table in devodiv_kanri_TBL 顧客マスタ; do
  [ "$(sqlite3 "$quick_store" "SELECT count(*) FROM $table")" = 1 ] ||
    fail "the quick start made rows of $table twice: $(sqlite3 "$quick_store" "SELECT * FROM $table")"
done
# Since the rotation the runs' records went to the new jobs.jsonl, whole; the rotated one kept
# its own.
cmp -s "$logs/jobs.jsonl.1" "$work/records-before" || fail "a run wrote into the rotated jobs.jsonl"
python3 - "$logs/jobs.jsonl" <<'PY' || fail "the new jobs.jsonl lacks the quick start's records"
import json, sys
lines = open(sys.argv[1], "rb").read().split(b"\n")
assert lines[-1] == b"", lines
assert [json.loads(line)["job"] for line in lines[:-1]] == ["w", "x", "w", "x"], lines
PY

# devodiv-check against the unpacked package, on a store of its own: each fault is named on the
# line of its check, with what to do.
checked="$work/checked"
mkdir -p "$checked/devodiv"
sqlite3 "$checked/devodiv/devodiv.mdb" <"$program/schema/local.sql"
sqlite3 "$checked/devodiv/devodiv.mdb" \
  "INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('$work/com', 'A')"
# The check's line for the area (given first), run under the command that follows, if any; the
# check must end with status 1.
check_line() {
  local area="$1" out status=0
  shift
  out="$("$@" env -u DEVODIV_HOME DEVODIV_FRONT_ROOT="$checked" "$root/usr/bin/devodiv-check" \
    --no-device)" || status=$?
  [ "$status" -eq 1 ] || fail "devodiv-check ended with $status, not 1: $out"
  grep "^FAIL  $area " <<<"$out" || fail "devodiv-check found nothing wrong with the $area: $out"
}
expect_line() {
  [[ "$1" == *"$2"* ]] || fail "devodiv-check's line lacks \"$2\": $1"
}
# A store the account may not write. Where the runner is the superuser, who may write any
# file, the check runs as "nobody", outside every group; the folders on the way are open to it.
as_account=()
[ "$(id -u)" = 0 ] && as_account=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
chmod 0755 "$work"
chmod 0777 "$checked" "$checked/devodiv"
chmod 0444 "$checked/devodiv/devodiv.mdb"
line="$(check_line store "${as_account[@]}")"
expect_line "$line" "this account may not write the file"
expect_line "$line" "sudo chmod 660"
chmod 0644 "$checked/devodiv/devodiv.mdb"
# A settings row whose pattern names no layout.
sqlite3 "$checked/devodiv/devodiv.mdb" "UPDATE devodiv_kanri_TBL SET patern = 'Q9'"
line="$(check_line store)"
expect_line "$line" 'patern "Q9" names no layout, so a write is refused'
expect_line "$line" "set patern to the store's layout letter"
# devodiv.ini gone from /etc/devodiv: a plain reinstall would not bring a conffile back.
mv "$root/etc/devodiv/devodiv.ini" "$work/devodiv.ini.removed"
line="$(check_line settings)"
expect_line "$line" "devodiv.ini in the program folder leads to"
expect_line "$line" "sudo apt install --reinstall -o Dpkg::Options::=--force-confmiss devodiv"
mv "$work/devodiv.ini.removed" "$root/etc/devodiv/devodiv.ini"

#!/usr/bin/env bash
# A real retman-server process as its operators run it: settings from the
# configuration file with the command line over them, bad values refused at
# start naming the key, secrets only from files no one else may read, the
# JSON log with its fields (a database incident's id among them), the
# journal's priorities, and a clean stop on SIGTERM.
# Usage: server_ops_test.sh RETMAN_SERVER RETMAN_CLI
set -euo pipefail
server=$1
cli=$2
work=$(mktemp -d /tmp/retman-ops.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

"$server" --db "$work/r.db" --init --seed demo --no-serve 2>/dev/null
conf=$work/server.conf
cat >"$conf" <<CONF
# a plant's settings
db = $work/r.db
listen = 127.0.0.2:0
log-format = json
log-level = debug
CONF

# Starts the server with "$@" (stderr to $work/log), waits for its port.
start() {
  rm -f "$work/out"
  "$server" "$@" >"$work/out" 2>"$work/log" &
  pid=$!
  for _ in $(seq 100); do grep -q "^listening" "$work/out" 2>/dev/null && break; sleep 0.1; done
  grep -q "^listening" "$work/out" || { cat "$work/log"; fail "server did not start with $*"; }
  where=$(awk '/^listening/ { print $2 }' "$work/out")
}
stop() {
  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" = 0 ] || fail "stopped with code $code on SIGTERM"
}
call() { RETMAN_PASSWORD=${2:-demo123} "$cli" --server "$where" -o DEMO "$1" 0001 || true; }

# 1. The file's settings, and the command line over them.
start --config "$conf"
[[ $where == 127.0.0.2:* ]] || fail "listen from the file: $where"
head -1 "$work/log" | grep -q '^{"time":' || fail "log-format from the file: $(head -1 "$work/log")"
stop
start --config "$conf" --listen 127.0.0.1:0 --log-format plain
[[ $where == 127.0.0.1:* ]] || fail "--listen over the file: $where"
grep -q '^{' "$work/log" && fail "--log-format over the file"
stop
help=$("$server" --help)
grep -q "config=/etc/retman/server.conf" <<<"$help" || fail "--help names the file"

# 2. Refused at start, naming the key and the reason; nothing served.
refused() {  # refused KEY_LINE EXPECTED_TEXT
  grep -v "^${1%% *} " "$conf" >"$work/bad.conf"
  echo "$1" >>"$work/bad.conf"
  if "$server" --config "$work/bad.conf" --no-serve >/dev/null 2>"$work/err"; then fail "\"$1\" was taken"; fi
  grep -q -- "$2" "$work/err" || fail "\"$1\" refused without \"$2\": $(cat "$work/err")"
}
refused "threads = 5000" "threads: Value 5000 not in range 0 to 1024"
refused "log-format = xml" "log-format: xml not in {plain,json}"
refused "no-such-setting = 1" "no-such-setting"
refused "listen = somewhere" "listen: must be host:port"
refused "metrics-listen = 127.0.0.1:99999" "metrics-listen: must be host:port"
"$server" --config "$work/missing.conf" --no-serve 2>"$work/err" && fail "a missing --config was taken"
grep -q "missing.conf" "$work/err" || fail "a missing --config is not named: $(cat "$work/err")"

# 3. Secrets only from files their owner alone may read.
printf 'segredo\n' >"$work/pw"
chmod 644 "$work/pw"
refused "db-password-file = $work/pw" "db-password-file: .* may be read or changed by others"
chmod 660 "$work/pw"
refused "db-password-file = $work/pw" "db-password-file: .* may be read or changed by others"
chmod 640 "$work/pw"
refused "db-password-file = $work/pw" "db-password-file: only a PostgreSQL database takes a password"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 2 2>/dev/null
chmod 644 "$work/key.pem"
refused "tls-key = $work/key.pem" "tls-key: .* may be read or changed by others"
if [ -n "${RETMAN_TEST_PG_URI:-}" ]; then
  "$server" --db "$RETMAN_TEST_PG_URI" --db-password-file "$work/pw" --init --no-serve 2>"$work/err" ||
    fail "a private password file was refused: $(cat "$work/err")"
else
  echo "note: no RETMAN_TEST_PG_URI, the password file is not tried on PostgreSQL"
fi
grep -q segredo /proc/self/environ && fail "the test leaked the password"

# 4. The JSON log: one object per line with the call's fields, and the
# incident id of a database fault.
start --config "$conf" --metrics-listen 127.0.0.1:0
metrics=$(awk '/^metrics/ { print $2 }' "$work/out")
scrape() { curl -sf "http://$metrics/metrics" | awk -v n="$1" '$1 == n { print $2 }'; }
[ "$(scrape retman_incidents_total)" = 0 ] || fail "incidents before any"
grep -q FABRICACAO <<<"$(call GetParamMaf)" || fail "GetParamMaf not answered"
call GetParamMaf wrong >/dev/null
sqlite3 "$work/r.db" "DROP TABLE TICKET"  # the next password login cannot issue its ticket
grep -q "registrada no servidor com o número" <<<"$(call GetParamMaf)" || fail "no incident shown to the client"
[ "$(scrape retman_incidents_total)" = 1 ] || fail "the incident was not counted"
stop
python3 - "$work/log" <<'PY' || fail "JSON log"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]  # every line parses
for l in lines:
    assert {"time", "level", "message", "instance"} <= l.keys(), l
call = [l for l in lines if l.get("method") == "ZUL47300.rdmRetMan.GetParamMaf" and "duration_us" in l]
assert call, "no call line"
c = call[0]
assert isinstance(c["session"], int) and c["session"] > 0 and c["operator"] == "DEMO", c
assert isinstance(c["duration_us"], int) and c["duration_us"] >= 0, c
assert c["time"].endswith("Z") and c["level"] == "debug", c
incident = [l for l in lines if "incident" in l]
assert incident and incident[0]["level"] == "error", lines[-5:]
assert incident[0]["incident"] in incident[0]["message"], incident[0]
assert any(l["level"] == "warning" and "refused" in l["message"] for l in lines)
print("json log: %d lines, call took %d us, incident %s" % (len(lines), c["duration_us"], incident[0]["incident"]))
PY

# 5. The journal: when stderr is its stream, the plain line with the level
# as its priority.
"$server" --db "$work/r.db" --init --no-serve 2>/dev/null  # the ticket table back
: >"$work/journal"
rm -f "$work/out"
(
  exec 2>>"$work/journal"
  JOURNAL_STREAM=$(stat -c '%d:%i' "$work/journal") exec "$server" --db "$work/r.db" --listen 127.0.0.1:0 >"$work/out"
) &
pid=$!
for _ in $(seq 100); do grep -q "^listening" "$work/out" 2>/dev/null && break; sleep 0.1; done
where=$(awk '/^listening/ { print $2 }' "$work/out")
call GetParamMaf wrong >/dev/null
stop
grep -q '^<6>listening on 127.0.0.1' "$work/journal" || fail "no <6> info line: $(head -3 "$work/journal")"
grep -q '^<4>login refused for operator "DEMO"' "$work/journal" || fail "no <4> warning line"
grep -qv '^<[0-7]>' "$work/journal" && fail "a journal line without priority: $(grep -v '^<[0-7]>' "$work/journal" | head -1)"

# 6. SIGTERM: the sessions end and the server says it stopped (stop() above
# checked the exit code each time).
grep -q "signal 15: stopping" "$work/journal" && grep -q "<6>stopped" "$work/journal" || fail "no stop lines"
echo "server ops: settings, refusals, secrets, JSON log, journal and stop all as expected"

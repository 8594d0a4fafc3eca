#!/usr/bin/env bash
# The Debian packages as a plant gets them: cpack builds retman-server and
# retman-host, lintian finds no error in them, systemd-analyze accepts the
# unit, and the server installed from its .deb (into a throwaway root)
# answers a login and /readyz with the libraries of its own package.
# Usage: packages_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/retman-packages.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/debs" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
server_deb=$(ls "$work"/debs/retman-server_*.deb)
host_deb=$(ls "$work"/debs/retman-host_*.deb 2>/dev/null || true)
[ -n "$host_deb" ] || echo "note: no retman-host package (built without Qt)"
echo "packages: $(cd "$work/debs" && ls -s --block-size=K ./*.deb | tr '\n' ' ')"

# Dependencies are Debian package names, found from the libraries linked.
depends=$(dpkg-deb -f "$server_deb" Depends)
echo "retman-server depends: $depends"
for need in adduser libpq5 libsqlite3-0 libssl3 libcpp-httplib0.11 libsodium23; do
  grep -q "\b$need\b" <<<"$depends" || fail "retman-server does not depend on $need"
done
if [ -n "$host_deb" ]; then
  grep -q "libqt6widgets6" <<<"$(dpkg-deb -f "$host_deb" Depends)" || fail "retman-host does not depend on Qt"
fi

lintian --fail-on error "$server_deb" $host_deb >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian found errors"; }
grep -v "^running with root" "$work/lintian.log" || true
grep -q "^E:" "$work/lintian.log" && fail "lintian error"

# Each command has its manual page, made from its own --help. The listing
# is read whole first: grep -q leaving a pipe early kills its writer, which
# pipefail would take for a failure.
server_files=$(dpkg-deb -c "$server_deb")
for page in retman-server retman-cli; do
  grep -q "usr/share/man/man1/$page.1.gz" <<<"$server_files" || fail "no manual page for $page"
done

# A throwaway root holding both packages and the system's own units, so
# that systemd-analyze resolves the unit's targets and its ExecStart.
root=$work/root
for deb in "$server_deb" $host_deb; do dpkg-deb -x "$deb" "$root"; done
unit=$root/lib/systemd/system/retman-server.service
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/" 2>/dev/null || true
verify=$(systemd-analyze --root="$root" verify retman-server.service 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify complained: $verify"
for setting in "User=retman" "Restart=on-failure" "StateDirectory=retman" "ProtectSystem=strict" "NoNewPrivileges=yes"; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
systemd-analyze security --offline=true --root="$root" retman-server.service 2>/dev/null | tail -1 || true
grep -qx "/etc/retman/server.conf" <(dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles) ||
  fail "server.conf is not a conffile"

# The installed server runs on its own package's libraries, not the build's.
ldd "$root/usr/bin/retman-server" >"$work/ldd.txt"
grep -q "not found" "$work/ldd.txt" && { cat "$work/ldd.txt"; fail "a library is missing"; }
grep "retkit" "$work/ldd.txt" | grep -qv "=> $root/usr/bin/../lib/retman-server/" && { cat "$work/ldd.txt"; fail "libraries from elsewhere"; }
help=$("$root/usr/bin/retman-server" --help)
grep -q "/etc/retman/server.conf" <<<"$help" || fail "--help does not say where settings are read"

# The packaged configuration, with the state folder moved into the root.
conf=$work/server.conf
sed -e "s|/var/lib/retman|$work/state|g" -e "s|^listen = .*|listen = 127.0.0.1:0|" \
    -e "s|^metrics-listen = .*|metrics-listen = 127.0.0.1:0|" "$root/etc/retman/server.conf" >"$conf"
mkdir -p "$work/state"
"$root/usr/bin/retman-server" --config "$conf" --init --seed demo --no-serve 2>"$work/init.log" ||
  { cat "$work/init.log"; fail "--init"; }
"$root/usr/bin/retman-server" --config "$conf" >"$work/out.txt" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do grep -q "^metrics" "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^listening/ { sub(/.*:/, "", $2); print $2 }' "$work/out.txt")
mport=$(awk '/^metrics/ { sub(/.*:/, "", $2); print $2 }' "$work/out.txt")
[ -n "$port" ] && [ -n "$mport" ] || { cat "$work/server.log"; fail "the installed server did not start"; }
answer=$(RETMAN_PASSWORD=demo123 "$root/usr/bin/retman-cli" --server "127.0.0.1:$port" -o DEMO GetParamMaf 0001)
grep -q "FABRICACAO" <<<"$answer" || fail "login and call answered: $answer"
ready=$(curl -s -o /dev/null -w "%{http_code}" "http://127.0.0.1:$mport/readyz")
[ "$ready" = 200 ] || fail "/readyz answered $ready"
[ -s "$work/state/retman.db" ] || fail "no database in the state folder"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the server stopped with code $? on SIGTERM"
server_pid=""

if [ -n "$host_deb" ]; then
  [ "$(readlink "$root/usr/bin/retman-host")" = "../lib/retman-host/retman-host" ] || fail "retman-host link"
  grep -q "not found" <<<"$(ldd "$root/usr/lib/retman-host/retman-host")" && fail "retman-host misses a library"
  for so in libzul47300.so libprq80500.so; do [ -f "$root/usr/lib/retman-host/$so" ] || fail "no $so"; done
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/retman-host" --help >/dev/null || fail "retman-host --help"
  desktop-file-validate "$root/usr/share/applications/retman-host.desktop" || fail "desktop entry"
fi
echo "packages: installed server answered a login and /readyz"

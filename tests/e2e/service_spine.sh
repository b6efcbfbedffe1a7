#!/usr/bin/env bash
# The service under the service control manager: start, the control API over HTTP/1.0, 1.1 and
# HTTP/2, the graceful stop, a restart, the console start and a port already taken.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
source "$here/lib.sh"
e2e_service_up spine
work=$E2E_WORK
expected_digest=$(sha256sum "$install_dir/demo-core.exe" | cut -c1-64)

echo "start"
status=$(setsid timeout 30 wine "$bin/service-status.exe" "$SERVICE_NAME" </dev/null 2>/dev/null | tr -d '\r')
expect_eq "RUNNING, accepting stop and pre-shutdown (0x101)" "$status" "state=4 controls=0x101 win32_exit=0 service_exit=0"

echo "ping over every protocol"
for mode in --http1.1 --http1.0 --http2-prior-knowledge; do
  reply=$(curl -s $mode -D "$work/headers" http://127.0.0.1:47992/ping)
  expect_eq "ping $mode body is the allowed digest" "$reply" "$expected_digest"
  check "ping $mode status 200" grep -q '^HTTP/[0-9.]* 200' "$work/headers"
  check "ping $mode content type" grep -qi '^content-type: text/plain; charset=utf-8' "$work/headers"
done
curl -sv --http1.1 http://127.0.0.1:47992/ping http://127.0.0.1:47992/ping/again?x=1 \
  >"$work/two" 2>"$work/two.err"
check "two HTTP/1.1 requests on one keep-alive connection" grep -q 'Re-using existing connection' "$work/two.err"
expect_eq "both keep-alive replies answered" "$(cat "$work/two")" "$expected_digest$expected_digest"
nghttp -n --no-dep -v http://127.0.0.1:47992/ping http://127.0.0.1:47992/ping/again >"$work/h2" 2>&1
check "two HTTP/2 streams on one connection both answer" \
  test "$(grep -c ':status: 200' "$work/h2")" -eq 2

echo "graceful stop"
python3 "$here/rawclient.py" hold-http1 "$work/idle1" &
python3 "$here/rawclient.py" hold-http2 "$work/idle2" &
python3 "$here/rawclient.py" slow-start "$work/busy" &
for f in idle1 idle2 busy; do
  for _ in $(seq 100); do grep -q ready "$work/$f" 2>/dev/null && break; sleep 0.1; done
done
w sc stop "$SERVICE_NAME"
sleep 1.5
check "idle HTTP/1.1 connection closed at once" grep -q '^closed' "$work/idle1"
check "idle HTTP/2 connection got GOAWAY and was closed" grep -q '^goaway closed' "$work/idle2"
expect_eq "a request in progress holds the stop" "$(service_state)" 3
curl -s --max-time 2 http://127.0.0.1:47992/ping >/dev/null
expect_eq "new connections are refused while draining" "$?" 7
touch "$work/busy.go"
check "the service reaches STOPPED after the last reply" service_wait_state 1 20
check "the request in progress got its whole reply" \
  grep -q '^status=200 body=The SHA256 hash of the program requesting execution is: \. ' "$work/busy"
expect_eq "stopped with exit code 0" "$(service_exit_code)" 0
curl -s --max-time 2 http://127.0.0.1:47992/ping >/dev/null
expect_eq "new connections are refused after the stop" "$?" 7
check "the service starts again" service_start
check "and answers again" wait_ping 20
service_stop

echo "console start"
out=$(setsid timeout 30 wine "$install_dir/quorvane-helper.exe" </dev/null 2>&1 >/dev/null)
status=$?
expect_eq "started from a console it exits 1" "$status" 1
check "one Error: line naming 1063" \
  test "$(grep -c '^Error: ' <<<"$out")" -eq 1 -a "$(grep -c '1063' <<<"$out")" -eq 1

echo "port already taken"
python3 -c 'import socket,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1",47992)); s.listen(); time.sleep(30)' &
holder=$!
sleep 0.3
w sc start "$SERVICE_NAME"
check "the service ends stopped" service_wait_state 1 20
expect_eq "with the bind error as its exit code" "$(service_exit_code)" 10048
kill "$holder"; wait "$holder" 2>/dev/null

finish

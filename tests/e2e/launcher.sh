#!/usr/bin/env bash
# Launching and ending the core process through the control API of the registered service.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
source "$here/lib.sh"
e2e_service_up launcher
core='C:\\quorvane\\demo-core.exe'
text='text/plain; charset=utf-8'

start_core() {  # start_core ARG-AS-JSON-STRING-CONTENT
  reply POST /start -H 'Content-Type: application/json' --data-binary "{\"path\":\"$core\",\"arg\":\"$1\"}"
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
# Running demo cores; an ended one may linger as a zombie until Wine reaps it, which is not running.
cores() { ps -eo stat=,args= | awk '$1 !~ /^Z/ && /demo-core\.exe/ && !/awk/' | wc -l; }
logs() { curl -s http://127.0.0.1:47992/logs; }
# The pid the demo core reported in its first line, from the newest such line in the ring.
last_core_pid() { logs | sed -n 's/^demo core pid=\([0-9]*\) .*/\1/p' | tail -1; }
wait_for_log() {  # wait_for_log PATTERN
  for _ in $(seq 100); do logs | grep -q -- "$1" && return 0; sleep 0.1; done
  return 1
}

echo "start and its argument"
expect_eq "an allowed core starts with an empty reply" "$(start_core 'hello world')" "200|$text|"
check "it got its argument as one argument" wait_for_log "crt=<$(hex 'hello world')> "
expect_eq "one core runs" "$(cores)" 1
first=$(last_core_pid)
expect_eq "a second start replies empty" "$(start_core "report-exit:$first")" "200|$text|"
check "the first core was ended with exit code 1 before the second started" \
  wait_for_log "^pid $first exit 1$"
expect_eq "still one core runs" "$(cores)" 1
expect_eq "stop replies empty" "$(reply POST /stop)" "200|$text|"
expect_eq "and no core runs afterwards" "$(cores)" 0
expect_eq "stop without a core replies empty too" "$(reply POST /stop)" "200|$text|"

echo "standard error becomes log lines"
start_core 'stderr-hex:610d0a620a63;exit:3' >/dev/null
check "a CR LF b LF c gives the entries a, b and c" wait_for_log '^c$'
check "in that order, as separate entries" grep -Pzq 'a\n\nb\n\nc\n' <(logs)
start_core 'stderr-hex:6f6b0aff0a6166746572;exit:0' >/dev/null
check "a valid line before invalid UTF-8 is kept" wait_for_log '^ok$'
sleep 0.5
check "invalid UTF-8 and everything after it is dropped" bash -c "! curl -s http://127.0.0.1:47992/logs | grep -q '^after'"

echo "many starts and stops at once"
requests=()
for i in $(seq 100); do
  start_core keep >/dev/null &
  requests+=($!)
  E2E_PROTO=--http2-prior-knowledge reply POST /stop >/dev/null &
  requests+=($!)
  if [ $((i % 2)) = 0 ]; then
    E2E_PROTO=--http2-prior-knowledge start_core keep >/dev/null &
    requests+=($!)
  fi
done
wait "${requests[@]}"  # not the prefix's wineserver, also a child of this shell
running=$(cores)
check "zero or one core runs after 250 concurrent requests ($running)" test "$running" -le 1
reply POST /stop >/dev/null
expect_eq "a running core was on record: stop ends it" "$(cores)" 0

echo "a core outlives a service stop, and the service starts again"
start_core keep >/dev/null
expect_eq "a core runs" "$(cores)" 1
check "the service stops" service_stop
expect_eq "the core keeps running" "$(cores)" 1
check "the service starts again while the core runs" service_start
check "and binds its port again" wait_ping 20
expect_eq "the new run's log is fresh" "$(logs)" "[helper] startup marker KORVEST_HELPER_PORT=47992"
pkill -f 'demo-core\.exe'

finish

#!/usr/bin/env bash
# The named-pipe self-test through the registered service, over HTTP/1.1 and HTTP/2.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
source "$here/lib.sh"
e2e_service_up pipe-probe
pid=$(setsid timeout 30 wine "$bin/service-status.exe" --pid "$SERVICE_NAME" </dev/null 2>/dev/null | tr -d '\r')
busy='{"ok":false,"listener_ok":false,"client_connect_ok":false,"roundtrip_ok":false,"timed_out":false,"error_layer":"busy","error":"another pipe probe is still running","pipe_name":""}'
success() {  # success SEQUENCE
  printf '{"ok":true,"listener_ok":true,"client_connect_ok":true,"roundtrip_ok":true,"timed_out":false,"error_layer":null,"error":null,"pipe_name":"\\\\\\\\.\\\\pipe\\\\QuorvanePipeProbe_%s_%s"}' "$pid" "$1"
}

E2E_PROTO=--http1.1
expect_eq "the first probe succeeds with sequence 0 (HTTP/1.1)" "$(reply GET /pipe-probe)" \
  "200|application/json|$(success 0)"
E2E_PROTO=--http2-prior-knowledge
expect_eq "the next one uses sequence 1 (HTTP/2)" "$(reply GET /pipe-probe)" \
  "200|application/json|$(success 1)"

# Many probes at once: exactly the ones that ran used sequence numbers, the rest were busy.
requests=()
for i in $(seq 8); do
  E2E_PROTO=$([ $((i % 2)) = 0 ] && echo --http1.1 || echo --http2-prior-knowledge)
  curl -s "$E2E_PROTO" http://127.0.0.1:47992/pipe-probe >"$E2E_WORK/probe.$i" &
  requests+=($!)
done
wait "${requests[@]}"
ran=$(grep -l '"ok":true' "$E2E_WORK"/probe.* | wc -l)
busy_count=$(grep -lFx "$busy" "$E2E_WORK"/probe.* | wc -l)
expect_eq "every concurrent answer is a success or the exact busy record" $((ran + busy_count)) 8
check "at least one concurrent probe ran" test "$ran" -ge 1
E2E_PROTO=--http1.1
expect_eq "busy answers used no sequence number" "$(reply GET /pipe-probe)" \
  "200|application/json|$(success $((2 + ran)))"

finish

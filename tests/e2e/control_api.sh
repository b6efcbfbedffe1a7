#!/usr/bin/env bash
# The control API's routes, refusals and replies against the registered service, the same over
# HTTP/1.1 and HTTP/2.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
source "$here/lib.sh"
e2e_service_up control-api
digest=$(sha256sum "$install_dir/demo-core.exe" | cut -c1-64)
text='text/plain; charset=utf-8'
not_allowed="405|$text|HTTP method not allowed"
unsupported="415|$text|The request's content-type is not supported"
missing_core='C:\\quorvane\\missing.exe'
refusal="The SHA256 hash of the program requesting execution is: . The helper program only allows execution of applications with the SHA256 hash: $digest."

for E2E_PROTO in --http1.1 --http2-prior-knowledge; do
  echo "routes over $E2E_PROTO"
  expect_eq "GET /ping" "$(reply GET /ping)" "200|$text|$digest"
  expect_eq "GET /ping with more segments and a query" "$(reply GET '/ping/x/y?q=1')" "200|$text|$digest"
  expect_eq "POST /ping" "$(reply POST /ping)" "$not_allowed"
  expect_eq "GET /start" "$(reply GET /start)" "$not_allowed"
  expect_eq "PUT /logs" "$(reply PUT /logs)" "$not_allowed"
  expect_eq "GET /" "$(reply GET /)" "$not_allowed"
  expect_eq "GET /unknown" "$(reply GET /unknown)" "$not_allowed"
  expect_eq "DELETE /stop" "$(reply DELETE /stop)" "$not_allowed"
  expect_eq "POST /start as text/plain" \
    "$(reply POST /start -H 'Content-Type: text/plain' --data-binary '{}')" "$unsupported"
  expect_eq "POST /start as */*" \
    "$(reply POST /start -H 'Content-Type: */*' --data-binary '{}')" "$unsupported"
  expect_eq "POST /start with an empty body" \
    "$(reply POST /start -H 'Content-Type: application/json')" \
    "400|$text|Request body deserialize error: EOF while parsing a value at line 1 column 0"
  expect_eq "POST /start with path only" \
    "$(reply POST /start -H 'Content-Type:' --data-binary '{"path":"x"}')" \
    "400|$text|Request body deserialize error: missing field \`arg\` at line 1 column 12"
  expect_eq "POST /start with a number for path" \
    "$(reply POST /start -H 'Content-Type: application/json' --data-binary '{"path":5,"arg":"a"}')" \
    "400|$text|Request body deserialize error: invalid type: integer \`5\`, expected a string at line 1 column 9"
  expect_eq "POST /start as an array, a missing core" \
    "$(reply POST /start -H 'Content-Type: application/json; charset=utf-8' --data-binary "[\"$missing_core\",\"a\"]")" \
    "200|$text|$refusal"
  expect_eq "POST /stop without a core" "$(reply POST /stop)" "200|$text|"
  expect_eq "a web page's Origin is refused" \
    "$(reply GET /ping -H 'Origin: https://evil.example' | cut -d'|' -f1-2)" "403|$text"
  expect_eq "a foreign Host is refused" \
    "$(reply POST /stop -H 'Host: evil.example:47992' | cut -d'|' -f1-2)" "403|$text"
  expect_eq "a loopback Origin is served" \
    "$(reply GET /ping -H 'Origin: http://localhost:3000')" "200|$text|$digest"
  head -c 2097152 /dev/zero | tr '\0' ' ' >"$E2E_WORK/big"
  big=$(reply POST /start -H 'Content-Type: application/json' --data-binary @"$E2E_WORK/big")
  check "a 2 MiB body is refused with the read error" grep -q '^400|text/plain; charset=utf-8|Request body read error: ' <<<"$big"
  expect_eq "and the server stays healthy" "$(reply GET /ping)" "200|$text|$digest"
done

echo "logs"
logs=$(reply GET /logs)
expect_eq "GET /logs is text/plain without charset" "${logs%%|*}|$(cut -d'|' -f2 <<<"$logs")" "200|text/plain"
expect_eq "the ring holds only the startup line" "$(cut -d'|' -f3- <<<"$logs")" \
  "[helper] startup marker KORVEST_HELPER_PORT=47992"

finish

# Assertions for the end-to-end scripts. Each script sources this, calls `check` and ends with
# `finish`, which prints "N passed, N failed" and sets the exit status.
E2E_PASSED=${E2E_PASSED:-0}
E2E_FAILED=${E2E_FAILED:-0}

# check "what is checked" COMMAND...: runs the command, counts and prints the outcome.
check() {
  local name=$1
  shift
  if "$@"; then
    E2E_PASSED=$((E2E_PASSED + 1))
    printf '  ok    %s\n' "$name"
  else
    E2E_FAILED=$((E2E_FAILED + 1))
    printf '  FAIL  %s\n' "$name"
  fi
}

# expect_eq "what" ACTUAL EXPECTED
expect_eq() {
  if [ "$2" == "$3" ]; then
    check "$1" true
  else
    check "$1" false
    printf '        expected: %q\n        actual:   %q\n' "$3" "$2"
  fi
}

finish() {
  printf '%s: %d passed, %d failed\n' "$(basename "$0" .sh)" "$E2E_PASSED" "$E2E_FAILED"
  [ "$E2E_FAILED" -eq 0 ]
}

# e2e_service_up NAME: a fresh Wine prefix for this script with the service installed from
# $bin (default build/windows/bin) into C:\quorvane, registered and started. Sets $install_dir
# and $bin, and stops everything again when the script exits.
e2e_service_up() {
  bin=${E2E_BIN:-$QUORVANE_ROOT/build/windows/bin}
  export WINEPREFIX=$QUORVANE_ROOT/build/e2e/wine-$1
  E2E_WORK=$(mktemp -d)
  trap 'rm -rf "$E2E_WORK"; kill $(jobs -p) 2>/dev/null; service_stop; wine_server_kill "$WINEPREFIX"' EXIT
  wine_prefix "$WINEPREFIX" fresh
  wine_server_start "$WINEPREFIX"
  install_dir=$WINEPREFIX/drive_c/quorvane
  mkdir -p "$install_dir" && cp "$bin"/*.exe "$install_dir/"
  service_install 'C:\quorvane\quorvane-helper.exe'
  if curl -s -o /dev/null --max-time 1 http://127.0.0.1:47992/ping; then
    echo "something else already serves 127.0.0.1:47992; stop it first (scripts/run stop)" >&2
    exit 1
  fi
  service_start && wait_ping 20 || { echo "the service did not start" >&2; exit 1; }
}

# reply METHOD PATH [curl args...]: prints "STATUS|CONTENT-TYPE|BODY" for one request over the
# protocol in $E2E_PROTO (--http1.1 or --http2-prior-knowledge).
reply() {
  local method=$1 path=$2
  shift 2
  curl -s "${E2E_PROTO:---http1.1}" -X "$method" -o "$E2E_WORK/body" \
    -w '%{http_code}|%{content_type}|' "$@" "http://127.0.0.1:47992$path"
  cat "$E2E_WORK/body"
}

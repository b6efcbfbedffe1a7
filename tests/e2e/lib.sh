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

#!/usr/bin/env bash
# Runs digest_bench under Wine on a fresh 64 MiB file and times sha256sum on the same file.
#   bench/digest/run.sh WINDOWS_BUILD_DIR [WINEPREFIX]
set -euo pipefail
build=$(cd "${1:?usage: run.sh WINDOWS_BUILD_DIR [WINEPREFIX]}" && pwd)
WINEPREFIX=$(realpath -m "${2:-${WINEPREFIX:-$build/../wine-test}}")
export WINEPREFIX WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/digest-bench.bin"
head -c $((64 << 20)) /dev/urandom >"$file"

sha256sum "$file" >/dev/null  # into the page cache
start=$(date +%s.%N)
expected=$(sha256sum "$file" | cut -d' ' -f1)
end=$(date +%s.%N)

setsid wine "$build/bin/digest_bench.exe" "Z:${file//\//\\}" 5 </dev/null 2>&1 | tr -d '\r' | tee "$work/out"
awk -v s="$start" -v e="$end" -v d="$expected" 'BEGIN { printf "sha256sum (Linux):             %.3f s  %s\n", e - s, d }'
grep -q "$expected" "$work/out" || { echo "digest differs from sha256sum" >&2; exit 1; }

#!/usr/bin/env bash
# Drives the native hub server and a reference nginx (64-byte body) with the same load, one after
# the other in this run: wrk (HTTP/1.1 keep-alive) and h2load (HTTP/2 prior knowledge), on
# GET /ping and GET /logs with a full ring. Prints req/s, latency and the ratios hub/nginx.
# Usage: [HUB_THREADS=N] [HUB_BUILD=DIR] bench/hub/run.sh [SECONDS]   (after scripts/build native)
# HUB_BUILD is the build folder holding bench/hub/hub_bench_server (default: build/native);
# HUB_PORT the hub's port (default 18992; the listener cannot rebind while old connections linger).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-5}
build=${HUB_BUILD:-$root/build/native}
work=$(mktemp -d)
hub_port=${HUB_PORT:-18992} nginx_h1=18993 nginx_h2=18994
trap 'kill $(jobs -p) 2>/dev/null; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT

# One worker thread, like the one nginx worker it is compared with.
"$build/bench/hub/hub_bench_server" $hub_port "${HUB_THREADS:-1}" &
body=$(printf '%064d' 0)
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  http2_max_requests 100000000;
  server { listen 127.0.0.1:$nginx_h1; location / { default_type text/plain; return 200 "$body"; } }
  server { listen 127.0.0.1:$nginx_h2 http2; location / { default_type text/plain; return 200 "$body"; } }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
sleep 0.5

wrk_run() {  # wrk_run URL -> "reqs p99ms"
  wrk -t1 -c16 -d"${secs}s" --latency "$1" | awk '
    /Requests\/sec/ {r=$2}
    /^ +99%/ {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000} p=v}
    END {printf "%s %s\n", r, p}'
}
h2_run() {  # h2_run URL -> "reqs meanms maxms"
  h2load -c16 -m10 -D"$secs" "$1" 2>/dev/null | awk '
    /^finished in/ {for(i=1;i<=NF;i++) if ($i ~ /req\/s/) {r=$(i-1)}}
    /^time for request:/ {m=$6; x=$4}
    function ms(v) { if (v ~ /us$/) {sub(/us/,"",v); return v/1000} if (v ~ /ms$/) {sub(/ms/,"",v); return v} sub(/s/,"",v); return v*1000 }
    END {printf "%s %s %s\n", r, ms(m), ms(x)}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

printf '%-26s %12s %10s %12s %10s %8s\n' "load" "hub req/s" "hub p99" "nginx req/s" "nginx p99" "ratio"
for path in ping logs; do
  read -r h r_hp <<<"$(wrk_run "http://127.0.0.1:$hub_port/$path")"
  read -r n r_np <<<"$(wrk_run "http://127.0.0.1:$nginx_h1/$path")"
  printf '%-26s %12s %8sms %12s %8sms %8s\n' "HTTP/1.1 GET /$path" "$h" "$r_hp" "$n" "$r_np" "$(ratio "$h" "$n")"
done
printf '%-26s %12s %10s %12s %10s %8s\n' "" "hub req/s" "hub mean" "nginx req/s" "nginx mean" "ratio"
for path in ping logs; do
  read -r h hm hx <<<"$(h2_run "http://127.0.0.1:$hub_port/$path")"
  read -r n nm nx <<<"$(h2_run "http://127.0.0.1:$nginx_h2/$path")"
  printf '%-26s %12s %8sms %12s %8sms %8s\n' "h2c GET /$path" "$h" "$hm" "$n" "$nm" "$(ratio "$h" "$n")"
done
echo "(h2load reports no percentiles: mean request time shown for h2c; wrk's p99 for HTTP/1.1)"

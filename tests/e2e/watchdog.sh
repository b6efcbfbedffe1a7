#!/usr/bin/env bash
# The watchdog with its real schedule against the registered service: a stand-in GUI runs with a
# valid owner marker, then dies with the proxy on; the watchdog confirms the residue and switches
# the proxy off. Then a GUI dies while something else keeps its port: the proxy stays on.
# About four minutes: the first pass comes 60 s after the start, the next every 30 s.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/wine.sh"
source "$here/lib.sh"
e2e_service_up watchdog
data=$WINEPREFIX/drive_c/ProgramData/Quorvane
log=$data/helper.log
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
sid='S-1-5-21-0-0-0-1000'

reg_get() { setsid timeout 30 wine "$bin/reg-write.exe" get "$settings" "$1" </dev/null 2>/dev/null | tr -d '\r'; }
utf16_hex() { printf '%s' "$1" | iconv -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }
# wait_log PATTERN SECONDS: until a line of helper.log matches (fixed string).
wait_log() {
  for _ in $(seq $(($2 * 10))); do grep -qF -- "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "        helper.log so far:" && sed 's/^/          /' "$log" 2>/dev/null
  return 1
}
# start_gui PORT: a stand-in GUI that holds its lock, writes its marker, sets the proxy to
# 127.0.0.1:PORT and listens there; prints its Linux pid.
start_gui() {
  local ready=$E2E_WORK/gui-$1.ready
  setsid wine "$bin/stand-in-gui.exe" --set-proxy --listen --port "$1" \
    --ready-file "Z:${ready//\//\\}" </dev/null >"$E2E_WORK/gui-$1.out" 2>&1 &
  for _ in $(seq 300); do [ -f "$ready" ] && break; sleep 0.1; done
  pgrep -f "stand-in-gui.exe.*--port $1" | head -1
}
gui_windows_pid() { sed -n 's/.*"pid":\([0-9]*\).*/\1/p' "$data/proxy_owner.json"; }

echo "a GUI dies with the proxy on"
gui=$(start_gui 17890)
check "the stand-in GUI is up" test -n "$gui"
pid=$(gui_windows_pid)
check "the first pass sees it alive" \
  wait_log "[watchdog] observed alive: sid=$sid pid=$pid proxy=127.0.0.1:17890" 90
check "and bails with gui-alive" wait_log "[watchdog] bail(Startup): gui-alive" 5
kill -KILL "$gui"
check "the next pass suspects residue" \
  wait_log "[watchdog] pending(Periodic): residue suspected, awaiting 30s confirmation" 45
check "and cleans it after the confirmation" \
  wait_log "[watchdog] cleaned ProxyEnable=0 (after-confirmation): observed alive " 45
check "the cleaned line names the GUI's pid" \
  grep -qE "cleaned ProxyEnable=0 \(after-confirmation\): observed alive [0-9]+ms ago pid=$pid$" "$log"
expect_eq "ProxyEnable is REG_DWORD 0" "$(reg_get ProxyEnable)" "4 00000000"
expect_eq "ProxyServer is unchanged" "$(reg_get ProxyServer)" "1 $(utf16_hex 127.0.0.1:17890)0000"
check "the owner marker is gone" test ! -e "$data/proxy_owner.json"
check "every line has the file log's format" \
  bash -c "! grep -vE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z	\[watchdog\] ' '$log'"

echo "a GUI dies while something else listens on its port"
gui=$(start_gui 17891)
check "a pass sees the second GUI alive" \
  wait_log "proxy=127.0.0.1:17891" 45
kill -KILL "$gui"
python3 -c 'import socket,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1",17891)); s.listen(); time.sleep(120)' &
listener=$!
check "the next pass finds an alien owner on the port" \
  wait_log "[watchdog] bail(Periodic): alien-owner-on-same-port" 45
expect_eq "the proxy stays on" "$(reg_get ProxyEnable)" "4 01000000"
check "the marker stays" test -e "$data/proxy_owner.json"
kill "$listener"

finish

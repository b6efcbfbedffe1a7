# Wine helpers shared by scripts/run and the tests. Source it; it defines functions only.
# Every wine call is detached from the terminal (setsid, </dev/null) and bounded by a timeout.

QUORVANE_ROOT=${QUORVANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
SERVICE_NAME=QuorvaneHelperService
WINE_TEMPLATE="$QUORVANE_ROOT/build/wine-template"
export WINEDEBUG=-all

# Runs a Windows program in $WINEPREFIX; its output goes to $WINE_LOG (default /dev/null).
w() { setsid timeout "${WINE_TIMEOUT:-60}" wine "$@" </dev/null >>"${WINE_LOG:-/dev/null}" 2>&1; }

wine_server_kill() {
  WINEPREFIX=$1 timeout 30 wineserver -k 2>/dev/null || true
  WINEPREFIX=$1 timeout 60 wineserver -w 2>/dev/null || true
}

# A booted prefix in which services see ProgramData = C:\ProgramData, as on Windows, made once
# and copied for every fresh prefix (a copy takes about a second, a boot ten).
wine_template() {
  [ -f "$WINE_TEMPLATE/.quorvane-ready" ] && return 0
  rm -rf "$WINE_TEMPLATE"
  (
    export WINEPREFIX=$WINE_TEMPLATE
    w wineboot -i
    wine_server_kill "$WINEPREFIX"
    w reg add 'HKCU\Environment' /v ProgramData /t REG_SZ /d 'C:\ProgramData' /f
    w reg add 'HKCU\Environment' /v ALLUSERSPROFILE /t REG_SZ /d 'C:\ProgramData' /f
    wine_server_kill "$WINEPREFIX"
  )
  touch "$WINE_TEMPLATE/.quorvane-ready"
}

# wine_prefix DIR [fresh]: makes DIR a prepared prefix (a fresh copy when asked or missing).
wine_prefix() {
  local dir=$1 fresh=${2:-}
  if [ -n "$fresh" ] || [ ! -f "$dir/.quorvane-ready" ]; then
    wine_server_kill "$dir"
    wine_template
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    cp -a "$WINE_TEMPLATE" "$dir"
  fi
}

# Keeps the prefix's wineserver alive between calls (without it Wine ends services ~1.5 s after
# the last client exits).
wine_server_start() {
  local dir=$1
  # A second persistent server for the same prefix just exits.
  WINEPREFIX=$dir setsid wineserver -p -f </dev/null >/dev/null 2>&1 &
  sleep 0.3
  # Start the prefix's own system processes now, detached from us: started by a later program
  # they would inherit that program's output pipes and keep its reader (ctest) waiting.
  WINEPREFIX=$dir w cmd /c exit
}

# Prints the service's state number (1 stopped, 2 start pending, 3 stop pending, 4 running) or
# "none" when it is not registered.
service_state() {
  setsid timeout 30 wine sc query "$SERVICE_NAME" </dev/null 2>/dev/null | tr -d '\r' |
    awk '/STATE/{print $3; f=1} END{if(!f) print "none"}'
}

# The Win32 exit code the service control manager last saw.
service_exit_code() {
  setsid timeout 30 wine sc query "$SERVICE_NAME" </dev/null 2>/dev/null | tr -d '\r' |
    awk '/WIN32_EXIT_CODE/{print $3}'
}

# service_wait_state STATE [SECONDS]
service_wait_state() {
  local want=$1 limit=${2:-30} waited=0
  while [ "$(service_state)" != "$want" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && return 1
  done
  return 0
}

# service_install WINDOWS_PATH_OF_EXE: registers (or re-registers) the own-process service.
service_install() {
  if [ "$(service_state)" != none ]; then
    service_stop || true
    w sc delete "$SERVICE_NAME" || true
  fi
  w sc create "$SERVICE_NAME" binPath= "$1" type= own start= demand
}

service_start() {
  w sc start "$SERVICE_NAME" || return 1
  service_wait_state 4 30
}

service_stop() {
  local state
  state=$(service_state)
  [ "$state" = 1 ] || [ "$state" = none ] && return 0
  w sc stop "$SERVICE_NAME" || true
  service_wait_state 1 60
}

# wait_ping [SECONDS]: until GET /ping answers on the control API.
wait_ping() {
  local limit=${1:-30} waited=0
  until curl -s -o /dev/null --max-time 1 http://127.0.0.1:47992/ping; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && return 1
  done
}

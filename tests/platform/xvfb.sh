#!/bin/sh
# xvfb.sh: starts and stops the Xvfb server of the X11 tests.
#   xvfb.sh start STATE   starts Xvfb on a free display (-displayfd) and
#                         writes "DISPLAYNUMBER PID" to STATE
#   xvfb.sh start STATE private
#                         the same server, open only to clients that hold
#                         its cookie: STATE gets "DISPLAYNUMBER PID
#                         AUTHORITYFILE", the XAUTHORITY file of its
#                         clients; the start fails unless the server takes
#                         that cookie and refuses a client without it, so
#                         that the display is this caller's own
#   xvfb.sh stop STATE    ends that server by its process id
set -eu
command=$1
state=$2
private=${3:-}

case "$command" in
start)
  rm -f "$state"
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  mkfifo "$dir/displayfd"
  auth=""
  if [ "$private" = private ]; then
    # The server reads its cookie from a file of its own; the clients'
    # file gets the same cookie once the display number is known.
    cookie=$(mcookie)
    rm -f "$state.server-auth" "$state.xauthority"
    xauth -q -f "$state.server-auth" add :0 . "$cookie" 2>/dev/null
    auth="-auth $state.server-auth"
  fi
  # The server must not hold the test's output open, or CTest would wait
  # for it.
  # shellcheck disable=SC2086
  Xvfb -displayfd 3 -nolisten tcp -noreset $auth -screen 0 1280x1024x24 \
    3>"$dir/displayfd" </dev/null >"$state.log" 2>&1 &
  pid=$!
  # Xvfb writes the display number once it accepts connections.
  display=$(timeout 30 head -n 1 "$dir/displayfd" || true)
  if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$state.log" >&2 || true
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  if [ "$private" = private ]; then
    xauth -q -f "$state.xauthority" add ":$display" . "$cookie" 2>/dev/null
    if ! XAUTHORITY="$state.xauthority" DISPLAY=":$display" \
      timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 ||
      XAUTHORITY=/dev/null DISPLAY=":$display" \
        timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; then
      echo "Xvfb :$display is not this test's own server" >&2
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
    echo "$display $pid $state.xauthority" >"$state"
  else
    echo "$display $pid" >"$state"
  fi
  echo "Xvfb :$display (pid $pid)"
  ;;
stop)
  if [ ! -f "$state" ]; then
    exit 0
  fi
  read -r display pid _ <"$state"
  rm -f "$state" "$state.server-auth" "$state.xauthority"
  kill "$pid" 2>/dev/null || exit 0
  # Bounded wait for the server to exit (a zombie has exited).
  timeout 10 sh -c "while ps -o stat= -p $pid | grep -qv Z; do sleep 0.02; done" ||
    true
  echo "Xvfb :$display stopped"
  ;;
*)
  echo "usage: xvfb.sh start|stop STATE" >&2
  exit 2
  ;;
esac

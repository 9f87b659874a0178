#!/bin/sh
# xvfb.sh: starts and stops the Xvfb server of the X11 tests.
#   xvfb.sh start STATE   starts Xvfb on a free display (-displayfd) and
#                         writes "DISPLAYNUMBER PID" to STATE
#   xvfb.sh stop STATE    ends that server by its process id
set -eu
command=$1
state=$2

case "$command" in
start)
  rm -f "$state"
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  mkfifo "$dir/displayfd"
  # The server must not hold the test's output open, or CTest would wait
  # for it.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 \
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
  echo "$display $pid" >"$state"
  echo "Xvfb :$display (pid $pid)"
  ;;
stop)
  if [ ! -f "$state" ]; then
    exit 0
  fi
  read -r display pid <"$state"
  rm -f "$state"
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

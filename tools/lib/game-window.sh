# Sourced by the window checks. game_window SECONDS: the X window id of the game's window once SDL
# has settled on one, or status 1 after SECONDS. SDL may make the window again as it sets up its
# renderer (a window for OpenGL, then one without), so an id seen once can be gone a moment later:
# the newest window called Skerrow, the same on two looks a quarter of a second apart. On failure
# it says on stderr which windows it saw.
game_window() {
  local end=$((SECONDS + $1)) id="" again=""
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --name '^Skerrow$' 2>/dev/null | sed -n '$p') || true
    if [ -n "$id" ]; then
      sleep 0.25
      again=$(xdotool search --name '^Skerrow$' 2>/dev/null | sed -n '$p') || true
      [ "$id" = "$again" ] && { echo "$id"; return 0; }
    else
      sleep 0.1
    fi
  done
  echo "windows called Skerrow at the end: $(xdotool search --name '^Skerrow$' 2>/dev/null | tr '\n' ' ')" >&2
  return 1
}

# start_openbox LOG SECONDS: openbox on $DISPLAY, once wmctrl sees it; its pid on stdout, or status
# 1 after SECONDS. With several X servers starting at once, openbox can fail to open a display that
# has just come up ("Failed to open the display"): an openbox that ends on its own is started again.
start_openbox() {
  local log=$1 end=$((SECONDS + $2)) pid
  while [ $SECONDS -lt $end ]; do
    openbox --sm-disable >>"$log" 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do
      if timeout 5 wmctrl -m 2>/dev/null | grep -qi openbox; then
        echo "$pid"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    sleep 0.5
  done
  return 1
}

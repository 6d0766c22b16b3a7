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

# key_taken TRACE WINDOW SECONDS: a key the game has no use for (Shift, traced with code 0) typed
# into its window has reached it: the trace has one more released key than before. The game time
# of the frame that took it on stdout; status 1 after SECONDS.
key_taken() {
  local trace=$1 end=$((SECONDS + $3)) before
  before=$(grep -c '"ev":"key","phase":"released"' "$trace" 2>/dev/null || true)
  xdotool key --window "$2" shift 2>/dev/null || true
  until [ "$(grep -c '"ev":"key","phase":"released"' "$trace" 2>/dev/null || true)" -gt "$before" ]; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
  grep '"ev":"key","phase":"released"' "$trace" | tail -n 1 | sed -n 's/^{"t":\([0-9.]*\),.*/\1/p'
}

# frame_drawn TRACE WINDOW SECONDS: the game has drawn a frame that began after now, with whatever
# reached it before (a new size, a click): a frame takes its input, steps, draws and shows the
# picture before the next one takes any, so the frame that took one key was shown once another
# frame has taken a second.
frame_drawn() {
  key_taken "$@" >/dev/null && key_taken "$@" >/dev/null
}

# game_time_past TRACE WINDOW T SECONDS: the game's own clock (which a loaded machine slows far
# below the wall clock's) has passed T seconds: keys are typed until one is taken at or after T.
game_time_past() {
  local trace=$1 w=$2 until=$3 end=$((SECONDS + $4)) t
  while [ $SECONDS -lt $end ]; do
    t=$(key_taken "$trace" "$w" $((end - SECONDS))) || return 1
    awk -v t="$t" -v u="$until" 'BEGIN { exit !(t + 0 >= u + 0) }' && return 0
  done
  return 1
}

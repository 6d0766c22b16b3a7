# Sourced by the window checks. own_out NAME: makes $out and takes it for this run. Another run of
# the same check on the same build (two test runs at once) keeps the folder, and this one takes a
# fresh folder beside it, so neither reads a picture or a trace the other is writing.
own_out() {
  mkdir -p "$out"
  exec 9>"$out/.lock"
  if ! flock -n 9; then
    out=$(mktemp -d "$out.XXXXXX")
    echo "$1: $out (another run has the usual folder)"
  fi
}

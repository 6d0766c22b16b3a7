# Sourced by the window checks. say_why NAME: a command that fails where no check of the script
# names the reason (set -e would end the script without a word) still ends it with one line saying
# where, what and with which status. errtrace carries the trap into functions and subshells.
say_why() {
  set -o errtrace
  trap 'status=$?; echo "'"$1"': FAILED at line $LINENO (status $status): $BASH_COMMAND" >&2' ERR
}

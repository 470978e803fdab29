# Shared by the scripts that show the wizard on a private virtual display (sourced, not run):
# the pictures for a person to look at and the walk of its accessibility tree. The end-to-end
# test programs of a build (in English and in German), and the display (Xvfb), whose socket
# under /tmp/.X11-unix the program reaches from inside its own network namespace. Sets
# test_program, german_program, sudo, scratch (a folder removed at the end), display and
# xvfb_pid; the EXIT trap ends the display and removes the folder.

# find_e2e_program [build dir] [german]: the build's end-to-end test, release first, else
# default; with "german", the German one too, both from the one build that holds them (or,
# when none does, the build that has the English one, so that the German one is named missing).
find_e2e_program() {
  local build=${1:-} candidate program complete english=
  local -a wanted=(e2e_wizard_test)
  if [ "${2:-}" = german ]; then
    wanted+=(e2e_german_test)
  fi
  if [ -z "$build" ]; then
    for candidate in build/release build/default; do
      complete=yes
      for program in "${wanted[@]}"; do
        if [ ! -x "$candidate/tests/e2e/$program" ]; then
          complete=
        fi
      done
      if [ -n "$complete" ]; then
        build=$candidate
        break
      fi
      if [ -z "$english" ] && [ -x "$candidate/tests/e2e/e2e_wizard_test" ]; then
        english=$candidate
      fi
    done
    build=${build:-$english}
  fi
  test_program="${build:-build/release}/tests/e2e/e2e_wizard_test"
  german_program="${build:-build/release}/tests/e2e/e2e_german_test"
  for program in "${wanted[@]}"; do
    if [ ! -x "${build:-build/release}/tests/e2e/$program" ]; then
      echo "Not built yet: ${build:-build/release}/tests/e2e/$program (build first, e.g. cmake --preset release && cmake --build --preset release)." >&2
      exit 1
    fi
  done
}

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

xvfb_pid=
scratch=$(mktemp -d)
cleanup_virtual_display() {
  trap - EXIT INT TERM
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup_virtual_display EXIT
trap 'exit 130' INT TERM

# draw_pages PROGRAM TEST FOLDER WHAT [NAME=VALUE...]: runs one end-to-end test on the display,
# inside its own network namespace, with its pictures going to FOLDER (made here, writable by
# the test) and the variables given; on failure shows its output and ends the script, naming
# WHAT ran.
draw_pages() {
  local program=$1 test=$2 folder=$3 what=$4
  shift 4
  mkdir -p "$folder"
  chmod 777 "$folder"
  $sudo env DISPLAY="$display" QT_QPA_PLATFORM=xcb VQ7310_SCREENSHOT_DIR="$folder" "$@" \
    tests/run_in_netns.sh "$program" --gtest_filter="$test" >"$folder/test.log" 2>&1 || {
    cat "$folder/test.log" >&2
    echo "The $what failed; no picture was changed." >&2
    exit 1
  }
}

# start_virtual_display WIDTHxHEIGHT: Xvfb on a display number nobody uses, back once it answers.
start_virtual_display() {
  local n display_number=
  for n in $(seq 73 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      display_number=$n
      break
    fi
  done
  if [ -z "$display_number" ]; then
    echo "No free X display number." >&2
    exit 1
  fi
  display=":$display_number"
  Xvfb "$display" -screen 0 "$1x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    if xdpyinfo -display "$display" >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      xvfb_pid=
      echo "Xvfb did not start on $display." >&2
      exit 1
    fi
    sleep 0.1
  done
  # The test, run as root inside its namespace, writes its pictures here.
  chmod 777 "$scratch"
}

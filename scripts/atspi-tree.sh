#!/usr/bin/env bash
# Walks the wizard's accessibility tree as a screen reader sees it: the program runs on a
# private virtual display (Xvfb, Qt's xcb platform) with its own session bus and accessibility
# bus, inside a private network namespace, and a pyatspi walk lists every shown object of the
# adapter page and, after Next, of the locate page, marking those with no name or no role of
# their own; then it presses Start Search and lists the labels whose new text the bus carried
# as a change of their accessible name (what a screen reader hears of the status line).
# Nothing touches the machine's own networks or displays. Needs root (network namespaces),
# xvfb, dbus-daemon, at-spi2-core and python3-pyatspi (scripts/install-deps.sh).
#
#   scripts/atspi-tree.sh [build dir]     (default: build/default)
# Ends with status 1 when an object lacks a name or a role, or no name change was heard.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
program="$build/app/vq7310-upgrade"
if [ ! -x "$program" ]; then
  echo "Not built yet: $program" >&2
  exit 1
fi

# The display, on a number nobody uses; it is ended, whatever happens, when this script ends.
source scripts/virtual-display.sh
start_virtual_display 1024x768

status=0
$sudo env DISPLAY="$display" tests/run_in_netns.sh dbus-run-session -- bash -c '
  set -euo pipefail
  program=$1
  # One adapter with an address, as in the tests: the adapter page takes it at once.
  ip link add vqs1 type veth peer name vqs0
  ip addr add 10.214.0.1/24 dev vqs0
  ip link set vqs0 up
  ip link set vqs1 up
  for _ in $(seq 100); do ip -o link show vqs0 | grep -q "state UP" && break; sleep 0.02; done
  # The program and the accessibility bus this session started end with it.
  app=
  launcher=
  cleanup() {
    local pid
    for pid in $app $launcher; do
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  }
  trap cleanup EXIT
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 1
  "$program" >/dev/null 2>&1 &
  app=$!
  /usr/bin/python3 - "$(basename "$program")" <<"EOF"
import sys, time
import pyatspi

name = sys.argv[1]
faults = 0

def find_app():
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)
    sys.exit("the program did not show up on the accessibility bus")

def walk(node, depth):
    global faults
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        role = child.getRole()
        # Rows and cells are named by the data they hold.
        if role in (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TABLE_ROW, pyatspi.ROLE_LIST_ITEM):
            continue
        bad = not child.name.strip() or role in (pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID)
        faults += bad
        print("%s%s %s %r" % ("  " * depth, "!!" if bad else "  ", child.getRoleName(), child.name))
        walk(child, depth + 1)

def window(app):
    for _ in range(100):
        for top in app:
            if top is not None and top.getState().contains(pyatspi.STATE_SHOWING):
                return top
        time.sleep(0.1)
    sys.exit("the program shows no window")

app = find_app()
top = window(app)
print("== adapter page:", top.name)
walk(top, 1)
# Next, by its accessible action, as a screen reader would press it.
def press(node, label):
    for child in node:
        if child.name == label and child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            child.queryAction().doAction(0)
            return True
        if press(child, label):
            return True
    return False
if press(top, "Next >"):
    time.sleep(1)
    print("== locate page:", top.name)
    walk(top, 1)
    # Start Search: the new text of the status line reaches the bus as a change of its name.
    from gi.repository import GLib
    heard = []
    def listener(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_LABEL:
            heard.append(event.source.name)
    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name")
    GLib.timeout_add(300, lambda: press(top, "Start Search") and False)
    GLib.timeout_add(3000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    print("== heard as name changes after Start Search:", heard)
    if not heard:
        faults += 1
sys.exit(1 if faults else 0)
EOF
' bash "$program" || status=$?
exit "$status"

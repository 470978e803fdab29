#!/usr/bin/env python3
"""vq7310ctl on a terminal waits for what only the person at it can give: a password typed as an
empty line is asked for again, and a device whose restart command could not be sent is named
with the request to power-cycle it, and its run waits for Enter. While it checks a typed
address that does not answer, it says which address it waits for.

Runs inside a fresh network namespace of its own (unshare --net), where a veth pair, both ends
in the namespace, gives vq7310ctl an adapter it can choose (loopback is never one); the emulator
plays the devices on the pair's other end, reached as typed addresses.

Usage: terminal_questions_test.py EMULATOR VQ7310CTL
"""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time

COMPUTER = "10.213.0.1"
PROTECTED = "10.213.0.6"  # asks for a password
UNRESTARTABLE = "10.213.0.7"  # refuses the restart command after its upload check
SILENT = "10.213.0.8"  # takes the connection to its page and never answers
PASSWORD = b"demo7310"


def ip(*args):
    subprocess.run(["ip", *args], check=True)


def until(master, seen, text, seconds=30, start=0):
    """Reads the terminal into `seen` until `text` shows past `start`."""
    end = time.monotonic() + seconds
    while text not in seen[start:] and time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
    return seen


def on_terminal(program, *arguments):
    master, terminal = os.openpty()

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    run = subprocess.Popen([program, *arguments], stdin=terminal, stdout=terminal,
                           stderr=terminal, preexec_fn=own_terminal, close_fds=True)
    return master, terminal, run


def end(master, terminal, run, failures):
    """Two interrupts end the run and every device's run under way."""
    for _ in range(2):
        if run.poll() is None:
            run.send_signal(signal.SIGINT)
            time.sleep(0.3)
    try:
        run.wait(timeout=10)
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        failures.append("vq7310ctl did not end")
    os.close(master)
    os.close(terminal)


def empty_password_is_asked_again(program):
    failures = []
    master, terminal, run = on_terminal(program, "upgrade", "--adapter", COMPUTER, PROTECTED)
    seen = until(master, b"", b"[y/N]")
    if b"[y/N]" not in seen:
        failures.append("no question; the terminal showed: %r" % seen)
    else:
        os.write(master, b"y\r")
        seen = until(master, seen, b"Password")
        asked = len(seen)
        os.write(master, b"\r")
        seen = until(master, seen, b"Nothing was typed", seconds=5, start=asked)
        again = seen.find(b"Nothing was typed", asked)
        seen = until(master, seen, b"Password", seconds=5, start=max(again, asked))
        if again < 0 or b"Password" not in seen[again:]:
            failures.append("an empty password was not asked for again: %r" % seen[asked:])
        else:
            os.write(master, PASSWORD + b"\r")
            # The live line may show the upload's status for less than one redraw; the check
            # that follows it shows that the device got past the login.
            seen = until(master, seen, b"Confirming upload success", start=again)
            if b"Confirming upload success" not in seen[again:]:
                failures.append("the password typed the second time was not taken: %r"
                                % seen[again:])
    end(master, terminal, run, failures)
    return failures


def power_cycle_waits_for_enter(program):
    failures = []
    master, terminal, run = on_terminal(program, "upgrade", "--yes", "--adapter", COMPUTER,
                                        UNRESTARTABLE)
    seen = until(master, b"", b"press Enter", seconds=60)
    if b"press Enter" not in seen:
        failures.append("no request to power-cycle the device: %r" % seen)
    else:
        asked = len(seen)
        # Nothing goes on while nobody has pressed Enter.
        seen = until(master, seen, b"Installing new firmware", seconds=8, start=asked)
        if b"Installing new firmware" in seen[asked:] or run.poll() is not None:
            failures.append("the run went on without Enter: %r" % seen[asked:])
        os.write(master, b"\r")
        seen = until(master, seen, b"Installing new firmware", seconds=20, start=asked)
        if b"Installing new firmware" not in seen[asked:]:
            failures.append("the run did not go on after Enter: %r" % seen[asked:])
    end(master, terminal, run, failures)
    return failures


def the_wait_for_a_check_is_shown(program):
    failures = []
    for command in ("show", "upgrade"):
        master, terminal, run = on_terminal(program, command, "--adapter", COMPUTER, SILENT)
        text = b"Checking the device at " + SILENT.encode()
        seen = until(master, b"", text, seconds=5)
        if text not in seen:
            failures.append("%s: nothing said what it waits for: %r" % (command, seen))
        end(master, terminal, run, failures)
    return failures


def main():
    emulator, program = sys.argv[1], sys.argv[2]
    ip("link", "add", "vq-tq-pc", "type", "veth", "peer", "name", "vq-tq-dev")
    ip("addr", "add", COMPUTER + "/24", "dev", "vq-tq-pc")
    for device in (PROTECTED, UNRESTARTABLE, SILENT):
        ip("addr", "add", device + "/24", "dev", "vq-tq-dev")
    # Between two addresses of one namespace the packets go over loopback.
    for ifname in ("lo", "vq-tq-pc", "vq-tq-dev"):
        ip("link", "set", ifname, "up")
    devices = subprocess.Popen(
        [emulator, "--address", PROTECTED, "--password", PASSWORD.decode(), "--address",
         UNRESTARTABLE, "--refuse-after-upload-check", "3000", "--address", SILENT,
         "--http-fault", "never-answer"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failed = False
    try:
        time.sleep(0.3)
        if devices.poll() is not None:
            print("FAIL: the emulator did not start")
            return 1
        for name, case in (("an empty password", empty_password_is_asked_again),
                           ("a power cycle", power_cycle_waits_for_enter),
                           ("a check that waits", the_wait_for_a_check_is_shown)):
            for failure in case(program):
                print("FAIL: %s: %s" % (name, failure))
                failed = True
    finally:
        devices.terminate()
        devices.wait()
    if failed:
        return 1
    print("an empty password is asked for again, a power cycle is waited for, and the wait for "
          "a check is shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())

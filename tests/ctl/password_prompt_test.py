#!/usr/bin/env python3
"""vq7310ctl asks for a device's password on its terminal with echo off; a signal that ends it
in the middle of the question leaves the terminal as it found it, echo on.

Runs inside a fresh network namespace of its own (unshare --net), where a veth pair, both ends
in the namespace, gives vq7310ctl an adapter it can choose (loopback is never one); the emulator
plays a password-protected device on the pair's other end, reached as a typed address.

Usage: password_prompt_test.py EMULATOR VQ7310CTL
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
DEVICE = "10.213.0.6"


def ip(*args):
    subprocess.run(["ip", *args], check=True)


def until(master, seen, text, seconds=20):
    end = time.monotonic() + seconds
    while text not in seen and time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
    return seen


def echo_on(fd):
    return bool(termios.tcgetattr(fd)[3] & termios.ECHO)


def ask_and_end_with(emulator, program, ending):
    """Starts an upgrade of the protected device on a fresh terminal, answers the question, and
    sends `ending` while the password is asked for. The failures, as texts."""
    master, terminal = os.openpty()

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    run = subprocess.Popen([program, "upgrade", "--adapter", COMPUTER, DEVICE], stdin=terminal,
                           stdout=terminal, stderr=terminal, preexec_fn=own_terminal,
                           close_fds=True)
    failures = []
    seen = until(master, b"", b"[y/N]")
    if b"[y/N]" not in seen:
        failures.append("no question; the terminal showed: %r" % seen)
    else:
        os.write(master, b"y\r")
        seen = until(master, seen, b"Password")
        if b"Password" not in seen:
            failures.append("no password prompt; the terminal showed: %r" % seen)
        else:
            time.sleep(0.2)
            if echo_on(terminal):
                failures.append("the password is asked for with echo on")
            ending(master, run)
    try:
        run.wait(timeout=10)
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        failures.append("vq7310ctl did not end")
    if not echo_on(terminal):
        failures.append("the terminal is left with echo off")
    os.close(master)
    os.close(terminal)
    return failures


def main():
    emulator, program = sys.argv[1], sys.argv[2]
    ip("link", "add", "vq-pw-pc", "type", "veth", "peer", "name", "vq-pw-dev")
    ip("addr", "add", COMPUTER + "/24", "dev", "vq-pw-pc")
    ip("addr", "add", DEVICE + "/24", "dev", "vq-pw-dev")
    # Between two addresses of one namespace the packets go over loopback.
    for ifname in ("lo", "vq-pw-pc", "vq-pw-dev"):
        ip("link", "set", ifname, "up")
    device = subprocess.Popen([emulator, "--address", DEVICE, "--password", "demo7310"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cases = {
        "Ctrl+C": lambda master, run: os.write(master, b"\x03"),
        "SIGTERM": lambda master, run: run.send_signal(signal.SIGTERM),
        "the terminal hanging up": lambda master, run: run.send_signal(signal.SIGHUP),
    }
    failed = False
    try:
        time.sleep(0.3)
        if device.poll() is not None:
            print("FAIL: the emulator did not start")
            return 1
        for name, ending in cases.items():
            for failure in ask_and_end_with(emulator, program, ending):
                print("FAIL: ended by %s: %s" % (name, failure))
                failed = True
    finally:
        device.terminate()
        device.wait()
    if failed:
        return 1
    print("the terminal keeps its echo whatever ends the password question")
    return 0


if __name__ == "__main__":
    sys.exit(main())

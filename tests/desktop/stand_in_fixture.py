"""Starts or stops the training-service stand-in that the desktop tests signing in share.

The build's web bundle names one loopback port for the account service, so the tests that sign in cannot each have a
stand-in of their own at once. CTest starts this one before them and stops it after the last; each test signs in with
tokens of its own, so they run side by side.

    stand_in_fixture.py start <pid file>
    stand_in_fixture.py stop <pid file>
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from signin_backend_test import REPO, STAND_IN_PORT, accepting, wait_until  # noqa: E402


def start(pid_file):
    if accepting(STAND_IN_PORT):
        raise SystemExit(f"port {STAND_IN_PORT} of the training-service origin is already taken")
    process = subprocess.Popen(
        ["node", os.path.join(REPO, "tests/stand-ins/training-service/server.mjs"), "--port", str(STAND_IN_PORT)],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    with open(pid_file, "w") as f:
        f.write(str(process.pid))
    if not wait_until(lambda: accepting(STAND_IN_PORT), 30):
        stop(pid_file)
        raise SystemExit("training-service stand-in did not start")


def stop(pid_file):
    try:
        with open(pid_file) as f:
            pid = int(f.read())
    except (OSError, ValueError):
        return
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.remove(pid_file)


if __name__ == "__main__":
    {"start": start, "stop": stop}[sys.argv[1]](sys.argv[2])

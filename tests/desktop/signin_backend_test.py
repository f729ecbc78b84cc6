"""Desktop: sign in against the training-service stand-in, then the page starts the real processing
server through the shell and sees it healthy."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession, find_app, _accepts as accepting  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The test build's training-service origin (LUDRIN_TRAINING_SERVICE_ORIGIN's default).
STAND_IN_PORT = int(os.environ.get("LUDRIN_TRAINING_PORT", "47810"))

FILL = """const [selector, value] = arguments;
const input = document.querySelector(selector);
if (!input) return false;
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
setter.call(input, value);
input.dispatchEvent(new Event('input', { bubbles: true }));
return true;"""

# Both sign-in fields hold their values a moment after being filled, and the button is enabled.
FILLED = """return new Promise((done) => setTimeout(() => {
  const email = document.querySelector('input[type=email]');
  const password = document.querySelector('input[type=password]');
  const submit = document.querySelector('form button[type=submit]');
  done(!!(email && password && submit && email.value && password.value && !submit.disabled));
}, 300));"""


def wait_until(probe, timeout):
    deadline = time.time() + timeout
    value = None
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.25)
    return value


class StandIn:
    """The training-service stand-in on the build's loopback port. Under CTest one stand-in is started before the
    tests that sign in and shared by them (stand_in_fixture.py); a test run on its own starts and stops its own."""

    def __init__(self, port=STAND_IN_PORT):
        self.process = None
        if os.environ.get("LUDRIN_SHARED_STAND_IN") == "1":
            if not accepting(port):
                raise RuntimeError("the shared training-service stand-in is not running")
            return
        self.process = subprocess.Popen(
            ["node", os.path.join(REPO, "tests/stand-ins/training-service/server.mjs"), "--port", str(port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        if not wait_until(lambda: accepting(port), 20):
            self.stop()
            raise RuntimeError("training-service stand-in did not start")

    def stop(self):
        if self.process is None:
            return
        self.process.terminate()
        self.process.wait(10)


class SignInAndBackend(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()

    def tearDown(self):
        self.stand_in.stop()

    def test_sign_in_then_server_healthy(self):
        # No session bus here: the keychain fails at once and the token store keeps the token in its file
        # (instead of a keyring daemon started on demand waiting for an unlock prompt nobody answers).
        with tempfile.TemporaryDirectory() as home, \
                DesktopSession(APP, home=home, env={"DBUS_SESSION_BUS_ADDRESS": "disabled:",
                                                   # a failure's screenshot needs a composited view
                                                   "VELUN_COMPOSITING": "on"}) as s:
            s.wait_for_page("velun://localhost/")
            # The form may be drawn again while the interface is still starting on a busy machine, which
            # empties it: both fields are filled until they keep their values and the button is enabled.
            self.assertTrue(wait_until(lambda: s.run(FILL, "input[type=email]", "ada@example.org") and
                                       s.run(FILL, "input[type=password]", "correct-horse-1") and
                                       s.run(FILLED), 30), "no sign-in form")
            s.run("document.querySelector('form button[type=submit]').click(); return true;")
            status = wait_until(lambda: s.run(
                "const e = document.querySelector('[data-testid=backend-status]');"
                "return e && e.dataset.status === 'healthy' ? 'healthy' : null"), 90)
            if status != "healthy":
                s.screenshot(os.path.join(home, "..", "signin-backend-failure.png"))
            self.assertEqual(status, "healthy")
            port = s.invoke("get_backend_port")
            self.assertIsInstance(port, int)
            # The signed-in workbench is showing, not the sign-in form.
            self.assertFalse(s.run("return !!document.querySelector('input[type=password]')"))

            # The server dies (crash, out of memory, killed): the page shows it as not ready and starts
            # it again.
            app_pid = find_app(APP, home)[0]
            children = [int(p) for p in os.listdir("/proc") if p.isdigit() and self._parent(p) == app_pid]
            servers = [p for p in children if "java" in self._command(p)]
            self.assertEqual(len(servers), 1, children)
            s.run("window.__statuses = []; const seen = () => { const e = document.querySelector("
                  "'[data-testid=backend-status]'); if (e) window.__statuses.push(e.dataset.status); };"
                  "window.__watch = setInterval(seen, 100); return true;")
            os.kill(servers[0], signal.SIGKILL)
            again = wait_until(lambda: s.run(
                "return window.__statuses.some((x) => x !== 'healthy') && "
                "document.querySelector('[data-testid=backend-status]').dataset.status === 'healthy'"), 90)
            self.assertTrue(again, s.run("return window.__statuses.slice(-20)"))
            new_port = s.invoke("get_backend_port")
            self.assertIsInstance(new_port, int)
            self.assertNotEqual(new_port, port)

    @staticmethod
    def _parent(pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                return int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return None

    @staticmethod
    def _command(pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""


if __name__ == "__main__":
    unittest.main()

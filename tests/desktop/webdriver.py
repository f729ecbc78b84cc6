"""A small WebDriver client for desktop end-to-end tests of the real application.

Starts WebKitWebDriver under Xvfb, opens a session that launches the application with its
test-only --automation flag, and runs scripts in the page. Every HTTP call has a time-out:
a misconfigured application makes the driver hang instead of failing.

    with DesktopSession(app_path, home=tmp) as s:
        s.wait_for_page("velun://localhost/")
        s.invoke("get_velun_logs")                  # -> value, or raises InvokeError
        s.run_async("const done = arguments[0]; ...; done(x)")
"""
import json
import os
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request


class InvokeError(Exception):
    """A command rejected; str(e) is its message."""


def wait_until(check, timeout=20, step=0.1):
    """Polls `check` until it answers something true or the time is up; answers its last value."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(step)
    return check()


def process_env(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


def find_app(app, home):
    """The pid and environment of the process of program `app` started with HOME `home`, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != os.path.realpath(app):
                continue
            env = process_env(entry)
        except OSError:
            continue
        if env.get(b"HOME") == home.encode():
            return int(entry), {k.decode(): v.decode() for k, v in env.items()}
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DesktopSession:
    def __init__(self, app, args=(), home=None, env=None, timeout=60):
        self.app = os.path.abspath(app)
        self.args = ["--automation", *args]
        self.home = home or tempfile.mkdtemp(prefix="ludrin-e2e-")
        self.extra_env = env or {}
        self.timeout = timeout
        self.driver = None
        self.session = None
        self.port = None

    # --- plumbing -------------------------------------------------------------------------------
    def _request(self, method, path, body=None, timeout=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout or self.timeout) as res:
                return json.loads(res.read() or b"null").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {method} {path} failed: {e.read().decode(errors='replace')}") from None

    def __enter__(self):
        self.port = free_port()
        env = self._environment()
        self.driver = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1400x900x24", "WebKitWebDriver", f"--port={self.port}"],
            env=env, stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 20
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    break
            except OSError:
                if time.time() > deadline or self.driver.poll() is not None:
                    self.close()
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": self.app, "args": self.args}}}}
        try:
            self.session = self._request("POST", "/session", caps, timeout=30)["sessionId"]
            # Async scripts may run as long as an HTTP call may wait.
            self._request("POST", f"/session/{self.session}/timeouts", {"script": int(self.timeout * 1000)})
        except Exception:
            self.close()
            raise
        return self

    def _environment(self, **more):
        """The application's environment; opens the session log."""
        env = dict(os.environ, HOME=self.home, **more, **self.extra_env)
        for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            env.pop(key, None)
        if "XDG_RUNTIME_DIR" not in self.extra_env:
            # A private runtime folder per session: the single-instance socket lives there, and
            # sessions running side by side must not hand their launches to each other.
            runtime = os.path.join(self.home, "runtime")
            os.makedirs(runtime, mode=0o700, exist_ok=True)
            env["XDG_RUNTIME_DIR"] = runtime
        # The driver's and the application's output, kept for a failing test to read.
        self.log_path = os.path.join(self.home, "desktop-session.log")
        self._log = open(self.log_path, "ab")
        return env

    def close(self):
        if self.session:
            try:
                self._request("DELETE", f"/session/{self.session}", timeout=10)
            except Exception:
                pass
            self.session = None
        if self.driver and self.driver.poll() is None:
            os.killpg(self.driver.pid, 15)
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.driver.pid, 9)
                self.driver.wait()
        if getattr(self, "_log", None):
            self._log.close()
            self._log = None

    def __exit__(self, *exc):
        self.close()

    # --- page -----------------------------------------------------------------------------------
    def run(self, script, *args):
        try:
            return self._request("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})
        except RuntimeError as e:
            # The driver reads a result it cannot parse when the page's script context changes under the call (a
            # load or a frame being set up); asking again once gets the page's real answer.
            if "Could not parse script result" not in str(e):
                raise
            time.sleep(0.2)
            return self._request("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args, timeout=None):
        """Runs `script`; its last argument is the callback that answers."""
        return self._request("POST", f"/session/{self.session}/execute/async",
                             {"script": script, "args": list(args)}, timeout=timeout)

    def wait_for_page(self, prefix, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            state = self.run("return [location.href, document.readyState, !!window.__VELUN__]")
            if state[0].startswith(prefix) and state[1] == "complete" and state[2]:
                return state[0]
            time.sleep(0.1)
        raise TimeoutError(f"page {prefix} did not load (last: {state})")

    def invoke(self, command, args=None):
        result = self.run_async(
            """const [cmd, args, done] = arguments;
               window.__VELUN__.core.invoke(cmd, args ?? {}).then(
                 (v) => done({ ok: v instanceof ArrayBuffer ? { byteLength: v.byteLength } : v }),
                 (e) => done({ err: String(e) }));""", command, args)
        if "err" in result:
            raise InvokeError(result["err"])
        return result.get("ok")

    def alert_text(self):
        """The text of the page's open alert, confirm or prompt dialog, or None when none is open."""
        try:
            return self._request("GET", f"/session/{self.session}/alert/text")
        except RuntimeError as e:
            if "no such alert" in str(e):
                return None
            raise

    def dismiss_alert(self):
        self._request("POST", f"/session/{self.session}/alert/dismiss", {})

    def screenshot(self, path):
        import base64
        data = self._request("GET", f"/session/{self.session}/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


class AttachedSession(DesktopSession):
    """A session on an application this harness starts itself (with the remote inspector on a loopback port)
    instead of one the driver launches. WebDriver ends a session whose page's web process is lost; here
    `reconnect()` opens a new one on the same, still running application."""

    def __enter__(self):
        self.port = free_port()
        inspector = free_port()
        env = self._environment(WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}")
        self.application = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1400x900x24", self.app, *self.args],
                                            env=env, stdout=self._log, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        self.driver = None
        try:
            if not wait_until(lambda: _accepts(inspector) or self.application.poll() is not None, 30) or \
                    self.application.poll() is not None:
                raise RuntimeError("the application did not start its inspector")
            self._inspector = inspector
            self._start_driver()
            self._caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
                "targetAddress": f"127.0.0.1:{inspector}"}}}}
            self.reconnect()
        except Exception:
            self.close()
            raise
        return self

    def _new_session(self, seconds):
        deadline = time.time() + seconds
        while True:
            try:
                self.session = self._request("POST", "/session", self._caps, timeout=30)["sessionId"]
                return True
            except RuntimeError as e:
                if "Maximum number of active sessions" not in str(e):
                    raise
                if time.time() > deadline:
                    return False
                time.sleep(0.5)

    def _start_driver(self):
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", f"--target=127.0.0.1:{self._inspector}"],
                                       stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        if not wait_until(lambda: _accepts(self.port), 20):
            raise RuntimeError("WebKitWebDriver did not start")

    def reconnect(self):
        # The driver may not have ended the lost page's session yet (a busy machine): ask again for a while.
        if not self._new_session(20):
            # it kept the lost page's session: a fresh driver on the same application holds none
            os.killpg(self.driver.pid, 9)
            self.driver.wait()
            self.port = free_port()
            self._start_driver()
            if not self._new_session(20):
                raise RuntimeError("WebDriver opened no new session on the application")
        self._request("POST", f"/session/{self.session}/timeouts", {"script": int(self.timeout * 1000)})

    def close(self):
        super().close()  # deleting the session closes the window, which ends the application
        app = getattr(self, "application", None)
        if app and app.poll() is None:
            try:
                app.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(app.pid, 9)
                app.wait()


def _accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False

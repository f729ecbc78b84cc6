#!/usr/bin/env python3
"""Desktop test of the window hand-over with the real program under a virtual display.

Drives the program through WebKitGTK's WebDriver (stdlib HTTP client, a time-out on every call):
a window opened for stored files receives exactly its ids, and files dropped on a window raise
"files-changed" in that window only. Run under `xvfb-run -a`; argument: the program's path.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

TIMEOUT = 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=TIMEOUT) as resp:
            return json.loads(resp.read() or b"null").get("value")

    def s(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def run(self, script, *args):
        """Runs `script` as an async function body in the current window and returns its value."""
        wrapped = ("const done = arguments[arguments.length - 1];"
                   f"(async (...args) => {{ {script} }})(...Array.from(arguments).slice(0, -1))"
                   ".then(v => done({ok: v === undefined ? null : v}), e => done({err: String(e)}));")
        out = self.s("POST", "/execute/async", {"script": wrapped, "args": list(args)})
        if "err" in out:
            raise AssertionError(f"page script failed: {out['err']}")
        return out["ok"]

    def wait_for_bridge(self):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                if self.s("POST", "/execute/sync", {"script": "return !!(window.__VELUN__ && window.__VELUN__.core)"
                                                    " && document.readyState === 'complete';", "args": []}):
                    return
            except Exception:
                pass
            time.sleep(0.1)
        raise AssertionError("the page never became ready")


def check(cond, message):
    if not cond:
        raise AssertionError(message)


INVOKE = "return await window.__VELUN__.core.invoke(args[0], args[1] || {});"
RECORD = ("window.__got = []; for (const name of ['files-changed', 'window-files-ready'])"
          " await window.__VELUN__.event.listen(name, e => window.__got.push(e.event));")


def main():
    program = os.path.abspath(sys.argv[1])
    home = tempfile.mkdtemp(prefix="ludrin-desktop-windows-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    port = free_port()
    driver_proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = Driver(port)
    try:
        deadline = time.time() + TIMEOUT
        while True:
            try:
                d.request("GET", "/status")
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": program, "args": ["--automation"]}}}}
        d.session = d.request("POST", "/session", caps)["sessionId"]
        d.wait_for_bridge()
        main_handle = d.s("GET", "/window")
        d.run(RECORD)

        # A window opened for stored files: it alone receives their ids, once.
        label = d.run(INVOKE, "open_files_in_new_window", {"fileIds": ["id-a", "id-b", "id-a"]})
        check(label == "main-2", f"new window label: {label!r}")
        deadline = time.time() + TIMEOUT
        handles = []
        while len(handles) < 2 and time.time() < deadline:
            handles = d.s("GET", "/window/handles")
            time.sleep(0.1)
        check(len(handles) == 2, f"window handles: {handles}")
        new_handle = next(h for h in handles if h != main_handle)
        check(d.run(INVOKE, "pop_window_file_ids") == [], "ids leaked to the main window")
        d.s("POST", "/window", {"handle": new_handle})
        d.wait_for_bridge()
        d.run(RECORD)
        check(d.run(INVOKE, "pop_window_file_ids") == ["id-a", "id-b", "id-a"], "new window's ids")
        check(d.run(INVOKE, "pop_window_file_ids") == [], "ids handed out twice")

        # Files dropped on that window: "files-changed" there (and not in "main"), paths waiting.
        paths = [os.path.join(home, "dropped one.pdf"), os.path.join(home, "two.pdf")]
        d.run(INVOKE, "test_drop_files", {"label": label, "paths": paths})
        deadline = time.time() + TIMEOUT
        while "files-changed" not in d.run("return window.__got;") and time.time() < deadline:
            time.sleep(0.05)
        check(d.run("return window.__got;") == ["files-changed"], "new window's events")
        check(d.run(INVOKE, "pop_opened_files") == paths, "dropped paths")
        d.s("POST", "/window", {"handle": main_handle})
        check(d.run("return window.__got;") == [], "main window heard events meant for another window")

        # Closing the new window leaves the main window running.
        d.s("POST", "/window", {"handle": new_handle})
        d.s("DELETE", "/window")
        d.s("POST", "/window", {"handle": main_handle})
        check(d.s("GET", "/window/handles") == [main_handle], "handles after close")
        print("window hand-over: ok")
    finally:
        try:
            if d.session:
                d.s("DELETE", "")
        except Exception:
            pass
        driver_proc.terminate()
        try:
            driver_proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            driver_proc.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()

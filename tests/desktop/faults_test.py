"""Desktop tests of the real binary under Xvfb for faults that only show in the real window:
messages a page sends on its own, frames, bad files at start and exit while a message box shows."""
import http.server
import json
import os
import signal
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession, find_app, wait_until  # noqa: E402

APP = os.path.abspath(os.environ.get("LUDRIN_APP", "build/test/ludrin-paper"))
IDENTIFIER = "com.diduzidavez.desktop"
PRODUCT = "Ludrin Rivor"


def app_pid(home):
    found = find_app(APP, home)
    return found[0] if found else None


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split()[2] != "Z"
    except OSError:
        return False


# Sends a raw text on the command channel as any script in the page could, bypassing the bridge.
POST_RAW = """const [text, done] = arguments;
    window.webkit.messageHandlers.velun.postMessage(text).then((r) => done({ reply: r }), (e) => done({ error: String(e) }));"""


class PageMessages(unittest.TestCase):
    def test_malformed_and_deep_messages_are_refused_and_the_app_lives_on(self):
        with tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
            s.wait_for_page("velun://localhost/")
            pid = app_pid(home)
            messages = [
                json.dumps({"cmd": "plugin:app|version", "upload": "yes"}),  # used to kill the process
                json.dumps({"cmd": "plugin:app|version", "upload": None}),
                json.dumps({"cmd": 7}),
                json.dumps({"cmd": "plugin:app|version", "args": [1, 2]}),
                "[" * 60000 + "]" * 60000,  # used to exhaust the stack
                '{"cmd":"plugin:event|emit","args":{"event":"x","payload":' + "[" * 60000 + "]" * 60000 + "}}",
                "not json",
            ]
            for text in messages:
                result = s.run_async(POST_RAW, text)
                self.assertIn("reply", result, text[:60])
                reply = json.loads(result["reply"])
                self.assertTrue(reply.get("err", "").startswith("malformed command message"), (text[:60], reply))
            self.assertTrue(alive(pid))
            # The page's own bridge still works.
            self.assertEqual(s.invoke("plugin:app|version"), "3.3.0")

    def test_a_frame_gets_no_commands_and_foreign_origins_stay_out_of_frames(self):
        hits = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                body = b"<html><body>foreign</body></html>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            with tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
                s.wait_for_page("velun://localhost/")
                # A frame of the app's own origin reaching for the channel directly.
                result = s.run_async("""const done = arguments[0];
                    const frame = document.createElement('iframe');
                    frame.srcdoc = '<p>frame</p>';
                    frame.onload = () => {
                      const handlers = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers;
                      if (!handlers || !handlers.velun) { done({ none: true }); return; }
                      handlers.velun.postMessage(JSON.stringify({ cmd: 'plugin:app|version', args: {} }))
                        .then((r) => done({ reply: r }), (e) => done({ error: String(e) }));
                    };
                    document.body.appendChild(frame);""")
                if "reply" in result:
                    reply = json.loads(result["reply"])
                    self.assertNotIn("ok", reply, "a frame ran a command")
                    self.assertIn("err", reply)
                # The velun:// command path needs the main frame's key too.
                status = s.run_async("""const done = arguments[0];
                    fetch('velun://localhost/__velun__/invoke/' + encodeURIComponent('plugin:app|version'), { method: 'POST', body: new Uint8Array(1) })
                      .then((r) => done(r.status), (e) => done(String(e)));""")
                self.assertNotEqual(status, 200)

                # A frame of another origin is not loaded at all.
                url = f"http://127.0.0.1:{server.server_address[1]}/frame"
                s.run("""const frame = document.createElement('iframe');
                    frame.src = arguments[0];
                    document.body.appendChild(frame);""", url)
                time.sleep(2)
                self.assertEqual(hits, [])
                # Inline scripts the page did not ship do not run either.
                s.run("""const el = document.createElement('script');
                    el.textContent = 'window.__injected = true';
                    document.head.appendChild(el);""")
                self.assertFalse(s.run("return !!window.__injected"))
                self.assertEqual(s.invoke("plugin:app|version"), "3.3.0")
        finally:
            server.shutdown()


class BadFilesAtStart(unittest.TestCase):
    def test_a_bad_window_state_file_is_set_aside_and_the_window_opens(self):
        with tempfile.TemporaryDirectory() as home:
            folder = os.path.join(home, ".local", "share", IDENTIFIER)
            os.makedirs(folder)
            state = os.path.join(folder, ".window-state.json")
            with open(state, "w") as f:
                f.write('{"main": {"x": "10", "y": null, "width": 900, "height": 700}}')
            with DesktopSession(APP, home=home) as s:
                s.wait_for_page("velun://localhost/")
                self.assertEqual(s.invoke("plugin:app|version"), "3.3.0")
                kept = [n for n in os.listdir(folder) if n.startswith(".window-state.json.unreadable-")]
                self.assertEqual(len(kept), 1, os.listdir(folder))

    def test_a_bad_per_user_provisioning_file_does_not_hold_start_up(self):
        with tempfile.TemporaryDirectory() as home:
            folder = os.path.join(home, ".local", "share", PRODUCT)
            os.makedirs(folder)
            with open(os.path.join(folder, "vantorel-provisioning.json"), "w") as f:
                f.write("{ not json")
            with DesktopSession(APP, home=home) as s:
                # The notice shows beside the window; the window and the page are there.
                s.wait_for_page("velun://localhost/", timeout=30)
                self.assertEqual(s.invoke("plugin:app|version"), "3.3.0")
                self.assertTrue(any(n.startswith("vantorel-provisioning.invalid-") for n in os.listdir(folder)))


class LaunchArguments(unittest.TestCase):
    def test_a_local_file_url_opens_its_file_and_a_pipe_gives_a_clear_error(self):
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as docs:
            pdf = os.path.join(docs, "My File.pdf")
            with open(pdf, "wb") as f:
                f.write(b"%PDF-1.7\n%%EOF\n")
            pipe = os.path.join(docs, "pipe.pdf")
            os.mkfifo(pipe)
            url = "file://" + docs.replace(" ", "%20") + "/My%20File.pdf"
            with DesktopSession(APP, args=[url, "file://elsewhere.example/x.pdf"], home=home) as s:
                s.wait_for_page("velun://localhost/")
                logs = s.invoke("get_velun_logs")
                self.assertTrue(any(l.endswith(": 📂 Initial file from command line: " + pdf) for l in logs), logs)
                self.assertFalse(any("elsewhere.example" in l and "Initial file" in l for l in logs))
                # Reading a pipe answers at once with a clear error instead of holding a worker.
                started = time.time()
                with self.assertRaises(Exception) as caught:
                    s.invoke("plugin:fs|read_file", {"path": pipe})
                self.assertIn("not a regular file", str(caught.exception))
                self.assertLess(time.time() - started, 10)


class ExitWithADialog(unittest.TestCase):
    def test_sigterm_ends_the_app_while_a_dialog_waits(self):
        # A message box, and the print dialog (which once ran a loop of its own that held the signal).
        for name, script in (
                ("message box", "window.__VELUN__.core.invoke('plugin:dialog|message', { message: 'Still there?' })"),
                ("print dialog", "window.__VELUN__.core.invoke('print_pdf_file_native', { filePath: arguments[0] })")):
            with self.subTest(name), tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
                pdf = os.path.join(home, "one.pdf")
                with open(pdf, "wb") as f:
                    f.write(b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]"
                            b"/Count 1>>endobj 3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                            b"trailer<</Root 1 0 R>>\n%%EOF\n")
                s.wait_for_page("velun://localhost/")
                pid = app_pid(home)
                s.run(script + ".catch(() => {}); return true;", pdf)
                time.sleep(2)
                os.kill(pid, signal.SIGTERM)
                self.assertTrue(wait_until(lambda: not alive(pid), timeout=20), f"the app did not end ({name})")


if __name__ == "__main__":
    unittest.main()

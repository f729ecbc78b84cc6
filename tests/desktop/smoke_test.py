"""Desktop smoke test: the real binary under Xvfb loads the embedded page from velun://localhost
and talks to the shell over the command channel."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession, InvokeError  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")


class DesktopSmoke(unittest.TestCase):
    def test_embedded_page_commands_bytes_and_events(self):
        with tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
            self.assertEqual(s.wait_for_page("velun://localhost/"), "velun://localhost/index.html")
            title = None
            for _ in range(100):  # React renders after the load event
                # The product word mark: on the sign-in screen (no account yet) or in the workbench.
                title = s.run("const w = document.querySelector('.ludrin-paper-wordmark'); return w && w.textContent")
                if title:
                    break
                time.sleep(0.05)
            self.assertEqual(title, "Ludrin Rivor")
            self.assertEqual(s.run("return location.origin"), "velun://localhost")
            self.assertTrue(s.run("return window.isSecureContext"))

            # A program command and a framework command answer.
            logs = s.invoke("get_velun_logs")
            self.assertTrue(any(line.endswith(": 🚀 Setup started") for line in logs), logs)
            self.assertEqual(s.invoke("plugin:app|name"), "Ludrin Rivor")
            s.invoke("plugin:window|set_title", {"value": "Renamed"})

            # Unknown commands and bad arguments reject with the exact texts.
            with self.assertRaises(InvokeError) as missing:
                s.invoke("start_backend_nope")
            self.assertEqual(str(missing.exception), "Command start_backend_nope not found")
            with self.assertRaises(InvokeError) as bad:
                s.invoke("plugin:fs|read_file", {"path": 5})
            self.assertEqual(str(bad.exception),
                             "invalid args `path` for command `plugin:fs|read_file`: "
                             "invalid type: integer `5`, expected a string")

            # File bytes arrive as an ArrayBuffer through the byte path, identical to the file.
            sample = os.path.join(home, "sample.bin")
            payload = bytes(range(256)) * 1000
            with open(sample, "wb") as f:
                f.write(payload)
            digest = s.run_async(
                """const [path, done] = arguments;
                   window.__VELUN__.core.invoke('plugin:fs|read_file', { path }).then(async (buf) => {
                     const h = await crypto.subtle.digest('SHA-256', buf);
                     done([buf instanceof ArrayBuffer, buf.byteLength,
                           [...new Uint8Array(h)].map((b) => b.toString(16).padStart(2, '0')).join('')]);
                   }, (e) => done(String(e)));""", sample)
            import hashlib
            self.assertEqual(digest, [True, len(payload), hashlib.sha256(payload).hexdigest()])

            # Events: a listener receives what the shell delivers, and stops after unlisten.
            got = s.run_async(
                """const done = arguments[0];
                   const { listen, emit } = window.__VELUN__.event;
                   const seen = [];
                   listen('smoke-event', (e) => seen.push(e.payload)).then(async (unlisten) => {
                     await emit('smoke-event', { n: 1 });
                     for (let i = 0; i < 100 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 50));
                     await unlisten();
                     await emit('smoke-event', { n: 2 });
                     await new Promise((r) => setTimeout(r, 300));
                     done(seen);
                   });""")
            self.assertEqual(got, [{"n": 1}])

            # The navigation guard keeps the page on the application.
            s.run("location.href = 'https://example.invalid/page'")
            blocked = False
            for _ in range(100):
                blocked = any("🚫 Blocked webview navigation to: https://example.invalid/page" in line
                              for line in s.invoke("get_velun_logs"))
                if blocked:
                    break
                time.sleep(0.05)
            self.assertTrue(blocked)
            self.assertTrue(s.run("return location.href").startswith("velun://localhost/"))

            # IndexedDB lives in the persistent data folder under the user's data folder.
            self.assertTrue(os.path.isdir(os.path.join(
                home, ".local/share/com.diduzidavez.desktop/webview/data")))

    def test_failing_context_exits_101(self):
        env = dict(os.environ, LUDRIN_TEST_FAIL_CONTEXT="1")
        env.pop("DISPLAY", None)
        res = subprocess.run([APP], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(res.returncode, 101)
        self.assertEqual(res.stderr, "the generated Velun `Context` panicked during creation\n")


if __name__ == "__main__":
    unittest.main()

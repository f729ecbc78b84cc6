"""Desktop test of the window hand-over: the real binary under Xvfb, driven through WebKitWebDriver.

A window opened for stored files receives exactly its ids; files dropped on a window raise
"files-changed" in that window only and wait in the opened-file list.
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession, wait_until  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")

# Records the hand-over events this window hears in window.__got.
RECORD = """const done = arguments[0];
  window.__got = [];
  Promise.all(['files-changed', 'window-files-ready'].map(
    (name) => window.__VELUN__.event.listen(name, (e) => window.__got.push(e.event)))).then(() => done(true));"""


class WindowHandOver(unittest.TestCase):
    def test_new_window_gets_its_ids_and_drops_reach_their_window(self):
        with tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
            s.wait_for_page("velun://localhost/")
            main = s._request("GET", f"/session/{s.session}/window")
            s.run_async(RECORD)

            label = s.invoke("open_files_in_new_window", {"fileIds": ["id-a", "id-b", "id-a"]})
            self.assertEqual(label, "main-2")
            handles = wait_until(lambda: [h for h in s._request("GET", f"/session/{s.session}/window/handles")
                                          if h != main])
            self.assertEqual(len(handles), 1)
            self.assertEqual(s.invoke("pop_window_file_ids"), [])  # not for "main"

            s._request("POST", f"/session/{s.session}/window", {"handle": handles[0]})
            s.wait_for_page("velun://localhost/")
            s.run_async(RECORD)
            self.assertEqual(s.invoke("pop_window_file_ids"), ["id-a", "id-b", "id-a"])
            self.assertEqual(s.invoke("pop_window_file_ids"), [])

            paths = [os.path.join(home, "dropped one.pdf"), os.path.join(home, "two.pdf")]
            s.invoke("test_drop_files", {"label": label, "paths": paths})
            self.assertEqual(wait_until(lambda: s.run("return window.__got")), ["files-changed"])
            self.assertEqual(s.invoke("pop_opened_files"), paths)

            s._request("POST", f"/session/{s.session}/window", {"handle": main})
            self.assertEqual(s.run("return window.__got"), [])  # nothing meant for main-2 reached main


if __name__ == "__main__":
    unittest.main()

"""Desktop: a window whose web process is lost. Killing the page's web process brings the page back with
its files (the session restore of a reloaded page); losing it three times within a minute shows the error
page with the reason and a restart link instead, and the restart brings the files back again."""
import os
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from main_road_test import PAGE_DRAWN, square_pdf  # noqa: E402
from signin_backend_test import APP, FILL, StandIn, wait_until  # noqa: E402
from webdriver import AttachedSession, find_app  # noqa: E402

LOST_PAGE = "velun://localhost/__velun__/page-lost"


def web_processes(app_pid):
    """The web processes the application started (its WebKitWebProcess children)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            parent = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
        if parent == app_pid and name.startswith("WebKitWebProces"):
            found.append(int(pid))
    return found


class PageLost(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()
        self.addCleanup(self.stand_in.stop)

    def test_lost_page_comes_back_with_its_files_and_a_crash_loop_stops_at_the_error_page(self):
        with tempfile.TemporaryDirectory() as home:
            pdf = os.path.join(home, "square.pdf")
            with open(pdf, "wb") as f:
                f.write(square_pdf())
            with AttachedSession(APP, args=[pdf], home=home, env={"DBUS_SESSION_BUS_ADDRESS": "disabled:"}) as s:
                def log_text():
                    with open(s.log_path, errors="replace") as log:
                        return log.read()

                def page_with_file(message, timeout=90):
                    drawn = wait_until(lambda: _probe(s, PAGE_DRAWN), timeout)
                    if not drawn:
                        sys.stderr.write(log_text()[-4000:])
                    self.assertTrue(drawn, message)

                def kill_page():
                    app_pid, _ = find_app(APP, home)
                    pids = wait_until(lambda: web_processes(app_pid), 10)
                    self.assertTrue(pids, "no web process found")
                    for pid in pids:
                        os.kill(pid, signal.SIGKILL)
                    # WebDriver ends a session whose page crashed: a new one drives the same window.
                    self.assertTrue(wait_until(lambda: _probe(s, "return 1") is None, 10), "the session outlived the page")
                    s.reconnect()
                    return app_pid

                s.wait_for_page("velun://localhost/")
                self.assertTrue(wait_until(lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 30),
                                "no sign-in form")
                self.assertTrue(s.run(FILL, "input[type=password]", "correct-horse-1"))
                s.run("document.querySelector('form button[type=submit]').click(); return true;")
                page_with_file("the opened file was not shown")

                # One loss: the page is loaded again and finds its file again.
                app_pid = kill_page()
                page_with_file("the page did not come back with its file")
                self.assertIn("The page of window `main` was lost: its web process crashed or was killed; "
                              "loading it again", log_text())
                self.assertEqual(find_app(APP, home)[0], app_pid, "the application itself did not survive")

                # The second and third loss within the minute: the error page, not another reload.
                kill_page()
                page_with_file("the page did not come back after the second loss")
                kill_page()
                shown = wait_until(lambda: _probe(s, "return location.href === arguments[0] && "
                                                     "!!document.getElementById('restart') && "
                                                     "document.body.innerText", LOST_PAGE), 30)
                self.assertTrue(shown, "no error page after three losses")
                self.assertIn("crashed or was killed", shown)
                self.assertIn("three times within a minute", log_text())

                s.run("document.getElementById('restart').click(); return true;")
                page_with_file("the restart did not bring the file back")


def _probe(session, script, *args):
    """A script's answer, or None while the page is being replaced (the call fails then)."""
    try:
        return session.run(script, *args)
    except Exception:  # noqa: BLE001 - a page on its way gives no answer yet
        return None


if __name__ == "__main__":
    unittest.main()

"""Desktop update tests: a copy installed per user with `cmake --install` (which marks it as one that updates
itself) checks the stand-in update host, installs the signed release when the user clicks "Update now" (the folder
swap), restarts into it, and the new copy reports its version. An older signed archive offered under a higher
manifest version is refused and nothing is installed."""
import glob
import os
import platform
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "stand-ins", "update-server"))
from webdriver import DesktopSession, find_app, wait_until  # noqa: E402
from signin_backend_test import FILL, StandIn  # noqa: E402
import server as update_server  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")
# Clicks the first element matching the selector whose text contains the given text; answers whether there was one.
CLICK = """const [selector, text] = arguments;
const found = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
if (found) found.click();
return !!found;"""
TARGET = {"x86_64": "linux-x86_64", "aarch64": "linux-aarch64"}.get(platform.machine(), "linux-unknown")


class DesktopUpdate(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()
        self.addCleanup(self.stand_in.stop)
        self.scratch = tempfile.mkdtemp(prefix="ludrin-update-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        prefix = os.path.join(self.scratch, "prefix")
        # The per-user install, as a user makes it; only the program's component is needed here.
        build = os.path.dirname(os.path.abspath(APP))
        subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", "app"], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        markers = glob.glob(os.path.join(prefix, "lib*", "**", ".ludrin-install"), recursive=True)
        self.assertEqual(len(markers), 1, "cmake --install marks the per-user copy")
        self.install = os.path.dirname(markers[0])
        self.program = os.path.join(self.install, "ludrin-paper")
        self.assertTrue(os.path.islink(os.path.join(prefix, "bin", "ludrin-paper")))
        # The bundle's resources (runtime and processing server) as the full install would copy them.
        os.symlink(os.path.join(build, "resources"), os.path.join(self.install, "resources"))

        self.key = update_server.SigningKey()
        self.host_dir = os.path.join(self.scratch, "host")
        srv = update_server.serve(self.host_dir)
        threading.Thread(target=srv.serve_forever, daemon=True).start()
        self.addCleanup(srv.server_close)
        self.addCleanup(srv.shutdown)
        self.base = f"http://127.0.0.1:{srv.server_address[1]}"
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:",
                    "LUDRIN_TEST_UPDATE_ENDPOINT": f"{self.base}/downloads/ludrin-paper/latest.json",
                    "LUDRIN_TEST_UPDATER_PUBKEY": self.key.public_key_setting()}
        with open(APP, "rb") as f:
            self.program_bytes = f.read()

    def release(self, version):
        """The same program behind a starter that gives it another version number."""
        starter = f'#!/bin/sh\nexec env LUDRIN_TEST_APP_VERSION={version} "$(dirname "$0")/ludrin-paper.bin" "$@"\n'
        return update_server.tar_gz({"ludrin-paper": (starter.encode(), 0o755),
                                     "ludrin-paper.bin": (self.program_bytes, 0o755)})

    def sign_in(self, s):
        self.assertTrue(wait_until(lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 30), "no sign-in form")
        self.assertTrue(s.run(FILL, "input[type=password]", "correct-horse-1"))
        s.run("document.querySelector('form button[type=submit]').click(); return true;")

    def test_update_now_installs_restarts_and_the_new_copy_reports_its_version(self):
        archive = self.release("3.4.0")
        update_server.write_release(self.host_dir, self.base, TARGET, "3.4.0", archive, self.key.sign(archive, "3.4.0"))
        restarted = os.path.realpath(os.path.join(self.install, "ludrin-paper.bin"))
        with DesktopSession(self.program, home=self.home, env=self.env) as s:
            s.wait_for_page("velun://localhost/")
            self.assertEqual(s.invoke("get_app_version"), "3.3.0")
            self.assertEqual(s.invoke("can_install_updates"),
                             {"canInstall": True, "reason": None, "installDir": self.install, "configured": True})
            # The user's way: the interface's own check finds the release, the rail offers it, and "Update now"
            # installs it and restarts the program (the process is replaced).
            self.sign_in(s)
            self.assertTrue(wait_until(lambda: s.run(CLICK, '[data-testid="app-update-button"]', ""), 60),
                            "the rail does not offer the update")
            self.assertTrue(wait_until(lambda: s.run(CLICK, '[role="dialog"] button', "Update now"), 20),
                            "no Update now button")
            found = wait_until(lambda: find_app(restarted, self.home), timeout=90)
            self.assertTrue(found, "the new copy starts")
            # The new copy, once started, drops the kept old one.
            wait_until(lambda: not os.path.exists(self.install + ".old"), timeout=30)
            self.assertFalse(os.path.exists(self.install + ".old"))
            os.kill(found[0], signal.SIGTERM)
            wait_until(lambda: not find_app(restarted, self.home), timeout=20)

        with DesktopSession(self.program, home=self.home, env=self.env) as s:
            s.wait_for_page("velun://localhost/")
            self.assertEqual(s.invoke("get_app_version"), "3.4.0")
            self.assertIsNone(s.invoke("check_for_update"))

    def test_an_older_signed_archive_under_a_higher_version_is_refused(self):
        older = self.release("3.2.0")
        update_server.write_release(self.host_dir, self.base, TARGET, "3.4.0", older, self.key.sign(older, "3.2.0"))
        before = sorted(os.listdir(self.install))
        with DesktopSession(self.program, home=self.home, env=self.env) as s:
            s.wait_for_page("velun://localhost/")
            self.assertIsNone(s.invoke("check_for_update"))
            with self.assertRaises(Exception) as refused:
                s.invoke("download_and_install_update")
            self.assertIn("the signature is for version 3.2.0, not the offered 3.4.0", str(refused.exception))
        self.assertEqual(sorted(os.listdir(self.install)), before)
        self.assertFalse(os.path.exists(self.install + ".old"))
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), self.program_bytes)


if __name__ == "__main__":
    unittest.main()

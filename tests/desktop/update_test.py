"""Desktop update test: a copy of the program in a scratch folder checks the stand-in update host,
installs the signed release (the folder swap), restarts into it, and the new copy reports its version."""
import os
import platform
import shutil
import signal
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "stand-ins", "update-server"))
from webdriver import DesktopSession, find_app, wait_until  # noqa: E402
import server as update_server  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")
TARGET = {"x86_64": "linux-x86_64", "aarch64": "linux-aarch64"}.get(platform.machine(), "linux-unknown")


class DesktopUpdate(unittest.TestCase):
    def test_update_installs_restarts_and_the_new_copy_reports_its_version(self):
        scratch = tempfile.mkdtemp(prefix="ludrin-update-")
        self.addCleanup(shutil.rmtree, scratch, True)
        install = os.path.join(scratch, "apps", "ludrin-rivor")
        os.makedirs(install)
        shutil.copy2(APP, os.path.join(install, "ludrin-paper"))
        with open(os.path.join(install, ".ludrin-install"), "w") as f:
            f.write("3.3.0\n")

        # The release: the same program behind a starter that gives it the new version number.
        with open(APP, "rb") as f:
            program = f.read()
        starter = b'#!/bin/sh\nexec env LUDRIN_TEST_APP_VERSION=3.4.0 "$(dirname "$0")/ludrin-paper.bin" "$@"\n'
        archive = update_server.tar_gz({"ludrin-paper": (starter, 0o755), "ludrin-paper.bin": (program, 0o755)})
        key = update_server.SigningKey()
        host_dir = os.path.join(scratch, "host")
        srv = update_server.serve(host_dir)
        threading.Thread(target=srv.serve_forever, daemon=True).start()
        self.addCleanup(srv.server_close)
        self.addCleanup(srv.shutdown)
        base = f"http://127.0.0.1:{srv.server_address[1]}"
        update_server.write_release(host_dir, base, TARGET, "3.4.0", archive, key.sign(archive))

        home = os.path.join(scratch, "home")
        os.makedirs(home)
        env = {"LUDRIN_TEST_UPDATE_ENDPOINT": f"{base}/downloads/ludrin-paper/latest.json",
               "LUDRIN_TEST_UPDATER_PUBKEY": key.public_key_setting()}
        copy = os.path.join(install, "ludrin-paper")
        restarted = os.path.realpath(os.path.join(install, "ludrin-paper.bin"))
        with DesktopSession(copy, home=home, env=env) as s:
            s.wait_for_page("velun://localhost/")
            self.assertEqual(s.invoke("get_app_version"), "3.3.0")
            self.assertEqual(s.invoke("can_install_updates"),
                             {"canInstall": True, "reason": None, "installDir": install})
            self.assertEqual(s.invoke("check_for_update"),
                             {"version": "3.4.0", "currentVersion": "3.3.0", "releaseNotes": "Stand-in release"})
            self.assertIsNone(s.invoke("download_and_install_update"))
            self.assertTrue(os.path.exists(install + ".old"))
            self.assertTrue(os.path.exists(restarted))
            # The restart replaces the process; the page's call never answers.
            s.run("setTimeout(() => window.__VELUN__.core.invoke('restart_app', {}), 200); return true")
            found = wait_until(lambda: find_app(restarted, home), timeout=30)
            self.assertTrue(found)
            # The new copy, once started, drops the kept old one.
            wait_until(lambda: not os.path.exists(install + ".old"), timeout=30)
            self.assertFalse(os.path.exists(install + ".old"))
            os.kill(found[0], signal.SIGTERM)
            wait_until(lambda: not find_app(restarted, home), timeout=20)

        with DesktopSession(copy, home=home, env=env) as s:
            s.wait_for_page("velun://localhost/")
            self.assertEqual(s.invoke("get_app_version"), "3.4.0")
            self.assertEqual(s.invoke("check_for_update"), None)


if __name__ == "__main__":
    unittest.main()

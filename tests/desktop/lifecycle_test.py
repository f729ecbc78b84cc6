"""Desktop lifecycle tests of the real binary under Xvfb: a later launch hands its files and
deep links to the running instance, and SIGTERM stops the local processing server first."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession, find_app as find_program, wait_until  # noqa: E402

APP = os.path.abspath(os.environ.get("LUDRIN_APP", "build/test/ludrin-paper"))
FAKE_JAVA = os.path.join(os.path.dirname(__file__), "..", "stand-ins", "fake-java")


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def find_app(home):
    return find_program(APP, home)


class SecondLaunch(unittest.TestCase):
    def test_files_and_deep_links_reach_the_running_instance(self):
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as elsewhere:
            runtime = os.path.join(home, "run")
            os.mkdir(runtime, 0o700)
            with open(os.path.join(elsewhere, "second.pdf"), "wb") as f:
                f.write(b"%PDF-1.7\n%%EOF\n")
            with DesktopSession(APP, home=home, env={"XDG_RUNTIME_DIR": runtime}) as s:
                s.wait_for_page("velun://localhost/")
                # Started without files: the page is not told it has any.
                self.assertIsNone(s.run("return window.__LUDRIN_LAUNCH_FILES__ ?? null"))
                s.run_async("""const done = arguments[0];
                    window.__seen = [];
                    const { listen } = window.__VELUN__.event;
                    Promise.all([
                      listen('files-changed', (e) => window.__seen.push(['files-changed', e.payload])),
                      listen('deep-link', (e) => window.__seen.push(['deep-link', e.payload])),
                    ]).then(() => done(true));""")
                found = wait_until(lambda: find_app(home))
                self.assertIsNotNone(found, "application process not found")
                _, app_env = found
                env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
                env.update({k: app_env[k] for k in ("DISPLAY", "XAUTHORITY") if k in app_env})
                for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
                    env.pop(key, None)
                # A relative path: it names a file in the later launch's folder, not the first's.
                second = subprocess.run([APP, "second.pdf", "diduzidavez://open/7"], cwd=elsewhere, env=env,
                                        timeout=30, capture_output=True)
                self.assertEqual(second.returncode, 0, second.stderr)

                seen = wait_until(lambda: len(s.run("return window.__seen")) >= 2 and s.run("return window.__seen"))
                self.assertIn(["files-changed", None], seen)
                self.assertIn(["deep-link", "diduzidavez://open/7"], seen)
                self.assertEqual(s.invoke("get_opened_files"), [os.path.join(elsewhere, "second.pdf")])
                logs = s.invoke("get_velun_logs")
                for line in ("📂 Forwarding 1 file(s) to existing window 'main'",
                             "🔗 Dispatching deep link: diduzidavez://open/7"):
                    self.assertTrue(any(l.endswith(": " + line) for l in logs), (line, logs))


class StaleSocket(unittest.TestCase):
    """An instance killed outright leaves its socket file behind. The next launch takes it over at once and
    opens its file, and the launch after that hands its file to it instead of starting a window of its own."""

    def test_a_killed_instances_socket_is_taken_over(self):
        with tempfile.TemporaryDirectory() as home:
            runtime = os.path.join(home, "run")
            os.mkdir(runtime, 0o700)
            socket_path = os.path.join(runtime, "com.diduzidavez.desktop", "instance.sock")
            first, second = os.path.join(home, "first.pdf"), os.path.join(home, "second.pdf")
            for path in (first, second):
                with open(path, "wb") as f:
                    f.write(b"%PDF-1.7\n%%EOF\n")
            env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
            for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
                env.pop(key, None)
            with open(os.path.join(home, "killed.out"), "wb") as out:
                runner = subprocess.Popen(["xvfb-run", "-a", APP], env=env, stdout=out, stderr=subprocess.STDOUT,
                                          start_new_session=True)
            try:
                found = wait_until(lambda: os.path.exists(socket_path) and find_app(home), timeout=30)
                self.assertTrue(found, "the first instance did not start listening")
                os.kill(found[0], signal.SIGKILL)
                wait_until(lambda: runner.poll() is not None, timeout=10)
            finally:
                if runner.poll() is None:
                    os.killpg(runner.pid, signal.SIGKILL)
                runner.wait()
            self.assertTrue(os.path.exists(socket_path), "the killed instance left no socket behind")

            with DesktopSession(APP, args=[first], home=home, env={"XDG_RUNTIME_DIR": runtime}) as s:
                s.wait_for_page("velun://localhost/")
                # The first page knows ahead that the window has launch files (the fact only, no path).
                self.assertIs(s.run("return window.__LUDRIN_LAUNCH_FILES__"), True)
                self.assertEqual(s.invoke("get_opened_files"), [first])
                with open(s.log_path, errors="replace") as log:
                    self.assertIn("taking over the stale socket " + socket_path, log.read())

                _, app_env = wait_until(lambda: find_app(home))
                later_env = dict(env)
                later_env.update({k: app_env[k] for k in ("DISPLAY", "XAUTHORITY") if k in app_env})
                later = subprocess.run([APP, second], env=later_env, timeout=30, capture_output=True)
                self.assertEqual(later.returncode, 0, later.stderr)
                self.assertEqual(wait_until(lambda: len(s.invoke("get_opened_files")) == 2 and
                                            s.invoke("get_opened_files"), timeout=10), [first, second])
                # A reload of the window is no longer its first page.
                s.run("location.reload(); return true")
                wait_until(lambda: s.run("return performance.getEntriesByType('navigation')[0]?.type") == "reload")
                s.wait_for_page("velun://localhost/")
                self.assertIsNone(s.run("return window.__LUDRIN_LAUNCH_FILES__ ?? null"))


class StopSignal(unittest.TestCase):
    def test_sigterm_stops_the_processing_server_before_exit(self):
        with tempfile.TemporaryDirectory() as root:
            # The program beside a resource folder with a stand-in Java runtime.
            bundle = os.path.join(root, "bundle")
            jre_bin = os.path.join(bundle, "resources", "runtime", "jre", "bin")
            os.makedirs(jre_bin)
            os.makedirs(os.path.join(bundle, "resources", "libs"))
            shutil.copy(APP, os.path.join(bundle, "ludrin-paper"))
            shutil.copy(FAKE_JAVA, os.path.join(jre_bin, "java"))
            os.chmod(os.path.join(jre_bin, "java"), 0o755)
            open(os.path.join(bundle, "resources", "libs", "vantorel-pdf-1.0.0.jar"), "wb").close()
            with open(os.path.join(jre_bin, "behaviour"), "w") as f:
                f.write("serve 45999\n")
            home = os.path.join(root, "home")
            runtime = os.path.join(root, "run")
            os.makedirs(home)
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
            for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
                env.pop(key, None)
            out_path = os.path.join(root, "app.out")
            with open(out_path, "wb") as out:
                runner = subprocess.Popen(["xvfb-run", "-a", os.path.join(bundle, "ludrin-paper")], env=env,
                                          stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                launch = wait_until(lambda: [n for n in os.listdir(jre_bin) if n.startswith("launch-")
                                             and n.endswith(".txt")], timeout=30)
                self.assertTrue(launch, read(out_path))
                server_pid = int(launch[0][len("launch-"):-len(".txt")])
                record = read(os.path.join(jre_bin, launch[0]))
                app_pid = int(next(l for l in record.splitlines() if l.startswith("VELUN_PARENT_PID=")).split("=")[1])
                wait_until(lambda: "running on port" in read(out_path) or
                           "45999" in read(out_path), timeout=10)

                os.kill(app_pid, signal.SIGTERM)
                runner.wait(timeout=30)
                self.assertFalse(os.path.exists(f"/proc/{server_pid}") and
                                 read(f"/proc/{server_pid}/stat").split()[2] != "Z")
                text = read(out_path)
                exit_line = text.find("🔄 App exit requested, cleaning up...")
                stop_line = text.find(f"App shutting down, stopping backend (PID: {server_pid})")
                self.assertGreaterEqual(exit_line, 0, text)
                self.assertGreater(stop_line, exit_line, text)
            finally:
                if runner.poll() is None:
                    os.killpg(runner.pid, signal.SIGKILL)
                    runner.wait()


if __name__ == "__main__":
    unittest.main()

"""Command-channel benchmark on the real application under Xvfb.

Prints the round-trip time of a small invoke (sync and async commands) and the time to pass
100 MB of bytes from a native command (plugin:fs|read_file, file in the page cache) to the page.
Usage: python3 bench/bridge_bench.py [path to ludrin-paper built with test hooks]
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "desktop"))
from webdriver import DesktopSession  # noqa: E402

APP = sys.argv[1] if len(sys.argv) > 1 else "build/test/ludrin-paper"
SMALL_CALLS = 2000
BIG = 100 * 1000 * 1000


def main():
    with tempfile.TemporaryDirectory() as home:
        big = os.path.join(home, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(1 << 20) * (BIG // (1 << 20)) + os.urandom(BIG % (1 << 20)))
        with DesktopSession(APP, home=home, timeout=300) as s:
            s.wait_for_page("velun://localhost/")
            for command in ("plugin:app|name", "get_velun_logs"):
                times = s.run_async(
                    """const [cmd, n, done] = arguments;
                       (async () => {
                         const { invoke } = window.__VELUN__.core;
                         for (let i = 0; i < 50; i++) await invoke(cmd);
                         // The page clock is coarse (1 ms): time batches of sequential calls.
                         const batches = [];
                         for (let b = 0; b < 10; b++) {
                           const a = performance.now();
                           for (let i = 0; i < n / 10; i++) await invoke(cmd);
                           batches.push((performance.now() - a) / (n / 10));
                         }
                         batches.sort((x, y) => x - y);
                         done([batches[5], batches[0], batches[9]]);
                       })();""", command, SMALL_CALLS, timeout=300)
                kind = "sync" if command.startswith("plugin:app") else "async"
                print(f"small invoke round trip ({kind}, {command}): {times[0] * 1000:.0f} us per call "
                      f"(median of 10 batches; best {times[1] * 1000:.0f} us, worst {times[2] * 1000:.0f} us), "
                      f"{SMALL_CALLS} calls")
            runs = s.run_async(
                """const [path, done] = arguments;
                   (async () => {
                     const out = [];
                     for (let i = 0; i < 5; i++) {
                       const a = performance.now();
                       const buf = await window.__VELUN__.core.invoke('plugin:fs|read_file', { path });
                       out.push([performance.now() - a, buf.byteLength]);
                     }
                     done(out);
                   })();""", big, timeout=300)
            assert all(n == BIG for _, n in runs), runs
            ms = sorted(t for t, _ in runs)
            print(f"100 MB native -> page (plugin:fs|read_file, ArrayBuffer): median {ms[2]:.0f} ms, "
                  f"best {ms[0]:.0f} ms ({BIG / (ms[2] / 1000) / 1e6:.0f} MB/s), 5 runs")


if __name__ == "__main__":
    main()

"""Command-channel benchmark on the real application under Xvfb.

Prints the round-trip time of a small invoke (sync and async commands, and a small byte reply),
then the time to pass 100 MB of bytes from a native command (plugin:fs|read_file, file in the
page cache) to the page and from the page to a command (a byte body), once over the loopback
byte server and once with it switched off (VELUN_LOOPBACK_BYTES=0: the velun:// scheme path).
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

SMALL = """const [cmd, args, n, done] = arguments;
(async () => {
  const { invoke } = window.__VELUN__.core;
  for (let i = 0; i < 50; i++) await invoke(cmd, args);
  // The page clock is coarse (1 ms): time batches of sequential calls.
  const batches = [];
  for (let b = 0; b < 10; b++) {
    const a = performance.now();
    for (let i = 0; i < n / 10; i++) await invoke(cmd, args);
    batches.push((performance.now() - a) / (n / 10));
  }
  batches.sort((x, y) => x - y);
  done([batches[5], batches[0], batches[9]]);
})();"""

BIG_RUNS = """const [path, size, runs, done] = arguments;
(async () => {
  const { invoke } = window.__VELUN__.core;
  const down = [], up = [];
  for (let i = 0; i < runs; i++) {
    const a = performance.now();
    const buf = await invoke('plugin:fs|read_file', { path });
    down.push(performance.now() - a);
    if (buf.byteLength !== size) throw new Error('short read ' + buf.byteLength);
    // Any command takes a byte body; plugin:app|name ignores it and answers its JSON value.
    const body = new Uint8Array(buf);
    const b = performance.now();
    const name = await invoke('plugin:app|name', body);
    up.push(performance.now() - b);
    if (typeof name !== 'string') throw new Error('unexpected reply ' + name);
  }
  done([down, up]);
})();"""


def small_invokes(s, suffix=""):
    cases = [("sync", "plugin:app|name", {}, SMALL_CALLS), ("async", "get_velun_logs", {}, SMALL_CALLS),
             ("4 KB byte reply", "plugin:fs|read_file", {"path": s.small_file}, SMALL_CALLS // 4)]
    for kind, command, args, n in cases:
        t = s.run_async(SMALL, command, args, n, timeout=300)
        print(f"small invoke round trip ({kind}, {command}){suffix}: {t[0] * 1000:.0f} us per call "
              f"(median of 10 batches; best {t[1] * 1000:.0f} us, worst {t[2] * 1000:.0f} us), {n} calls")


def big_transfers(s, label, runs):
    down, up = s.run_async(BIG_RUNS, s.big_file, BIG, runs, timeout=600)
    for direction, ms in (("native -> page (plugin:fs|read_file, ArrayBuffer)", down),
                          ("page -> native (byte body to a command)", up)):
        ms = sorted(ms)
        median = ms[len(ms) // 2]
        print(f"100 MB {direction}, {label}: median {median:.0f} ms, best {ms[0]:.0f} ms "
              f"({BIG / (median / 1000) / 1e6:.0f} MB/s), {runs} runs")


def main():
    with tempfile.TemporaryDirectory() as home:
        big = os.path.join(home, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(1 << 20) * (BIG // (1 << 20)) + os.urandom(BIG % (1 << 20)))
        small = os.path.join(home, "small.bin")
        with open(small, "wb") as f:
            f.write(os.urandom(4096))
        for label, env, runs in (("loopback byte server", {}, 5),
                                 ("velun:// scheme (VELUN_LOOPBACK_BYTES=0)", {"VELUN_LOOPBACK_BYTES": "0"}, 3)):
            with DesktopSession(APP, home=home, env=env, timeout=600) as s:
                s.big_file, s.small_file = big, small
                s.wait_for_page("velun://localhost/")
                small_invokes(s, "" if not env else ", loopback off")
                big_transfers(s, label, runs)


if __name__ == "__main__":
    main()

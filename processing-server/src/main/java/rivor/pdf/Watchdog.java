package rivor.pdf;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.time.Instant;
import java.util.Optional;

/** Ends the server when the shutdown file says "stop" or when the parent process is gone. */
final class Watchdog {
    static final long POLL_MS = 200;

    private Watchdog() {}

    static void start(Settings settings, Runnable stop) {
        Long pid = settings.parentPid;
        Optional<Instant> parentStart = pid == null ? Optional.empty()
                : ProcessHandle.of(pid).flatMap(h -> h.info().startInstant());
        if (pid != null && ProcessHandle.of(pid).isEmpty()) {
            Log.warn("Parent process " + pid + " is not running at start");
        }
        Thread t = new Thread(() -> {
            while (true) {
                try {
                    Thread.sleep(POLL_MS);
                } catch (InterruptedException e) {
                    return;
                }
                if (settings.shutdownFile != null && stopRequested(settings)) {
                    Log.info("Shutdown file asks to stop");
                    stop.run();
                    return;
                }
                if (pid != null && !parentAlive(pid, parentStart)) {
                    Log.info("Parent process " + pid + " is gone; stopping");
                    stop.run();
                    return;
                }
            }
        }, "watchdog");
        t.setDaemon(true);
        t.start();
    }

    private static boolean stopRequested(Settings settings) {
        try (InputStream in = Files.newInputStream(settings.shutdownFile)) {
            String text = new String(in.readNBytes(64), StandardCharsets.UTF_8).trim();
            return text.equals("stop");
        } catch (NoSuchFileException e) {
            return false;
        } catch (IOException e) {
            return false;
        }
    }

    /** A process that has ended but was not yet reaped by its own parent. */
    private static boolean isZombie(long pid) {
        try {
            String stat = Files.readString(java.nio.file.Path.of("/proc", Long.toString(pid), "stat"));
            int close = stat.lastIndexOf(')');
            return close > 0 && close + 2 < stat.length() && stat.charAt(close + 2) == 'Z';
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    /** Alive, and the same process (not a later one that reused the id). */
    static boolean parentAlive(long pid, Optional<Instant> startedAt) {
        Optional<ProcessHandle> h = ProcessHandle.of(pid);
        if (h.isEmpty() || !h.get().isAlive()) return false;
        if (isZombie(pid)) return false;
        if (startedAt.isPresent()) {
            Optional<Instant> now = h.get().info().startInstant();
            if (now.isPresent() && !now.get().equals(startedAt.get())) return false;
        }
        return true;
    }
}

package rivor.pdf.http;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.time.Instant;
import java.util.Optional;
import java.util.function.BooleanSupplier;
import rivor.pdf.Settings;

/** Ends the server when the shutdown file says "stop", when the parent process is gone, or when the server has failed. */
public final class Watchdog {
    static final long POLL_MS = 200;
    static final long MAX_FAULT_MS = 5_000;
    static final int FAULT_EXIT = 70;

    private Watchdog() {}

    /**
     * Starts the watchdog on its own thread, apart from every request thread. Should it ever end, the
     * process ends with it: a server without its watchdog would outlive its parent. A fault while it looks
     * (memory running out in a request) is retried; a watchdog that cannot look for several seconds,
     * or a server that no longer accepts connections, ends the process rather than leave it half alive.
     */
    public static void start(Settings settings, Runnable stop, BooleanSupplier serving) {
        Long pid = settings.parentPid;
        Optional<Instant> parentStart = pid == null ? Optional.empty()
                : ProcessHandle.of(pid).flatMap(h -> h.info().startInstant());
        if (pid != null && ProcessHandle.of(pid).isEmpty()) {
            Log.warn("Parent process " + pid + " is not running at start");
        }
        Thread t = new Thread(() -> {
            try {
                watch(settings, stop, serving, pid, parentStart);
            } finally {
                Runtime.getRuntime().halt(FAULT_EXIT);
            }
        }, "watchdog");
        t.setDaemon(false);
        t.setPriority(Thread.MAX_PRIORITY);
        t.start();
    }

    private static void watch(Settings settings, Runnable stop, BooleanSupplier serving, Long pid,
            Optional<Instant> parentStart) {
        int faults = 0;
        while (true) {
            try {
                Thread.sleep(POLL_MS);
                String reason = null;
                if (settings.shutdownFile != null && stopRequested(settings)) {
                    reason = "Shutdown file asks to stop";
                } else if (pid != null && !parentAlive(pid, parentStart)) {
                    reason = "Parent process " + pid + " is gone; stopping";
                } else if (!serving.getAsBoolean()) {
                    reason = "The HTTP server no longer accepts connections; stopping";
                }
                faults = 0;
                if (reason != null) {
                    end(reason, stop);
                    return;
                }
            } catch (InterruptedException e) {
                return;
            } catch (Throwable e) {
                if (++faults * POLL_MS >= MAX_FAULT_MS) {
                    System.err.println("ERROR watchdog cannot run (" + e + "); ending the process");
                    return;
                }
            }
        }
    }

    private static void end(String reason, Runnable stop) {
        try {
            Log.info(reason);
            stop.run();
        } finally {
            Runtime.getRuntime().halt(0);
        }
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

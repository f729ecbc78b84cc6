package rivor.pdf.http;

import java.util.concurrent.Callable;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.function.BooleanSupplier;

/**
 * Bounds on what one request may cost: its time, its client still being there, and its share of
 * the memory kept for rendered pictures. A request's thread carries its guard; long loops call
 * {@link #checkpoint()}, which is cheap and only looks at the clock and the connection now and then.
 */
public final class Limits {
    /** The part of the heap that rendered pictures of all requests together may take. */
    static final double PICTURE_SHARE = 0.4;
    private static final long PROBE_NANOS = TimeUnit.MILLISECONDS.toNanos(100);
    private static final ThreadLocal<Guard> CURRENT = new ThreadLocal<>();
    private static final long PICTURE_BUDGET_KIB =
            Math.max(64 * 1024, (long) (Runtime.getRuntime().maxMemory() * PICTURE_SHARE) / 1024);
    private static final Semaphore PICTURES = new Semaphore((int) Math.min(Integer.MAX_VALUE, PICTURE_BUDGET_KIB), true);

    private Limits() {}

    /** The bounds of the request running on this thread. */
    static final class Guard {
        final long deadline;
        final long seconds;
        final BooleanSupplier clientGone;
        private volatile long nextProbe; // shared by the threads a request spreads its work over

        Guard(long seconds, BooleanSupplier clientGone) {
            this.seconds = seconds;
            this.deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
            this.clientGone = clientGone;
        }

        void check() {
            long now = System.nanoTime();
            if (now < nextProbe) return;
            nextProbe = now + PROBE_NANOS;
            if (now - deadline > 0) {
                throw new ApiError(504, "timeout", "The request took longer than " + seconds + " s");
            }
            if (clientGone.getAsBoolean()) throw new ApiError(499, "client-gone", "The client closed the connection");
        }
    }

    /** A reservation, given back when closed. */
    public interface Held extends AutoCloseable {
        @Override
        void close();
    }

    static void enter(Guard g) {
        CURRENT.set(g);
    }

    static void leave() {
        CURRENT.remove();
    }

    /**
     * The task with the bounds of the request that hands it out, for work done on other threads
     * (image workers, checks run alongside a tool): its checkpoints and outside programs then stop
     * when the request's time is up or its client has gone.
     */
    public static <T> Callable<T> carried(Callable<T> task) {
        Guard g = CURRENT.get();
        if (g == null) return task;
        return () -> {
            Guard before = CURRENT.get();
            CURRENT.set(g);
            try {
                return task.call();
            } finally {
                if (before == null) CURRENT.remove();
                else CURRENT.set(before);
            }
        };
    }

    /** Ends the request's work early when its time is up or its client has gone. */
    public static void checkpoint() {
        Guard g = CURRENT.get();
        if (g != null) g.check();
    }

    /** The largest picture, in bytes, that one request may hold. */
    public static long pictureBudgetBytes() {
        return PICTURE_BUDGET_KIB * 1024;
    }

    /**
     * Holds bytes of the shared picture memory while a picture is made; waits while other requests
     * hold it. A need above the whole budget answers 413 with the caller's message.
     */
    public static Held reservePicture(long bytes, String tooLargeMessage) {
        long kib = Math.max(1, (bytes + 1023) / 1024);
        if (kib > PICTURE_BUDGET_KIB) throw new ApiError(413, "too-large", tooLargeMessage);
        int permits = (int) kib;
        try {
            while (!PICTURES.tryAcquire(permits, 200, TimeUnit.MILLISECONDS)) checkpoint();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
        return () -> PICTURES.release(permits);
    }
}

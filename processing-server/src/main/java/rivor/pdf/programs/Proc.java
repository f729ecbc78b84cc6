package rivor.pdf.programs;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Work;

/** Runs a helper program (ghostscript, qpdf) with an argument list, never through a shell. */
public final class Proc {
    private Proc() {}

    /** Runs the command; answers its exit code. Output is kept in the work folder for the error text. */
    public static int run(List<String> command, Work work, String what) throws IOException {
        return run(command, work.newFile(".log"), work, what);
    }

    /** Runs the command with its output going to the given file; it works and keeps its own temporary files in the work folder. */
    public static int run(List<String> command, Path log, Work work, String what) throws IOException {
        return run(command, java.util.Map.of(), log, work, what);
    }

    /** The same, with extra environment variables for the program (its own home folder, for instance). */
    public static int run(List<String> command, java.util.Map<String, String> env, Path log, Work work, String what) throws IOException {
        return run(command, env, log, work.dir, work.settings.toolTimeoutSeconds, null, what);
    }

    /**
     * Looked at while a program runs (every few tenths of a second): throws to end the program, such as
     * when what it has written passes a bound.
     */
    @FunctionalInterface
    public interface Watch {
        void check() throws IOException;
    }

    /** The same, with a watch on the program's work (it is ended when the watch throws). */
    public static int run(List<String> command, Path log, Work work, Watch watch, String what) throws IOException {
        return run(command, java.util.Map.of(), log, work.dir, work.settings.toolTimeoutSeconds, watch, what);
    }

    /**
     * The one way this server runs a program: an argument list, never a shell; its working and temporary
     * folder dir; at most seconds long; ended early when the request's client leaves or the watch throws.
     */
    public static int run(List<String> command, java.util.Map<String, String> env, Path log, Path dir, long seconds, Watch watch,
            String what) throws IOException {
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(log.toFile());
        pb.directory(dir.toFile());
        pb.environment().put("TMPDIR", dir.toString());
        pb.environment().putAll(env);
        Process p;
        try {
            p = pb.start();
        } catch (IOException e) {
            throw new ApiError(503, "dependency-missing", what + " is not installed on this machine (" + command.get(0) + ")");
        }
        try {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
            while (!p.waitFor(watch == null ? 200 : 50, TimeUnit.MILLISECONDS)) {
                if (System.nanoTime() - deadline > 0) {
                    kill(p);
                    throw new ApiError(504, "timeout", what + " took longer than " + seconds + " s");
                }
                try {
                    Limits.checkpoint(); // the client may have left: the program's work is then wasted
                    if (watch != null) watch.check();
                } catch (IOException | RuntimeException e) {
                    kill(p);
                    throw e;
                }
            }
            if (watch != null) watch.check(); // what it wrote in its last moments counts too
        } catch (InterruptedException e) {
            p.destroyForcibly();
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
        return p.exitValue();
    }

    /** Arguments one per line in a file of the request's folder, for programs that read them from "@file". */
    static Path argumentFile(List<String> args, Work work) throws IOException {
        Path f = work.newFile(".args");
        StringBuilder sb = new StringBuilder();
        for (String a : args) {
            if (a.indexOf('\n') >= 0 || a.indexOf('\r') >= 0) throw ApiError.badRequest("Line breaks are not allowed here");
            sb.append(a).append('\n');
        }
        Files.writeString(f, sb, StandardCharsets.UTF_8);
        return f;
    }

    /**
     * Ends the program and everything it started, and waits (a few seconds at most) until they are gone, so that
     * none of them still writes into the request's folder while it is removed.
     */
    static void kill(Process p) {
        java.util.List<ProcessHandle> all = new java.util.ArrayList<>(p.descendants().toList());
        all.forEach(ProcessHandle::destroyForcibly);
        p.destroyForcibly();
        all.add(p.toHandle());
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
        for (ProcessHandle h : all) {
            long left = deadline - System.nanoTime();
            if (left <= 0) break;
            try {
                h.onExit().get(left, TimeUnit.NANOSECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            } catch (java.util.concurrent.ExecutionException | java.util.concurrent.TimeoutException e) {
                // gone already, or still going after the wait: the folder is removed as far as it can be
            }
        }
    }

    public static String tail(Path log) {
        try {
            String s = Files.readString(log, StandardCharsets.UTF_8);
            return s.length() > 500 ? s.substring(s.length() - 500) : s;
        } catch (IOException e) {
            return "";
        }
    }
}

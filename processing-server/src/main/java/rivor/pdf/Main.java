package rivor.pdf;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.net.InetSocketAddress;
import java.nio.channels.ServerSocketChannel;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.stream.Stream;
import rivor.pdf.http.Log;
import rivor.pdf.http.Server;
import rivor.pdf.http.Watchdog;
import rivor.pdf.programs.Office;
import rivor.pdf.tools.signing.BouncyCastle;

/**
 * Entry point. Launched by the shell with the config, log and work folders, the shutdown file
 * and the parent's process id in the environment; binds 127.0.0.1 on the port of "-Dserver.port"
 * (0: a free one), announces it on standard output as soon as it listens (connections wait in the
 * socket's queue until the HTTP layer has started, moments later), and ends when the shutdown
 * file says "stop" or the parent process is gone.
 */
public final class Main {
    public static final String PORT_LINE = "Vantorel PDF server running on port: ";

    private Main() {}

    public static void main(String[] args) throws Exception {
        long t0 = System.nanoTime();
        // Only the listening socket comes before the port line: a connection made while the rest starts
        // waits in the socket's queue and is served as soon as the HTTP layer has started.
        ServerSocketChannel listener;
        try {
            listener = Server.listen(Settings.launchPort(System.getProperties()));
        } catch (IOException e) {
            Settings settings = prepare();
            Log.error("Cannot listen on 127.0.0.1:" + settings.port, e);
            System.exit(1);
            return;
        }
        String portLine = PORT_LINE + ((InetSocketAddress) listener.getLocalAddress()).getPort();
        Log.announce(portLine);
        Server.prepare();
        Settings settings = prepare();
        Log.info(portLine);
        Log.info("Starting version " + BuildInfo.VERSION + " (work " + settings.workDir + ", config " + settings.configDir
                + ", parent " + settings.parentPid + ", shutdown file " + settings.shutdownFile + ")");

        Server server;
        try {
            server = Server.start(settings, listener);
        } catch (IOException e) {
            Log.error("Cannot serve on 127.0.0.1:" + settings.port, e);
            System.exit(1);
            return;
        }
        Runnable stop = () -> {
            server.stop();
            Office.stop();
            removeTree(settings.tempRoot());
            Log.info("Stopped");
            Runtime.getRuntime().halt(0);
        };
        Watchdog.start(settings, stop, server::accepting);

        double secs = (System.nanoTime() - t0) / 1e9;
        Log.routeLibraryLogging();
        // The management classes take a while to load: asked only once the port is out.
        double uptime = ManagementFactory.getRuntimeMXBean().getUptime() / 1000.0;
        Log.announce(String.format(Locale.ROOT, "Started VKRTApplication in %.3f seconds (process running for %.3f)", secs, uptime));
        if (Boolean.getBoolean(TRAINING_PROPERTY)) {
            // The build's run that records which classes to preload: the start, the warm-up and a few requests.
            warmUpNow();
            Exercise.run(server.port(), 2);
            server.stop();
            removeTree(settings.tempRoot());
            System.exit(0);
        }
        warmUp(server.port(), settings.warmUp ? EXERCISE_ROUNDS : 0);
    }

    /** The settings of the launch, the log opened, the folders made and the previous run's temporary files gone. */
    private static Settings prepare() throws IOException {
        System.setProperty("java.awt.headless", "true");
        Locale.setDefault(Locale.ROOT);
        Settings settings = Settings.fromLaunch();
        Log.open(settings.logFile);
        for (Path p : new Path[] {settings.workDir, settings.configDir, settings.logDir}) {
            try {
                Files.createDirectories(p);
            } catch (IOException e) {
                Log.warn("Cannot create " + p + ": " + e.getMessage());
            }
        }
        if (System.getProperty("pdfbox.fontcache") == null) {
            Path cache = Private.createDirectories(settings.workDir.resolve("font-cache"));
            System.setProperty("pdfbox.fontcache", cache.toString());
        }
        sweepAside(settings.tempRoot());
        // Uploads and results live in the temporary folder: only this user may look into it.
        Private.createDirectories(settings.tempRoot());
        return settings;
    }

    /** Marks a previous run's temporary folder moved aside for removal: "<folder>.swept-<hex>". */
    public static final String SWEPT = ".swept-";

    /**
     * What a previous run left in the temporary folder (after a crash: uploads, results, an office's
     * profile) is moved aside at once and removed on a thread of its own, so a large leftover does not
     * hold up the start; so are leftovers moved aside by earlier starts that ended before removing them.
     */
    static void sweepAside(Path temp) {
        Path parent = temp.toAbsolutePath().getParent();
        String prefix = temp.getFileName() + SWEPT;
        List<Path> gone = new ArrayList<>();
        if (Files.exists(temp, LinkOption.NOFOLLOW_LINKS)) {
            Path aside = parent.resolve(prefix + Long.toHexString(System.nanoTime()));
            try {
                Files.move(temp, aside, StandardCopyOption.ATOMIC_MOVE);
                gone.add(aside);
            } catch (IOException | UnsupportedOperationException e) {
                removeTree(temp);
            }
        }
        try (Stream<Path> s = Files.list(parent)) {
            s.filter(p -> p.getFileName().toString().startsWith(prefix) && !gone.contains(p)).forEach(gone::add);
        } catch (IOException ignored) {
            // nothing to add
        }
        if (gone.isEmpty()) return;
        Thread t = new Thread(() -> gone.forEach(Main::removeTree), "temp-sweep");
        t.setDaemon(true);
        t.setPriority(Thread.MIN_PRIORITY);
        t.start();
    }

    /** Set by the build's recording run only (see processing-server/cmake/class-data.cmake). */
    static final String TRAINING_PROPERTY = "vantorel.classDataTraining";

    static final long EXERCISE_DELAY_MILLIS = 1000;
    static final int EXERCISE_ROUNDS = 6;

    /**
     * What takes a moment on first use is done now, in the background: registering the signature provider
     * (a signature call that comes first waits for it), the font list PDFBox builds on first rendering,
     * and a few requests to itself.
     */
    private static void warmUp(int port, int rounds) {
        Thread t = new Thread(() -> {
            warmUpNow();
            if (rounds == 0) return;
            try {
                // After the app's own first second, a few small merges and splits the server sends itself
                // bring the request path to compiled speed before a user's first request.
                Thread.sleep(EXERCISE_DELAY_MILLIS);
                Exercise.run(port, rounds);
            } catch (InterruptedException ignored) {
                // stopping
            }
        }, "warm-up");
        t.setDaemon(true);
        t.setPriority(Thread.MIN_PRIORITY);
        t.start();
    }

    private static void warmUpNow() {
        try {
            BouncyCastle.register();
            org.apache.pdfbox.pdmodel.font.FontMappers.instance().getFontBoxFont("Helvetica", null);
        } catch (Throwable ignored) {
            // done on first use then
        }
    }

    /**
     * Removes the folder and everything in it, best effort. An entry that goes away while the folder is
     * walked (a program of the request still removing its own files) is passed over, not the end of it.
     */
    public static void removeTree(Path root) {
        for (int pass = 0; pass < 3 && Files.exists(root, LinkOption.NOFOLLOW_LINKS); pass++) {
            try {
                Files.walkFileTree(root, new java.nio.file.SimpleFileVisitor<Path>() {
                    @Override
                    public java.nio.file.FileVisitResult visitFile(Path file, java.nio.file.attribute.BasicFileAttributes attrs) {
                        return removed(file);
                    }

                    @Override
                    public java.nio.file.FileVisitResult visitFileFailed(Path file, IOException e) {
                        return removed(file);
                    }

                    @Override
                    public java.nio.file.FileVisitResult postVisitDirectory(Path dir, IOException e) {
                        return removed(dir);
                    }
                });
            } catch (IOException ignored) {
                // best effort; another pass
            }
        }
    }

    private static java.nio.file.FileVisitResult removed(Path p) {
        try {
            Files.deleteIfExists(p);
        } catch (IOException ignored) {
            // best effort
        }
        return java.nio.file.FileVisitResult.CONTINUE;
    }
}

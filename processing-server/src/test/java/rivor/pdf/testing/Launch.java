package rivor.pdf.testing;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import rivor.pdf.Settings;

/** A server started exactly as the shell starts it: same JVM options, environment and working folder. */
public final class Launch {
    public static Path jar;
    public static String java;
    public static Path scratchRoot;
    private static final List<Launch> RUNNING = Collections.synchronizedList(new ArrayList<>());
    private static int counter;

    public final Path appData;
    public final Path shutdownFile;
    public final Process process;
    public final List<String> stdout = Collections.synchronizedList(new ArrayList<>());
    public final int port;
    public final Http http;

    private Launch(Path appData, long parentPid, Map<String, String> settings, Map<String, String> extraEnv,
            List<String> jvmOptions) throws Exception {
        this.appData = appData;
        Path configs = appData.resolve("configs");
        Path logs = appData.resolve("logs");
        Files.createDirectories(configs);
        if (!settings.isEmpty()) {
            StringBuilder sb = new StringBuilder();
            settings.forEach((k, v) -> sb.append(k).append('=').append(v).append('\n'));
            Files.writeString(configs.resolve(Settings.SETTINGS_FILE), sb.toString());
        }
        shutdownFile = appData.resolve(".backend-stop-" + parentPid + "-" + System.currentTimeMillis());
        List<String> cmd = new ArrayList<>(List.of(java, "-Xmx2g", "-DBROWSER_OPEN=false", "-DVANTOREL_PDF_VELUN_MODE=true",
                "-Dlogging.file.path=" + logs, "-Dlogging.file.name=vantorel-pdf.log", "-Dserver.port=0",
                "-Dserver.forward-headers-strategy=none", "-Dsecurity.enableLogin=false", "-Dsecurity.csrfDisabled=true",
                "-Dvantorel.checkDeclaredFields=true",
                // the requests a server sends itself after its start only cost the many short-lived test servers time
                "-Dvantorel.warmUp=false"));
        // as the shell does: the build's archive of preloaded classes when it lies beside the server archive
        // (options given for one start come after it, so a test's own archive wins)
        Path classData = jar.resolveSibling(jar.getFileName().toString().replaceFirst("\\.jar$", ".jsa"));
        if (Files.isRegularFile(classData)) cmd.add("-XX:SharedArchiveFile=" + classData);
        cmd.addAll(jvmOptions);
        cmd.add("-jar");
        cmd.add(jar.toString());
        ProcessBuilder pb = new ProcessBuilder(cmd).directory(appData.toFile());
        Map<String, String> env = pb.environment();
        env.put("VELUN_PARENT_PID", Long.toString(parentPid));
        env.put("VANTOREL_PDF_CONFIG_DIR", configs.toString());
        env.put("VANTOREL_PDF_LOG_DIR", logs.toString());
        env.put("VANTOREL_PDF_WORK_DIR", appData.toString());
        env.put("VANTOREL_PDF_SHUTDOWN_FILE", shutdownFile.toString());
        env.put("HOME", appData.toString());
        env.putAll(extraEnv);
        pb.redirectError(ProcessBuilder.Redirect.appendTo(appData.resolve("stderr.txt").toFile()));
        process = pb.start();
        RUNNING.add(this);
        int found = -1;
        BufferedReader r = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        long deadline = System.currentTimeMillis() + 30_000;
        String line;
        while (found < 0 && System.currentTimeMillis() < deadline && (line = r.readLine()) != null) {
            stdout.add(line);
            int i = line.indexOf("running on port: ");
            if (i >= 0) found = Integer.parseInt(line.substring(i + 17).replaceAll("\\D.*", ""));
        }
        if (found < 0) throw new AssertionError("no port line; stdout " + stdout);
        port = found;
        Thread drain = new Thread(() -> {
            try {
                String l;
                while ((l = r.readLine()) != null) stdout.add(l);
            } catch (IOException ignored) {
                // process ended
            }
        });
        drain.setDaemon(true);
        drain.start();
        http = new Http(port);
    }

    public static Launch start() throws Exception {
        return start(ProcessHandle.current().pid(), Map.of());
    }

    public static synchronized Launch start(long parentPid, Map<String, String> settings) throws Exception {
        return start(parentPid, settings, Map.of());
    }

    /** A server with changes to its environment (a PATH without some program, for instance). */
    public static synchronized Launch start(long parentPid, Map<String, String> settings, Map<String, String> env) throws Exception {
        return new Launch(scratchRoot.resolve("app" + (++counter)), parentPid, settings, env, List.of());
    }

    /** A server with options of its own for the runtime, placed before "-jar" as the shell places them. */
    public static synchronized Launch startWithRuntimeOptions(List<String> options) throws Exception {
        return new Launch(scratchRoot.resolve("app" + (++counter)), ProcessHandle.current().pid(), Map.of(), Map.of(), options);
    }

    /** The shell's next start: a new server in this one's app data folder (once this one has ended). */
    public Launch again() throws Exception {
        synchronized (Launch.class) {
            return new Launch(appData, ProcessHandle.current().pid(), Map.of(), Map.of(), List.of());
        }
    }

    public void requestStop() throws IOException {
        Files.writeString(shutdownFile, "stop");
    }

    public boolean waitExit(long millis) throws InterruptedException {
        return process.waitFor(millis, TimeUnit.MILLISECONDS);
    }

    /** Asks this server to stop and ends it if it has not within five seconds. */
    public void stop() {
        try {
            requestStop();
            if (!waitExit(5000)) process.destroyForcibly();
        } catch (Exception e) {
            process.destroyForcibly();
        }
    }

    public static void stopAll() {
        for (Launch l : new ArrayList<>(RUNNING)) l.stop();
    }
}

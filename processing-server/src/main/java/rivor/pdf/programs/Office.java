package rivor.pdf.programs;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.locks.ReentrantLock;
import rivor.pdf.Private;
import rivor.pdf.Settings;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Log;
import rivor.pdf.http.Work;

/**
 * The server's one running LibreOffice. Started headless on the first conversion and kept for the next
 * ones, it is driven through its own conversion interface (UNO) by a small Python helper that starts it,
 * connects to it over a pipe with a random name that only this user may open (never a TCP port), and
 * loads and stores one document per request line. Conversions take turns. An office that died is
 * started again on the next conversion; one that takes longer than the time limit is ended with the
 * helper, so the next conversion starts a fresh one.
 *
 * <p>The office keeps its private profile (macros never run, linked content is not fetched) and its
 * own temporary folder under the server's temporary folder; each request's input and output stay in
 * that request's folder. Where the helper cannot run (Python's LibreOffice bindings missing), each
 * conversion starts a LibreOffice of its own instead ({@link #available}).
 */
public final class Office {
    /** The private profile's settings: documents never run macros, links that name their referrer are not followed, no recent-file list. */
    public static final String LOCKED_DOWN = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            + "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
            + "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            + "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\">"
            + "<value>3</value></prop></item>\n"
            + "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\">"
            + "<value>true</value></prop></item>\n"
            + "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\">"
            + "<value>true</value></prop></item>\n"
            + "<item oor:path=\"/org.openoffice.Office.Common/History\"><prop oor:name=\"PickListSize\" oor:op=\"fuse\">"
            + "<value>0</value></prop></item>\n"
            + "</oor:items>\n";

    /**
     * The helper, run by the system's Python with LibreOffice's bindings. Arguments: soffice, the profile's
     * URL, the pipe's name. It answers "ready" once connected, then one line per request (a JSON object: input, output,
     * filter or null for the document's own PDF export, infilter or null): "ok", "failed <why>", or
     * "gone <why>" when the office itself is no longer there (the helper then ends). It ends the office
     * when its input closes, so an office never outlives its server.
     */
    static final String HELPER = """
            import json, os, queue, signal, subprocess, sys, threading, time
            import uno
            from com.sun.star.beans import PropertyValue
            from com.sun.star.connection import NoConnectException

            def prop(name, value):
                p = PropertyValue()
                p.Name = name
                p.Value = value
                return p

            def say(line):
                sys.stdout.write(line.replace("\\n", " ") + "\\n")
                sys.stdout.flush()

            sys.stdin.reconfigure(encoding="utf-8")
            sys.stdout.reconfigure(encoding="utf-8")
            soffice, profile, pipe = sys.argv[1], sys.argv[2], sys.argv[3]
            # the pipe LibreOffice listens on is created with this mask: only this user may connect
            os.umask(0o077)
            office = subprocess.Popen([soffice, "-env:UserInstallation=" + profile, "--headless", "--invisible", "--nologo",
                                       "--nodefault", "--nolockcheck", "--norestore", "--nofirststartwizard",
                                       "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)

            def end(code):
                try:
                    os.killpg(office.pid, signal.SIGKILL)
                except OSError:
                    pass
                os._exit(code)

            requests = queue.Queue()
            def read():
                for line in sys.stdin:
                    requests.put(line)
                end(0)
            threading.Thread(target=read, daemon=True).start()

            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            while True:
                try:
                    ctx = resolver.resolve("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext")
                    break
                except NoConnectException:
                    if office.poll() is not None:
                        say("gone LibreOffice ended while starting (exit %s)" % office.returncode)
                        end(3)
                    time.sleep(0.05)
            desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
            say("ready")

            PDF = [("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
                   ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
                   ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
                   ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
                   ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
                   ("com.sun.star.formula.FormulaProperties", "math_pdf_Export")]

            def convert(r):
                load = [prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0)]
                if r.get("infilter"):
                    load.append(prop("FilterName", r["infilter"]))
                doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(r["input"]), "_blank", 0, tuple(load))
                if doc is None:
                    raise ValueError("it could not be opened")
                try:
                    name = r.get("filter") or next((f for s, f in PDF if doc.supportsService(s)), None)
                    if name is None:
                        raise ValueError("it is of a kind that has no PDF export")
                    doc.storeToURL(uno.systemPathToFileUrl(r["output"]), (prop("FilterName", name), prop("Overwrite", True)))
                finally:
                    doc.close(True)

            def alive():
                try:
                    desktop.getCurrentComponent()
                    return office.poll() is None
                except Exception:
                    return False

            while True:
                r = json.loads(requests.get())
                try:
                    convert(r)
                    say("ok")
                except Exception as e:
                    if not alive():
                        say("gone " + str(e))
                        end(3)
                    say("failed " + (getattr(e, "Message", None) or str(e) or type(e).__name__))
            """;

    private static final Office SERVER = new Office();

    private final ReentrantLock turn = new ReentrantLock(true);
    /** The helper and its office; null before the first conversion and after one was ended. Guarded by turn. */
    private volatile Running running;

    private Office() {}

    private record Running(Process helper, Writer requests, BlockingQueue<String> replies, Path folder, String pipe) {}

    private static final java.security.SecureRandom RANDOM = new java.security.SecureRandom();

    /** Where LibreOffice makes its pipes (as sockets named OSL_PIPE_<user>_<name>). */
    static final Path PIPES = Path.of("/tmp");

    /** The Python that has LibreOffice's bindings: the system's own, else the first on the PATH. */
    static Path python() {
        Path system = Path.of("/usr/bin/python3");
        return Files.isExecutable(system) ? system : Programs.find("python3");
    }

    /**
     * Whether conversions go through the running office: LibreOffice is there, and so are Python's bindings
     * to it (looked for once).
     */
    public static boolean available() {
        return Bindings.FOUND;
    }

    private static final class Bindings {
        static final boolean FOUND = find();

        private static boolean find() {
            Path py = python();
            if (py == null || Programs.find("soffice") == null) return false;
            try {
                Process p = new ProcessBuilder(py.toString(), "-I", "-c", "import uno").redirectErrorStream(true)
                        .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
                if (!p.waitFor(20, TimeUnit.SECONDS)) {
                    p.destroyForcibly();
                    return false;
                }
                return p.exitValue() == 0;
            } catch (IOException e) {
                return false;
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
        }
    }

    /**
     * Converts input into output with the export filter named (null: the document's own PDF export),
     * reading it with infilter when given (null: LibreOffice recognises it). Waits its turn; the wait, a
     * start of the office and the conversion together get the request's time limit.
     */
    public static void convert(Path input, Path output, String filter, String infilter, Work work, String what) throws IOException {
        SERVER.run(input, output, filter, infilter, work.settings, what);
    }

    /** Ends the office and its helper (the server is stopping). */
    public static void stop() {
        if (SERVER.turn.tryLock()) {
            try {
                SERVER.end();
            } finally {
                SERVER.turn.unlock();
            }
        } else {
            Running r = SERVER.running;
            if (r != null) Proc.kill(r.helper());
        }
    }

    private void run(Path input, Path output, String filter, String infilter, Settings settings, String what) throws IOException {
        long seconds = settings.toolTimeoutSeconds;
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        try {
            while (!turn.tryLock(200, TimeUnit.MILLISECONDS)) {
                waited(deadline, seconds);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
        try {
            Map<String, String> request = new LinkedHashMap<>();
            request.put("input", input.toString());
            request.put("output", output.toString());
            request.put("filter", filter);
            request.put("infilter", infilter);
            String line = Json.write(request);
            // an office that went away since the last conversion is noticed by this one: it is started again once
            for (int attempt = 0; ; attempt++) {
                if (running != null && !running.helper().isAlive()) end();
                if (running == null) start(settings, deadline, seconds);
                String reply = ask(line, deadline, seconds);
                if (reply.equals("ok")) return;
                if (reply.startsWith("failed ")) {
                    throw new ApiError(422, "convert-failed", "LibreOffice could not convert " + what + ": " + reply.substring(7));
                }
                end();
                if (attempt > 0) {
                    throw new ApiError(422, "convert-failed", "LibreOffice stopped while converting " + what
                            + (reply.startsWith("gone ") ? ": " + reply.substring(5) : ""));
                }
            }
        } finally {
            turn.unlock();
        }
    }

    /** Sends the request line and waits for its answer; "gone" when the helper ended without one. */
    private String ask(String line, long deadline, long seconds) throws IOException {
        Running r = running;
        try {
            r.requests().write(line + "\n");
            r.requests().flush();
        } catch (IOException e) {
            return "gone the helper no longer reads";
        }
        return reply(r, deadline, seconds);
    }

    private String reply(Running r, long deadline, long seconds) throws IOException {
        try {
            while (true) {
                String reply = r.replies().poll(200, TimeUnit.MILLISECONDS);
                if (reply != null) return reply;
                waited(deadline, seconds);
            }
        } catch (InterruptedException e) {
            end();
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
    }

    /** Between looks at the helper: past the time limit, or with the client gone, the office is ended. */
    private void waited(long deadline, long seconds) {
        if (System.nanoTime() - deadline > 0) {
            if (turn.isHeldByCurrentThread()) end();
            throw new ApiError(504, "timeout", "LibreOffice took longer than " + seconds + " s");
        }
        try {
            Limits.checkpoint();
        } catch (RuntimeException e) {
            if (turn.isHeldByCurrentThread()) end();
            throw e;
        }
    }

    private void start(Settings settings, long deadline, long seconds) throws IOException {
        Path folder = Private.createDirectory(Private.createDirectories(settings.tempRoot()).resolve("office-" + UUID.randomUUID()));
        Path user = Files.createDirectories(folder.resolve("profile").resolve("user"));
        Files.writeString(user.resolve("registrymodifications.xcu"), LOCKED_DOWN);
        Path home = Files.createDirectory(folder.resolve("home"));
        Path tmp = Files.createDirectory(folder.resolve("tmp"));
        Path script = folder.resolve("convert.py");
        Files.writeString(script, HELPER);
        Path soffice = Programs.find("soffice");
        Path python = python();
        if (soffice == null || python == null) throw new ApiError(503, "dependency-missing", "LibreOffice is not installed on this machine (soffice)");
        // isolated: no module search path or start-up file from the environment
        byte[] secret = new byte[16];
        RANDOM.nextBytes(secret);
        String pipe = "vantorel" + java.util.HexFormat.of().formatHex(secret);
        List<String> cmd = new ArrayList<>(List.of(python.toString(), "-I", script.toString(), soffice.toString(),
                folder.resolve("profile").toUri().toString(), pipe));
        ProcessBuilder pb = new ProcessBuilder(cmd).directory(folder.toFile())
                .redirectError(folder.resolve("helper.log").toFile());
        pb.environment().put("HOME", home.toString());
        pb.environment().put("TMPDIR", tmp.toString());
        Process helper = pb.start();
        BlockingQueue<String> replies = new LinkedBlockingQueue<>();
        Thread reader = new Thread(() -> {
            try (BufferedReader in = new BufferedReader(new InputStreamReader(helper.getInputStream(), StandardCharsets.UTF_8))) {
                for (String l; (l = in.readLine()) != null; ) replies.add(l);
            } catch (IOException e) {
                // the helper was ended
            }
            replies.add("gone the helper ended");
        }, "office-replies");
        reader.setDaemon(true);
        reader.start();
        running = new Running(helper, new java.io.OutputStreamWriter(helper.getOutputStream(), StandardCharsets.UTF_8), replies, folder, pipe);
        String ready = reply(running, deadline, seconds);
        if (!ready.equals("ready")) {
            String log = Proc.tail(folder.resolve("helper.log"));
            end();
            throw new ApiError(503, "office-unavailable", "LibreOffice could not be started"
                    + (ready.startsWith("gone ") ? ": " + ready.substring(5) : "") + (log.isBlank() ? "" : " (" + log.strip() + ")"));
        }
        Log.info("LibreOffice started for conversions (helper " + helper.pid() + ")");
    }

    /** Ends the helper and its office, waits until they are gone, and removes the office's folder. */
    private void end() {
        Running r = running;
        running = null;
        if (r == null) return;
        Proc.kill(r.helper());
        // an office that was ended leaves its pipe behind
        try (var pipes = Files.newDirectoryStream(PIPES, "OSL_PIPE_*_" + r.pipe())) {
            for (Path p : pipes) Files.deleteIfExists(p);
        } catch (IOException e) {
            // left in the system's temporary folder
        }
        try (var walk = Files.walk(r.folder())) {
            walk.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        } catch (IOException e) {
            // removed with the server's temporary folder at the latest
        }
    }
}

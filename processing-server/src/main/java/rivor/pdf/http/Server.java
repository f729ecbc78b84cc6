package rivor.pdf.http;

import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.StandardSocketOptions;
import java.nio.channels.ServerSocketChannel;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.UUID;
import java.util.concurrent.Semaphore;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import javax.servlet.http.HttpServletRequest;
import javax.servlet.http.HttpServletResponse;
import org.eclipse.jetty.http.HttpCompliance;
import org.eclipse.jetty.http.HttpFields;
import org.eclipse.jetty.http.HttpHeader;
import org.eclipse.jetty.io.EndPoint;
import org.eclipse.jetty.server.HttpConfiguration;
import org.eclipse.jetty.server.HttpConnectionFactory;
import org.eclipse.jetty.server.Request;
import org.eclipse.jetty.server.ServerConnector;
import org.eclipse.jetty.server.handler.AbstractHandler;
import org.eclipse.jetty.server.handler.ErrorHandler;
import org.eclipse.jetty.util.thread.QueuedThreadPool;
import rivor.pdf.Main;
import rivor.pdf.Private;
import rivor.pdf.Settings;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Repair;
import rivor.pdf.mobile.MobileSessions;
import rivor.pdf.programs.Programs;
import rivor.pdf.tools.signing.Pkcs11;

/**
 * The HTTP front: host and origin checks and CORS, routing under /api/v1/ and /fonts/, multipart
 * intake, answers and errors. Connections are served by a small pool of threads with idle and
 * read time-outs, so a client that sends half a request holds nothing for long; tool work runs
 * at most "workerThreads" at a time.
 */
public final class Server {
    public static final String API = "/api/v1/";
    static final String ALLOWED_HEADERS = "X-Browser-Id, Content-Type, " + MobileSessions.OWNER_HEADER;
    static final String EXPOSED_HEADERS = "Content-Disposition, Content-Length, X-Vantorel-Detected-Fields, "
            + "x-vantorel-skipped-field-edits, x-vantorel-skipped-field-edits-total, " + Repair.HEADER + ", "
            + rivor.pdf.tools.security.RedactTool.REPORT_HEADER + ", " + rivor.pdf.tools.convert.AccessibleConvert.REPORT_HEADER;
    /** Host names a page may reach this server under; anything else is a page that renamed an address to ours. */
    static final Set<String> LOOPBACK_HOSTS = Set.of("127.0.0.1", "localhost", "[::1]");
    private static final int REQUEST_HEADER_BYTES = 32 * 1024;
    private static final long DRAIN_BYTES = 64L * 1024 * 1024;

    private final Settings settings;
    private final org.eclipse.jetty.server.Server http;
    private final ServerConnector connector;
    private final Semaphore jobs;
    private final ConfigApi config;
    private final MobileSessions mobile;
    private final ViewerFonts fonts = ViewerFonts.besideArchive();
    /** How many requests other than tool calls may be sending their bodies at once. */
    static final int BODY_READERS = 8;
    private final Semaphore bodyReaders = new Semaphore(BODY_READERS);

    private Server(Settings settings, ServerSocketChannel listener) throws IOException {
        this.settings = settings;
        this.config = new ConfigApi(settings);
        this.mobile = new MobileSessions(settings);
        this.jobs = new Semaphore(Math.max(1, settings.workerThreads), true);
        // Reading and writing connections cost a thread each while blocked: room for many beside the tool jobs.
        QueuedThreadPool pool = new QueuedThreadPool(Math.max(32, settings.workerThreads * 4), 4, 60_000);
        pool.setName("http");
        pool.setDaemon(true);
        http = new org.eclipse.jetty.server.Server(pool);
        HttpConfiguration hc = new HttpConfiguration();
        hc.setSendServerVersion(false);
        hc.setSendXPoweredBy(false);
        hc.setRequestHeaderSize(REQUEST_HEADER_BYTES);
        hc.setIdleTimeout(settings.idleTimeoutMillis);
        // Paths are only ever compared with fixed names, never resolved: odd ones get our own 404.
        connector = new ServerConnector(http, 1, 1, new HttpConnectionFactory(hc, HttpCompliance.LEGACY));
        connector.setHost(LISTEN_HOST);
        connector.setPort(((InetSocketAddress) listener.getLocalAddress()).getPort());
        connector.setIdleTimeout(settings.idleTimeoutMillis);
        connector.setAcceptQueueSize(ACCEPT_QUEUE);
        connector.open(listener);
        http.addConnector(connector);
        http.setHandler(new AbstractHandler() {
            @Override
            public void handle(String target, Request base, HttpServletRequest req, HttpServletResponse resp) {
                base.setHandled(true);
                Server.this.handle(base, req, resp);
            }
        });
        http.setErrorHandler(new JsonErrors());
        http.setStopAtShutdown(false);
        http.setStopTimeout(0);
    }

    static final String LISTEN_HOST = "127.0.0.1";
    private static final int ACCEPT_QUEUE = 128;

    /**
     * The listening socket on 127.0.0.1 (port 0: a free one), opened before anything else is set up: from
     * here on connections are queued by the system and served once the HTTP layer has started on it.
     */
    public static ServerSocketChannel listen(int port) throws IOException {
        ServerSocketChannel ch = ServerSocketChannel.open();
        try {
            ch.setOption(StandardSocketOptions.SO_REUSEADDR, true);
            ch.bind(new InetSocketAddress(InetAddress.getByAddress(LISTEN_HOST, new byte[] {127, 0, 0, 1}), port), ACCEPT_QUEUE);
        } catch (IOException | RuntimeException e) {
            ch.close();
            throw e;
        }
        return ch;
    }

    /** The HTTP layer started on the socket {@link #listen} opened. */
    public static Server start(Settings settings, ServerSocketChannel listener) throws IOException {
        routeJettyLogging();
        Server s = new Server(settings, listener);
        try {
            s.http.start();
        } catch (IOException e) {
            throw e;
        } catch (Exception e) {
            throw new IOException(e.getMessage(), e);
        }
        return s;
    }

    /** Jetty's warnings land in our log file, never on standard output (and not through the platform's logging). */
    private static void routeJettyLogging() {
        if (System.getProperty("org.eclipse.jetty.util.log.class") == null) {
            System.setProperty("org.eclipse.jetty.util.log.class", JettyLog.class.getName());
        }
        System.setProperty("org.eclipse.jetty.util.log.announce", "false");
    }

    /**
     * Jetty's start asks the runtime's management interface for the process's age (for a log line), and
     * setting that interface up takes a while: it is set up now, on a thread of its own, while the start
     * reads its settings and prepares its folders.
     */
    public static void prepare() {
        Thread t = new Thread(org.eclipse.jetty.util.Uptime::getInstance, "start-management");
        t.setDaemon(true);
        t.start();
    }

    public int port() {
        return connector.getLocalPort();
    }

    /** Whether the server still takes connections (the watchdog ends a process whose server has failed). */
    public boolean accepting() {
        return http.isRunning() && connector.isRunning() && connector.isOpen();
    }

    public void stop() {
        mobile.closeAll();
        try {
            http.stop();
        } catch (Exception e) {
            Log.warn("Stopping the HTTP server: " + e);
        }
    }

    private void handle(Request base, HttpServletRequest req, HttpServletResponse resp) {
        try {
            serve(base, req, resp);
        } catch (ApiError e) {
            sendError(resp, e);
        } catch (OutOfMemoryError e) {
            // What this request held is unreachable now; the server goes on with the others.
            Log.error("Request " + req.getMethod() + " " + req.getRequestURI() + " ran out of memory", e);
            sendError(resp, outOfMemory());
        } catch (StackOverflowError e) {
            sendError(resp, new ApiError(422, "invalid-file",
                    "Invalid/corrupted file(s): the document's objects are nested too deeply to be read"));
        } catch (Throwable t) {
            Log.error("Request " + req.getMethod() + " " + req.getRequestURI() + " failed", t);
            sendError(resp, new ApiError(500, "server-error", "The server could not complete the request: " + t.getMessage()));
        }
    }

    static ApiError outOfMemory() {
        return new ApiError(413, "insufficient-memory",
                "The request needs more memory than this server can give it; try a smaller file, fewer pages or a lower resolution");
    }

    private void serve(Request base, HttpServletRequest req, HttpServletResponse resp) throws Exception {
        String method = req.getMethod().toUpperCase(Locale.ROOT);
        String path = req.getRequestURI();
        String host = req.getHeader("Host");
        if (!loopbackHost(host)) {
            Log.warn("Refused request for host " + host + " to " + path);
            throw new ApiError(403, "host-refused", "Requests for this host name are not allowed");
        }
        String origin = req.getHeader("Origin");
        if (origin != null) {
            if (!settings.originAllowed(origin)) {
                Log.warn("Refused request from origin " + origin + " to " + path);
                throw new ApiError(403, "origin-refused", "Requests from this origin are not allowed");
            }
            resp.setHeader("Access-Control-Allow-Origin", origin);
            resp.setHeader("Access-Control-Allow-Credentials", "true");
            resp.setHeader("Access-Control-Expose-Headers", EXPOSED_HEADERS);
            resp.addHeader("Vary", "Origin");
        }
        if (method.equals("OPTIONS")) {
            resp.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
            resp.setHeader("Access-Control-Allow-Headers", ALLOWED_HEADERS);
            resp.setHeader("Access-Control-Max-Age", "600");
            resp.setStatus(204);
            return;
        }
        if (path.startsWith(ViewerFonts.PREFIX)) {
            fonts.serve(resp, method, path);
            return;
        }
        Result described = ApiDescription.answer(method, path);
        if (described != null) {
            send(resp, described);
            return;
        }
        if (!path.startsWith(API)) throw new ApiError(404, "not-found", "No such path: " + path);
        String rest = path.substring(API.length());
        while (rest.endsWith("/")) rest = rest.substring(0, rest.length() - 1);

        Endpoints.Entry entry = Endpoints.byPath(rest);
        // Bodies of other paths (reports, settings, the phone's uploads) are read by a few threads at most,
        // under the same pace as tool uploads: slow senders cannot take the threads the other calls need.
        boolean gated = entry == null && hasBody(method, req);
        if (gated && !bodyReaders.tryAcquire()) {
            resp.setHeader("Connection", "close");
            throw new ApiError(503, "busy", "Too many requests are sending data at once; try again shortly");
        }
        try {
            Result configAnswer = config.answer(method, rest, req.getQueryString(), new Paced(req.getInputStream(), settings));
            if (configAnswer != null) {
                send(resp, configAnswer);
                return;
            }
            Result mobileAnswer = mobile.answer(method, rest, incoming(req));
            if (mobileAnswer != null) {
                send(resp, mobileAnswer);
                return;
            }
            Result deviceAnswer = Pkcs11.answer(method, rest, incoming(req), settings);
            if (deviceAnswer != null) {
                send(resp, deviceAnswer);
                return;
            }
        } finally {
            if (gated) bodyReaders.release();
        }
        if (entry == null) throw new ApiError(404, "not-found", "No such endpoint: " + path);
        if (entry.kind != Endpoints.Kind.SERVER) {
            throw new ApiError(501, "endpoint-not-provided", Endpoints.NOT_PROVIDED_DETAIL + " (" + entry.name + ")");
        }
        if (!method.equals("POST")) throw new ApiError(405, "method-not-allowed", "Use POST for " + path);
        String program = entry.missingProgram();
        if (program != null) throw new ApiError(503, "dependency-missing", Programs.unavailable(entry.name, program));
        runTool(base, req, resp, entry);
    }

    /** The request as handlers outside this package read it. */
    private Incoming incoming(HttpServletRequest req) {
        return new Incoming() {
            @Override
            public String header(String name) {
                return req.getHeader(name);
            }

            @Override
            public String contentType() {
                return req.getContentType();
            }

            @Override
            public long contentLength() {
                return req.getContentLengthLong();
            }

            @Override
            public InputStream body() throws IOException {
                return new Paced(req.getInputStream(), settings);
            }
        };
    }

    private static boolean hasBody(String method, HttpServletRequest req) {
        if (method.equals("GET") || method.equals("HEAD") || method.equals("OPTIONS")) return false;
        return req.getContentLengthLong() != 0;
    }

    /** "127.0.0.1", "localhost" or "[::1]", with or without a port. */
    static boolean loopbackHost(String host) {
        if (host == null) return false;
        String h = host.trim().toLowerCase(Locale.ROOT);
        int colon = h.lastIndexOf(':');
        if (colon > h.lastIndexOf(']')) {
            String port = h.substring(colon + 1);
            if (port.isEmpty() || port.length() > 5 || !port.chars().allMatch(Character::isDigit)) return false;
            h = h.substring(0, colon);
        }
        if (h.endsWith(".")) h = h.substring(0, h.length() - 1);
        return LOOPBACK_HOSTS.contains(h);
    }

    /**
     * Set by the tests: a tool that reads a field its endpoint does not declare, or a request that sends
     * one (a caller's option the tool would pass over), fails loudly.
     */
    static final boolean CHECK_DECLARED_FIELDS = Boolean.getBoolean("vantorel.checkDeclaredFields");

    private static void checkDeclared(Endpoints.Entry entry, Form form) {
        List<String> names = new ArrayList<>(form.asked());
        names.addAll(form.texts().keySet());
        for (Form.Upload u : form.allFiles()) names.add(u.field);
        for (String name : names) {
            if (!Parameters.declares(entry.name, name)) {
                throw new ApiError(500, "undeclared-field", entry.name + " met the field '" + name + "', which it does not declare");
            }
        }
    }

    private static final java.util.concurrent.atomic.AtomicLong TOOL_REQUESTS = new java.util.concurrent.atomic.AtomicLong();

    /** How many tool requests this server has taken since it started. */
    public static long toolRequests() {
        return TOOL_REQUESTS.get();
    }

    private void runTool(Request base, HttpServletRequest req, HttpServletResponse resp, Endpoints.Entry entry) throws Exception {
        TOOL_REQUESTS.incrementAndGet();
        String boundary = Multipart.boundaryOf(req.getContentType());
        if (boundary == null) throw ApiError.badRequest("Tool requests must be multipart/form-data");
        if (req.getContentLengthLong() > settings.maxUploadBytes) throw Multipart.tooLarge(settings.maxUploadBytes);
        Path dir = Private.createDirectory(Private.createDirectories(settings.tempRoot()).resolve("req-" + UUID.randomUUID()));
        long t0 = System.nanoTime();
        boolean holding = false;
        ClientProbe probe = clientProbe(base, resp);
        try {
            Form form;
            try (InputStream body = new Paced(req.getInputStream(), settings)) {
                try {
                    form = Multipart.parse(body, boundary, settings.maxUploadBytes, dir);
                } catch (ApiError e) {
                    if (e.status == 413) drain(body);
                    throw e;
                }
            }
            Limits.enter(new Limits.Guard(settings.toolTimeoutSeconds, probe));
            while (!jobs.tryAcquire(200, TimeUnit.MILLISECONDS)) Limits.checkpoint();
            holding = true;
            Work work = new Work(dir, settings);
            Result r;
            try {
                r = entry.tool.run(form, work);
            } catch (IOException e) {
                if (Pdfs.overDecodeBudget(e)) throw Pdfs.decodeBudgetError(settings);
                // PDFBox reports damaged content of an input as an IOException while working on it
                throw new ApiError(422, "invalid-file",
                        "Invalid/corrupted file(s): the document could not be processed (" + e.getMessage() + ")");
            } finally {
                if (CHECK_DECLARED_FIELDS) checkDeclared(entry, form);
            }
            Limits.checkpoint();
            probe.answering();
            try {
                send(resp, r);
            } catch (org.eclipse.jetty.io.EofException e) {
                // the answer could not be written: the client left while the work was finishing
                throw new ApiError(499, "client-gone", "The client closed the connection before the answer was sent");
            }
            Log.info(entry.name + " done in " + (System.nanoTime() - t0) / 1_000_000 + " ms");
        } catch (ApiError e) {
            Log.info(entry.name + " refused: " + e.status + " " + e.getMessage());
            throw e;
        } finally {
            // work still running on other threads for this request must not read the connection
            // while the refusal goes out or the client sends its next request
            probe.answering();
            if (holding) jobs.release();
            Limits.leave();
            Main.removeTree(dir);
        }
    }

    /**
     * Reads and drops what is left of a refused body (up to a bound), so the client, still sending,
     * receives the refusal instead of a reset connection.
     */
    private static void drain(InputStream body) {
        try {
            long left = DRAIN_BYTES;
            byte[] buf = new byte[64 * 1024];
            for (int n; left > 0 && (n = body.read(buf, 0, (int) Math.min(buf.length, left))) > 0; ) left -= n;
        } catch (IOException | RuntimeException ignored) {
            // the refusal is sent all the same
        }
    }

    /**
     * A request body that must keep coming: once it has taken longer than the idle time-out, it has to
     * have arrived at the least rate on average, so a client that trickles a byte now and then cannot
     * hold a thread of the server for long. (Each read is also bounded by the idle time-out.)
     */
    public static final class Paced extends FilterInputStream {
        private final long start = System.nanoTime();
        private final long graceNanos;
        private final long minRate;
        private long count;

        public Paced(InputStream in, Settings settings) {
            super(in);
            this.graceNanos = TimeUnit.MILLISECONDS.toNanos(settings.idleTimeoutMillis);
            this.minRate = settings.minRequestBytesPerSecond;
        }

        @Override
        public int read() throws IOException {
            byte[] one = new byte[1];
            return read(one, 0, 1) < 0 ? -1 : one[0] & 0xff;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n;
            try {
                n = super.read(b, off, len);
            } catch (IOException e) {
                if (e.getCause() instanceof TimeoutException || e instanceof java.io.InterruptedIOException) throw slow();
                throw e;
            }
            if (n > 0) count += n;
            long elapsed = System.nanoTime() - start;
            if (minRate > 0 && elapsed > graceNanos && count < minRate * (elapsed / 1_000_000_000.0)) throw slow();
            return n;
        }

        private static ApiError slow() {
            return new ApiError(408, "request-timeout", "The request body arrived too slowly");
        }
    }

    /** Whether the client has closed its connection while its request is worked on (see {@link ClientProbe}). */
    private static ClientProbe clientProbe(Request base, HttpServletResponse resp) {
        EndPoint ep = base.getHttpChannel().getEndPoint();
        Object transport = ep.getTransport();
        SocketChannel ch = transport instanceof SocketChannel ? (SocketChannel) transport : null;
        return new ClientProbe(ep::isOpen, ch, () -> resp.setHeader("Connection", "close"));
    }

    static void send(HttpServletResponse resp, Result r) throws IOException {
        if (r.contentType != null) resp.setContentType(r.contentType);
        if (r.name != null) resp.setHeader("Content-Disposition", Names.contentDisposition(r.name));
        resp.setHeader("Cache-Control", "no-store");
        r.headers.forEach(resp::setHeader);
        resp.setStatus(r.status);
        if (r.writer != null) {
            try (OutputStream out = resp.getOutputStream()) {
                r.writer.writeTo(out);
            }
        } else if (r.file != null) {
            resp.setContentLengthLong(Files.size(r.file));
            try (OutputStream out = resp.getOutputStream()) {
                Files.copy(r.file, out);
            }
        } else {
            resp.setContentLength(r.body.length);
            if (r.body.length > 0) {
                try (OutputStream out = resp.getOutputStream()) {
                    out.write(r.body);
                }
            }
        }
    }

    private static void sendError(HttpServletResponse resp, ApiError e) {
        if (resp.isCommitted()) return; // the answer had already begun
        try {
            resp.resetBuffer();
            byte[] body = e.toJson().getBytes(StandardCharsets.UTF_8);
            resp.setStatus(e.status);
            resp.setContentType("application/json");
            resp.setHeader("Content-Disposition", null);
            resp.setHeader("Cache-Control", null);
            if (e.status == 413) resp.setHeader("Connection", "close");
            resp.setContentLength(body.length);
            try (OutputStream out = resp.getOutputStream()) {
                out.write(body);
            }
        } catch (IOException | IllegalStateException ignored) {
            // the client went away
        }
    }

    /** The HTTP layer's own refusals (bad request lines, headers too large, time-outs) in our error form. */
    private static final class JsonErrors extends ErrorHandler {
        JsonErrors() {
            setShowStacks(false);
            setShowServlet(false);
        }

        @Override
        public void handle(String target, Request base, HttpServletRequest req, HttpServletResponse resp) throws IOException {
            base.setHandled(true);
            int status = resp.getStatus();
            Object m = req.getAttribute("javax.servlet.error.message");
            String message = m == null ? "The request could not be read" : m.toString();
            sendError(resp, new ApiError(status, "bad-request", message));
        }

        @Override
        public ByteBuffer badMessageError(int status, String reason, HttpFields fields) {
            fields.put(HttpHeader.CONTENT_TYPE, "application/json");
            String message = reason == null || reason.isEmpty() ? "The request could not be read" : reason;
            return ByteBuffer.wrap(new ApiError(status, "bad-request", message).toJson().getBytes(StandardCharsets.UTF_8));
        }
    }
}

package rivor.pdf;

import com.sun.net.httpserver.Headers;
import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.UUID;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;

/** The HTTP front: origin check and CORS, routing under /api/v1/ and /fonts/, multipart intake, answers and errors. */
public final class Server {
    public static final String API = "/api/v1/";
    static final String ALLOWED_HEADERS = "X-Browser-Id, Content-Type";
    static final String EXPOSED_HEADERS = "Content-Disposition, Content-Length, X-Vantorel-Detected-Fields, "
            + "x-vantorel-skipped-field-edits, x-vantorel-skipped-field-edits-total, " + Repair.HEADER;

    private final Settings settings;
    private final HttpServer http;
    private final ExecutorService pool;
    private final ConfigApi config;
    private final ViewerFonts fonts = ViewerFonts.besideArchive();

    private Server(Settings settings) throws IOException {
        this.settings = settings;
        this.config = new ConfigApi(settings);
        http = HttpServer.create(new InetSocketAddress(InetAddress.getByName("127.0.0.1"), settings.port), 128);
        AtomicInteger n = new AtomicInteger();
        pool = Executors.newFixedThreadPool(settings.workerThreads, r -> {
            Thread t = new Thread(r, "http-" + n.incrementAndGet());
            t.setDaemon(true);
            return t;
        });
        http.setExecutor(pool);
        http.createContext("/", this::handle);
    }

    public static Server start(Settings settings) throws IOException {
        Server s = new Server(settings);
        s.http.start();
        return s;
    }

    public int port() {
        return http.getAddress().getPort();
    }

    public void stop() {
        http.stop(0);
        pool.shutdownNow();
    }

    private void handle(HttpExchange ex) {
        try {
            serve(ex);
        } catch (ApiError e) {
            sendError(ex, e);
        } catch (Throwable t) {
            Log.error("Request " + ex.getRequestMethod() + " " + ex.getRequestURI().getRawPath() + " failed", t);
            sendError(ex, new ApiError(500, "server-error", "The server could not complete the request: " + t.getMessage()));
        } finally {
            ex.close();
        }
    }

    private void serve(HttpExchange ex) throws Exception {
        String method = ex.getRequestMethod().toUpperCase(Locale.ROOT);
        String origin = ex.getRequestHeaders().getFirst("Origin");
        if (origin != null) {
            if (!settings.originAllowed(origin)) {
                Log.warn("Refused request from origin " + origin + " to " + ex.getRequestURI().getRawPath());
                throw new ApiError(403, "origin-refused", "Requests from this origin are not allowed");
            }
            Headers h = ex.getResponseHeaders();
            h.set("Access-Control-Allow-Origin", origin);
            h.set("Access-Control-Allow-Credentials", "true");
            h.set("Access-Control-Expose-Headers", EXPOSED_HEADERS);
            h.add("Vary", "Origin");
        }
        if (method.equals("OPTIONS")) {
            Headers h = ex.getResponseHeaders();
            h.set("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
            h.set("Access-Control-Allow-Headers", ALLOWED_HEADERS);
            h.set("Access-Control-Max-Age", "600");
            ex.sendResponseHeaders(204, -1);
            return;
        }
        String path = ex.getRequestURI().getRawPath();
        if (path.startsWith(ViewerFonts.PREFIX)) {
            fonts.serve(ex, method, path);
            return;
        }
        if (!path.startsWith(API)) throw new ApiError(404, "not-found", "No such path: " + path);
        String rest = path.substring(API.length());
        while (rest.endsWith("/")) rest = rest.substring(0, rest.length() - 1);

        Result configAnswer = config.answer(method, rest, ex.getRequestURI().getRawQuery(), ex.getRequestBody());
        if (configAnswer != null) {
            send(ex, configAnswer);
            return;
        }
        Endpoints.Entry entry = Endpoints.byPath(rest);
        if (entry == null) throw new ApiError(404, "not-found", "No such endpoint: " + path);
        if (entry.kind != Endpoints.Kind.SERVER) {
            throw new ApiError(501, "endpoint-not-provided", Endpoints.NOT_PROVIDED_DETAIL + " (" + entry.name + ")");
        }
        if (!method.equals("POST")) throw new ApiError(405, "method-not-allowed", "Use POST for " + path);
        runTool(ex, entry);
    }

    private void runTool(HttpExchange ex, Endpoints.Entry entry) throws Exception {
        String boundary = Multipart.boundaryOf(ex.getRequestHeaders().getFirst("Content-Type"));
        if (boundary == null) throw ApiError.badRequest("Tool requests must be multipart/form-data");
        String length = ex.getRequestHeaders().getFirst("Content-Length");
        if (length != null) {
            try {
                if (Long.parseLong(length.trim()) > settings.maxUploadBytes) throw Multipart.tooLarge(settings.maxUploadBytes);
            } catch (NumberFormatException ignored) {
                // the streaming limit still applies
            }
        }
        Path dir = Files.createDirectories(settings.tempRoot()).resolve("req-" + UUID.randomUUID());
        Files.createDirectory(dir);
        long t0 = System.nanoTime();
        try {
            Form form;
            try (InputStream body = ex.getRequestBody()) {
                form = Multipart.parse(body, boundary, settings.maxUploadBytes, dir);
            }
            Work work = new Work(dir, settings);
            Result r;
            try {
                r = entry.tool.run(form, work);
            } catch (IOException e) {
                // PDFBox reports damaged content of an input as an IOException while working on it
                throw new ApiError(422, "invalid-file",
                        "Invalid/corrupted file(s): the document could not be processed (" + e.getMessage() + ")");
            }
            send(ex, r);
            Log.info(entry.name + " done in " + (System.nanoTime() - t0) / 1_000_000 + " ms");
        } catch (ApiError e) {
            Log.info(entry.name + " refused: " + e.status + " " + e.getMessage());
            throw e;
        } finally {
            Files.walk(dir).sorted((a, b) -> b.getNameCount() - a.getNameCount()).forEach(p -> {
                try {
                    Files.deleteIfExists(p);
                } catch (IOException ignored) {
                    // removed with the temporary root at the next start
                }
            });
        }
    }

    static void send(HttpExchange ex, Result r) throws IOException {
        Headers h = ex.getResponseHeaders();
        if (r.contentType != null) h.set("Content-Type", r.contentType);
        if (r.name != null) h.set("Content-Disposition", Names.contentDisposition(r.name));
        h.set("Cache-Control", "no-store");
        r.headers.forEach(h::set);
        if (r.file != null) {
            long size = Files.size(r.file);
            ex.sendResponseHeaders(r.status, size == 0 ? -1 : size);
            try (OutputStream out = ex.getResponseBody()) {
                Files.copy(r.file, out);
            }
        } else {
            ex.sendResponseHeaders(r.status, r.body.length == 0 ? -1 : r.body.length);
            if (r.body.length > 0) {
                try (OutputStream out = ex.getResponseBody()) {
                    out.write(r.body);
                }
            }
        }
    }

    private static void sendError(HttpExchange ex, ApiError e) {
        try {
            byte[] body = e.toJson().getBytes(StandardCharsets.UTF_8);
            ex.getResponseHeaders().set("Content-Type", "application/json");
            ex.getResponseHeaders().remove("Content-Disposition");
            if (e.status == 413) ex.getResponseHeaders().set("Connection", "close");
            ex.sendResponseHeaders(e.status, body.length);
            try (OutputStream out = ex.getResponseBody()) {
                out.write(body);
            }
        } catch (IOException | IllegalStateException ignored) {
            // the client went away or the answer had already begun
        }
    }
}

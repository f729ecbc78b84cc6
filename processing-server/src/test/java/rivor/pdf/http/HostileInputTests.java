package rivor.pdf.http;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import rivor.pdf.document.PageList;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Hostile;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/**
 * Hostile and heavy input: every case gets a clear refusal (or a bounded answer), the server keeps
 * serving other requests, and at the end its watchdog still stops it.
 */
public final class HostileInputTests {
    private HostileInputTests() {}

    /** For requests whose work is heavy on purpose: a machine busy with other tests may take minutes. */
    private static final java.time.Duration BUSY = java.time.Duration.ofMinutes(5);

    static final int IDLE_MS = 3000;

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start(ProcessHandle.current().pid(), Map.of(
                "idleTimeoutMillis", Integer.toString(IDLE_MS), "maxDecodedBytes", Integer.toString(8 << 20),
                "workerThreads", "2"));
        Http h = s.http;
        byte[] small = Fixtures.pdf(1, "A");

        t.check("outline items that point at each other: the outline is reported once, the loop cut", () -> {
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/security/get-info-on-pdf",
                    Http.form().file("fileInput", "loop.pdf", Hostile.outlineLoop())));
            String body = Http.text(r);
            assertContains(body, "\"Bookmarks/Outline/TOC\":[{\"Title\":\"A\",\"PageNumber\":1,\"Children\":[{\"Title\":\"B\"",
                    "outline");
            assertTrue(body.length() < 20_000, "bounded report: " + body.length() + " characters");
        });

        t.check("slow clients hold nothing: half requests are dropped after the idle time-out, others are served, "
                + "uploads are private", () -> {
            List<Socket> slow = new ArrayList<>();
            long opened = System.nanoTime();
            for (int i = 0; i < 12; i++) {
                Socket k = new Socket("127.0.0.1", s.port);
                if (i % 2 == 0) {
                    send(k, "GET /api/v1/config/app-config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Browser-Id: b");
                } else {
                    send(k, "POST /api/v1/general/rotate-pdf HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            + "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: 100000\r\n\r\n"
                            + "--zz\r\nContent-Disposition: form-data; name=\"fileInput\"; filename=\"a.pdf\"\r\n\r\n%PDF-1.7\n");
                }
                slow.add(k);
            }
            // more slow clients than tool workers and than CPU cores, yet the server answers at once
            Http.expect(200, h.get("/api/v1/config/app-config"));
            Http.expect(200, h.post("/api/v1/general/rotate-pdf", Http.form().file("fileInput", "a.pdf", small).field("angle", "90")));
            // served while the slow clients were still held, not after their time-outs freed the server
            // (a machine too busy to answer within half the time-out cannot tell the two apart)
            if ((System.nanoTime() - opened) / 1_000_000 < IDLE_MS / 2) {
                for (Socket k : slow) assertTrue(stillOpen(k), "slow client still connected while others were served");
            }

            Path tmp = s.appData.resolve("tmp-processing");
            assertEquals("rwx------", perms(tmp), "work folder");
            // the permissions are read as the uploads are found: on a busy machine the idle time-out
            // may already be removing a half upload between listing it and reading it
            Map<Path, String> held = new java.util.HashMap<>();
            for (long end = System.currentTimeMillis() + 10_000; held.isEmpty() && System.currentTimeMillis() < end; ) {
                try (Stream<Path> files = Files.walk(tmp)) {
                    for (Path p : files.filter(f -> f.getFileName().toString().startsWith("upload-")).toList()) {
                        try {
                            held.put(p, perms(p) + " in " + perms(p.getParent()));
                        } catch (java.nio.file.NoSuchFileException removedMeanwhile) {
                            // gone already; another one, or the next walk, shows the permissions
                        }
                    }
                } catch (IOException | java.io.UncheckedIOException removedMeanwhile) {
                    // a request folder went away during the walk
                }
            }
            assertTrue(!held.isEmpty(), "the half uploads are on disk");
            held.forEach((p, modes) -> assertEquals("rw------- in rwx------", modes, "upload and its request folder " + p));

            for (Socket k : slow) {
                String answer = readAll(k, 30_000);
                assertTrue(answer.isEmpty() || answer.startsWith("HTTP/1.1 4"), "dropped or refused: " + answer);
            }
            try (Stream<Path> left = Files.list(tmp)) {
                assertEquals(0L, left.count(), "half uploads removed");
            }
        });

        t.check("a body trickled byte by byte is refused with 408 after the idle time-out", () -> {
            try (Socket k = new Socket("127.0.0.1", s.port)) {
                send(k, "POST /api/v1/general/rotate-pdf HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        + "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: 100000\r\n\r\n");
                long end = System.currentTimeMillis() + 4L * IDLE_MS;
                try {
                    while (System.currentTimeMillis() < end && k.getInputStream().available() == 0) {
                        send(k, "-");
                        Thread.sleep(IDLE_MS / 5);
                    }
                } catch (IOException closedByServer) {
                    // the answer is waiting
                }
                String answer = readAll(k, 30_000);
                assertContains(answer, "HTTP/1.1 408", "status");
                assertContains(answer, "arrived too slowly", "message");
            }
        });

        t.check("a tool that works longer than the idle time-out still answers", () -> {
            // long enough that a busy machine's pauses in sending the small upload stay under it,
            // short enough that rendering the pages takes longer
            int idle = 1200;
            Launch quick = Launch.start(ProcessHandle.current().pid(), Map.of("idleTimeoutMillis", Integer.toString(idle)));
            try {
                long t0 = System.nanoTime();
                byte[] zip = Http.expect(200, quick.http.postWithin(BUSY, "/api/v1/convert/pdf/img", Http.form()
                        .file("fileInput", "blank.pdf", Hostile.blankPages(16)).field("dpi", "300"))).body();
                long took = (System.nanoTime() - t0) / 1_000_000;
                assertEquals(16, Http.zipNames(zip).size(), "pages rendered");
                if (took <= idle) System.out.println("note: the rendering took only " + took + " ms, under the idle time-out");
            } finally {
                quick.requestStop();
            }
        });

        t.check("oversized fields, page lists and pictures answer 413 with a message", () -> {
            String big = "x".repeat(Multipart.MAX_FIELD_BYTES + 1);
            String chunk = "y".repeat(Multipart.MAX_FIELD_BYTES - 10);
            Http.Multi manyFields = Http.form().file("fileInput", "a.pdf", small);
            for (int i = 0; i < 5; i++) manyFields.field("f" + i, chunk);
            byte[] fifty = Hostile.blankPages(50);
            Object[][] cases = {
                {"/api/v1/general/rotate-pdf", Http.form().file("fileInput", "a.pdf", small).field("angle", big),
                        "field-too-large", "The field 'angle' is too large"},
                {"/api/v1/general/rotate-pdf", manyFields, "field-too-large", "text fields of the request are too large"},
                {"/api/v1/general/remove-pages", Http.form().file("fileInput", "a.pdf", fifty)
                        .field("pageNumbers", "1,".repeat(PageList.MAX_TEXT)), "page-list-too-large", "too long"},
                {"/api/v1/general/rearrange-pages", Http.form().file("fileInput", "a.pdf", fifty)
                        .field("customMode", "CUSTOM").field("pageNumbers", "1-50,".repeat(300)), "page-list-too-large",
                        "names more than 10000 pages"},
                {"/api/v1/convert/pdf/img", Http.form().file("fileInput", "a.pdf", fifty).field("dpi", "1200"), "too-large",
                        "Page 1 is too large at 1200 dpi"},
                {"/api/v1/convert/pdf/img", Http.form().file("fileInput", "a.pdf", fifty).field("dpi", "300")
                        .field("singleOrMultiple", "single"), "too-large", "too large to join into one image"},
            };
            for (Object[] c : cases) {
                HttpResponse<byte[]> r = h.post((String) c[0], (Http.Multi) c[1]);
                Http.expect(413, r);
                assertContains(Http.text(r), "\"errorCode\":\"" + c[2] + "\"", "code");
                assertContains(Http.text(r), (String) c[3], "message");
            }
            Http.expect(200, h.get("/api/v1/config/app-config"));
        });

        t.check("a page-number formula bomb is refused at once", () -> {
            HttpResponse<byte[]> r = h.post("/api/v1/general/remove-pages", Http.form()
                    .file("fileInput", "many.pdf", Hostile.blankPages(500)).field("pageNumbers", "0n,".repeat(60_000)));
            Http.expect(413, r);
            assertContains(Http.text(r), "too much work", "message");
        });

        t.check("long work stops when its client leaves, in the server and in outside programs", () -> {
            // the same twelve scanned pages for both compressions (they take seconds to draw and encode)
            byte[] scans = Fixtures.scanned(12, 1200, 1600, 7);
            Object[][] cases = {
                // every page drawn would take minutes
                {"/api/v1/convert/pdf/img", "pdf-to-img", Http.form().file("fileInput", "many.pdf", Hostile.blankPages(2000))
                        .field("dpi", "150")},
                // ghostscript re-encodes the scans in grey for several seconds (colour scans are
                // re-encoded in the server, over all cores, in well under the second the client waits)
                {"/api/v1/misc/compress-pdf", "compress-pdf", Http.form()
                        .file("fileInput", "scan.pdf", scans).field("optimizeLevel", "9")
                        .field("grayscale", "true")},
                // the in-server image pass, run at every level from 4 up for a size no level reaches
                {"/api/v1/misc/compress-pdf", "compress-pdf", Http.form()
                        .file("fileInput", "scan.pdf", scans).field("optimizeLevel", "4")
                        .field("expectedOutputSize", "1KB")},
            };
            for (Object[] c : cases) {
                Http.Multi form = (Http.Multi) c[2];
                byte[] body = form.bytes();
                String refused = c[1] + " refused: 499";
                long before = logLines(s, refused).size();
                try (Socket k = new Socket("127.0.0.1", s.port)) {
                    send(k, "POST " + c[0] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                            + "boundary=" + form.boundary + "\r\nContent-Length: " + body.length + "\r\n\r\n");
                    k.getOutputStream().write(body);
                    k.getOutputStream().flush();
                    Thread.sleep(1000);
                }
                String line = waitForLog(s, refused, before, 60_000);
                assertContains(line, "client closed the connection", "cancel line");
            }
        });

        t.check("a flate bomb is bounded: info and images answer 413", () -> {
            byte[] bomb = Hostile.flateBomb(64L << 20);
            assertTrue(bomb.length < 200_000, "small input: " + bomb.length);
            for (String path : List.of("/api/v1/security/get-info-on-pdf", "/api/v1/convert/pdf/img")) {
                HttpResponse<byte[]> r = h.postWithin(BUSY, path, Http.form().file("fileInput", "bomb.pdf", bomb));
                Http.expect(413, r);
                assertContains(Http.text(r), "expands to more than", path);
            }
        });

        t.check("deeply nested objects answer the invalid-file 422", () -> {
            byte[] deep = Hostile.deeplyNested(200_000);
            for (String path : List.of("/api/v1/security/get-info-on-pdf", "/api/v1/general/rotate-pdf")) {
                Http.Multi form = Http.form().file("fileInput", "deep.pdf", deep);
                if (path.endsWith("rotate-pdf")) form.field("angle", "90");
                HttpResponse<byte[]> r = h.post(path, form);
                Http.expect(422, r);
                assertContains(Http.text(r), "\"errorCode\":\"invalid-file\"", path);
            }
        });

        t.check("only loopback Host names are served", () -> {
            Object[][] cases = {
                {"127.0.0.1:" + s.port, "200"}, {"localhost:" + s.port, "200"}, {"[::1]:" + s.port, "200"},
                {"LOCALHOST", "200"}, {"evil.example", "403"}, {"evil.example:" + s.port, "403"},
                {"127.0.0.1.evil.example", "403"}, {"localhost.:" + s.port, "200"}, {"localhost:x@evil.example", "400"},
            };
            for (Object[] c : cases) {
                try (Socket k = new Socket("127.0.0.1", s.port)) {
                    send(k, "GET /api/v1/config/app-config HTTP/1.1\r\nHost: " + c[0] + "\r\nConnection: close\r\n\r\n");
                    String answer = readAll(k, 30_000);
                    assertTrue(answer.startsWith("HTTP/1.1 " + c[1]), "Host " + c[0] + ": " + answer.lines().findFirst().orElse(""));
                    if (c[1].equals("403")) assertContains(answer, "host-refused", "code");
                }
            }
        });

        t.check("client report texts cannot forge log lines", () -> {
            String forged = "2031-01-01 00:00:00.000 ERROR forged entry";
            var b = java.net.http.HttpRequest.newBuilder(java.net.URI.create(h.base + "/api/v1/file-run-events/reports"))
                    .header("Content-Type", "application/json")
                    .POST(java.net.http.HttpRequest.BodyPublishers.ofString("{\"operation\":\"x\"}\n" + forged + "\r\n"));
            Http.expect(204, h.send(b));
            List<String> log = Files.readAllLines(s.appData.resolve("logs/vantorel-pdf.log"));
            assertTrue(log.stream().noneMatch(l -> l.startsWith(forged)), "no forged line");
            assertTrue(log.stream().anyMatch(l -> l.contains("{\"operation\":\"x\"}\\n" + forged + "\\r\\n")), "escaped report");
            assertEquals("rw-------", perms(s.appData.resolve("logs/vantorel-pdf.log")), "log file");
        });

        t.check("a request that runs out of memory answers 413 and the server goes on", () -> {
            HttpResponse<byte[]> r = h.post("/api/v1/convert/img/pdf",
                    Http.form().file("fileInput", "huge.png", Hostile.pngBomb(20_000, 20_000)));
            Http.expect(413, r);
            assertContains(Http.text(r), "\"errorCode\":\"insufficient-memory\"", "code");
            Http.expect(200, h.get("/api/v1/config/app-config"));
            Http.expect(200, h.post("/api/v1/general/rotate-pdf", Http.form().file("fileInput", "a.pdf", small).field("angle", "90")));
        });

        t.check("after all of this the watchdog still stops the server", () -> {
            assertTrue(s.process.isAlive(), "alive before the stop");
            s.requestStop();
            assertTrue(s.waitExit(30_000), "exited after stop");
        });
    }

    private static void send(Socket k, String text) throws IOException {
        OutputStream out = k.getOutputStream();
        out.write(text.getBytes(StandardCharsets.ISO_8859_1));
        out.flush();
    }

    /** Open and silent: a read neither ends nor brings data within a moment. */
    private static boolean stillOpen(Socket k) throws IOException {
        k.setSoTimeout(100);
        try {
            k.getInputStream().read();
            return false;
        } catch (SocketTimeoutException e) {
            return true;
        } catch (IOException e) {
            return false;
        }
    }

    /** Everything the server sends until it closes (empty when it closes without an answer). */
    private static String readAll(Socket k, int timeoutMs) throws IOException {
        k.setSoTimeout(timeoutMs);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            InputStream in = k.getInputStream();
            byte[] buf = new byte[8192];
            for (int n; (n = in.read(buf)) > 0; ) out.write(buf, 0, n);
        } catch (java.net.SocketException reset) {
            // closed by the server
        }
        return out.toString(StandardCharsets.UTF_8);
    }

    private static String perms(Path p) throws IOException {
        return PosixFilePermissions.toString(Files.getPosixFilePermissions(p));
    }

    /** The first log line containing the text, waiting for it up to the given time. */
    private static List<String> logLines(Launch s, String text) throws IOException {
        List<String> found = new ArrayList<>();
        for (String l : Files.readAllLines(s.appData.resolve("logs/vantorel-pdf.log"))) if (l.contains(text)) found.add(l);
        return found;
    }

    /** The first line with the text after the given number of such lines. */
    private static String waitForLog(Launch s, String text, long skip, long millis) throws Exception {
        long end = System.currentTimeMillis() + millis;
        do {
            List<String> found = logLines(s, text);
            if (found.size() > skip) return found.get((int) skip);
            Thread.sleep(100);
        } while (System.currentTimeMillis() < end);
        throw new AssertionError("not logged within " + millis + " ms: " + text);
    }
}

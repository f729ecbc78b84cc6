package rivor.pdf.http;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import rivor.pdf.Main;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Launch, announcement, loopback binding, shutdown file, parent death, upload limit and clean-up. */
public final class ProtocolTests {
    private ProtocolTests() {}

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start(ProcessHandle.current().pid(), Map.of("maxUploadBytes", "300000"));

        t.check("announces the port on stdout as soon as it listens, answers requests sent at once, and prints only its two lines", () -> {
            // The port line goes out before the HTTP layer has started: requests sent the moment it is out
            // (several at once, a tool call among them) wait in the socket's queue and are all answered.
            Launch fresh = Launch.start();
            try {
                List<java.util.concurrent.Callable<HttpResponse<byte[]>>> calls = List.of(
                        () -> fresh.http.get("/api/v1/config/app-config"),
                        () -> fresh.http.get("/api/v1/config/endpoints-availability"),
                        () -> fresh.http.post("/api/v1/general/rotate-pdf",
                                Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")).field("angle", "90")));
                java.util.concurrent.ExecutorService pool = java.util.concurrent.Executors.newFixedThreadPool(calls.size());
                try {
                    for (java.util.concurrent.Future<HttpResponse<byte[]>> f : pool.invokeAll(calls)) Http.expect(200, f.get());
                } finally {
                    pool.shutdownNow();
                }
                assertEquals(Main.PORT_LINE + fresh.port, fresh.stdout.get(0), "first stdout line");
                long deadline = System.currentTimeMillis() + 10_000;
                while (fresh.stdout.size() < 2 && System.currentTimeMillis() < deadline) Thread.sleep(20);
                assertEquals(2, fresh.stdout.size(), "stdout lines " + fresh.stdout);
                assertContains(fresh.stdout.get(1), "Started VKRTApplication", "start-up line");
                assertTrue(Files.isRegularFile(fresh.appData.resolve("logs/vantorel-pdf.log")), "log file in the log folder");
            } finally {
                fresh.stop();
            }
        });

        t.check("a class archive that is the build's, missing, damaged or made for another server archive never stops the start", () -> {
            Path built = Launch.jar.resolveSibling(Launch.jar.getFileName().toString().replaceFirst("\\.jar$", ".jsa"));
            Path dir = Files.createDirectories(Launch.scratchRoot.resolve("class-archives"));
            record Case(String what, Path archive, Path jar) {}
            List<Case> cases = new java.util.ArrayList<>(List.of(
                    new Case("missing", dir.resolve("missing.jsa"), Launch.jar),
                    new Case("damaged", Files.write(dir.resolve("damaged.jsa"), "not an archive".getBytes()), Launch.jar)));
            if (Files.isRegularFile(built)) {
                cases.add(new Case("the build's", built, Launch.jar));
                // the same server archive under another name: the class archive names the one it was made from
                cases.add(new Case("made for another server archive", built, Files.copy(Launch.jar, dir.resolve("other.jar"))));
            }
            Path saved = Launch.jar;
            for (Case c : cases) {
                Launch.jar = c.jar();
                Launch l;
                try {
                    l = Launch.startWithRuntimeOptions(List.of("-XX:SharedArchiveFile=" + c.archive()));
                } finally {
                    Launch.jar = saved;
                }
                try {
                    assertTrue(l.stdout.contains(Main.PORT_LINE + l.port), c.what() + ": port line");
                    Http.expect(200, l.http.post("/api/v1/general/rotate-pdf",
                            Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")).field("angle", "90")));
                } finally {
                    l.stop();
                }
            }
        });

        t.check("listens on 127.0.0.1 only", () -> {
            String hexPort = String.format("%04X", s.port);
            List<String> loopback = List.of("0100007F", "0000000000000000FFFF00000100007F");
            int listeners = 0;
            for (String table : List.of("/proc/net/tcp", "/proc/net/tcp6")) {
                for (String line : Files.readAllLines(Path.of(table))) {
                    String[] f = line.trim().split("\\s+");
                    if (f.length < 4 || !f[3].equals("0A") || !f[1].endsWith(":" + hexPort)) continue;
                    listeners++;
                    String addr = f[1].substring(0, f[1].indexOf(':'));
                    assertTrue(loopback.contains(addr), "listening address " + addr + " in " + table);
                }
            }
            assertEquals(1, listeners, "one listening socket");
        });

        t.check("the client probe finds a client gone, and leaves the next request's bytes alone once the answer starts", () -> {
            try (java.nio.channels.ServerSocketChannel listener = java.nio.channels.ServerSocketChannel.open()) {
                listener.bind(new java.net.InetSocketAddress("127.0.0.1", 0));
                record Case(String what, boolean answering, boolean clientCloses, boolean gone, int left, boolean closeAfter) {}
                for (Case c : List.of(
                        new Case("a client that sends its next request after the answer began", true, false, false, 4, false),
                        new Case("a client that sends before its answer", false, false, false, 3, true),
                        new Case("a client that closed the connection", false, true, true, 0, false))) {
                    try (java.nio.channels.SocketChannel client = java.nio.channels.SocketChannel.open(listener.getLocalAddress());
                            java.nio.channels.SocketChannel served = listener.accept()) {
                        served.configureBlocking(false);
                        boolean[] closeAfter = {false};
                        ClientProbe probe = new ClientProbe(() -> true, served, () -> closeAfter[0] = true);
                        if (c.answering()) probe.answering();
                        if (c.clientCloses()) client.close();
                        else client.write(java.nio.ByteBuffer.wrap("POST".getBytes(java.nio.charset.StandardCharsets.US_ASCII)));
                        Thread.sleep(100);
                        assertEquals(c.gone(), probe.getAsBoolean(), c.what() + ": gone");
                        assertEquals(c.closeAfter(), closeAfter[0], c.what() + ": connection closed after the answer");
                        java.nio.ByteBuffer rest = java.nio.ByteBuffer.allocate(16);
                        int n = c.clientCloses() ? 0 : served.read(rest);
                        assertEquals(c.left(), n, c.what() + ": bytes left for the HTTP layer");
                    }
                }
            }
        });

        t.check("the API description lists every registry path with its declared fields; the reference page shows it", () -> {
            com.fasterxml.jackson.databind.JsonNode doc = new com.fasterxml.jackson.databind.ObjectMapper()
                    .readTree(Http.expect(200, s.http.get(ApiDescription.DOCUMENT_PATH)).body());
            assertEquals("3.0.3", doc.get("openapi").asText(), "OpenAPI version");
            for (Endpoints.Entry e : Endpoints.all()) {
                if (e.path == null) continue;
                com.fasterxml.jackson.databind.JsonNode op = doc.get("paths").path("/api/v1/" + e.path).path("post");
                assertEquals(e.name, op.path("operationId").asText(), "operation of " + e.path);
                if (e.kind != Endpoints.Kind.SERVER) {
                    assertTrue(op.path("responses").has("501"), "answers 501: " + e.name);
                    continue;
                }
                assertTrue(Parameters.of(e.name) != null, "fields declared for " + e.name);
                com.fasterxml.jackson.databind.JsonNode props = op.at("/requestBody/content/multipart~1form-data/schema/properties");
                for (Parameters.Field f : Parameters.of(e.name)) assertTrue(props.has(f.name), e.name + " lists " + f.name);
                assertTrue(props.has("password"), e.name + " lists the input's password");
            }
            com.fasterxml.jackson.databind.JsonNode compress = doc.at("/paths/~1api~1v1~1misc~1compress-pdf/post");
            assertEquals("integer", compress.at("/requestBody/content/multipart~1form-data/schema/properties/lineArtThreshold/type").asText(), "kind");
            assertEquals("binary", compress.at("/requestBody/content/multipart~1form-data/schema/properties/fileInput/format").asText(), "file");
            assertEquals("fileInput", compress.at("/requestBody/content/multipart~1form-data/schema/required/0").asText(), "required");
            assertTrue(compress.at("/responses/422").has("description"), "answers listed");
            HttpResponse<byte[]> page = Http.expect(200, s.http.get(ApiDescription.PAGE_PATH));
            assertContains(page.headers().firstValue("Content-Type").orElse(""), "text/html", "page type");
            assertContains(Http.text(page), "fetch('/v3/api-docs')", "the page reads the description");
        });

        t.check("a request carrying a field its endpoint does not declare is refused while the tests check declarations", () -> {
            HttpResponse<byte[]> r = s.http.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")).field("angle", "90").field("mirror", "true"));
            Http.expect(500, r);
            assertContains(Http.text(r), "'mirror'", "names the field");
        });

        t.check("oversize upload is refused with 413 and the server keeps serving", () -> {
            byte[] big = new byte[400_000];
            HttpResponse<byte[]> r = s.http.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "big.pdf", big).field("angle", "90"));
            Http.expect(413, r);
            assertContains(Http.text(r), "\"errorCode\":\"upload-too-large\"", "error code");
            byte[] ok = Http.expect(200, s.http.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "small.pdf", Fixtures.pdf(1, "A")).field("angle", "90"))).body();
            assertEquals(1, Fixtures.pages(ok), "pages after refusal");
        });

        t.check("malformed multipart bodies get 400, not a crash", () -> {
            for (String body : List.of("", "garbage", "--zzz\r\nContent-Disposition: form-data\r\n\r\nx\r\n--zzz--\r\n",
                    "--zzz\r\nContent-Disposition: form-data; name=\"a\"; x=\"" + "y".repeat(5000) + "\"\r\n\r\nv\r\n--zzz--\r\n",
                    "--zzz\r\nContent-Disposition: form-data; name=\"a\"\r\n" + "X-A: b\r\n".repeat(3000) + "\r\nv\r\n--zzz--\r\n",
                    "--zzz\r\nContent-Disposition: form-data; name=\"fileInput\"; filename=\"a.pdf\"\r\n\r\n%PDF-1.4 trunc")) {
                var b = java.net.http.HttpRequest.newBuilder(java.net.URI.create(s.http.base + "/api/v1/general/rotate-pdf"))
                        .header("Content-Type", "multipart/form-data; boundary=zzz")
                        .POST(java.net.http.HttpRequest.BodyPublishers.ofString(body));
                Http.expect(400, s.http.send(b));
            }
            Http.expect(200, s.http.get("/api/v1/config/app-config"));
        });

        t.check("temporary files are gone after each request, good or bad", () -> {
            Http.expect(200, s.http.post("/api/v1/general/split-pages",
                    Http.form().file("fileInput", "a.pdf", Fixtures.pdf(3, "A")).field("pageNumbers", "1")));
            Http.expect(422, s.http.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "bad.pdf", "%PDF-1.7 nothing else".getBytes()).field("angle", "90")));
            Path tmp = s.appData.resolve("tmp-processing");
            try (var list = Files.list(tmp)) {
                assertEquals(0L, list.count(), "entries left in " + tmp);
            }
        });

        t.check("a request's folder is removed whole while a program of it still removes its own files", () -> {
            // (an entry gone during the walk once ended the removal with an error: the request answered 500)
            Path root = Files.createDirectories(Launch.scratchRoot.resolve("removal"));
            for (int round = 0; round < 20; round++) {
                Path dir = Files.createDirectories(root.resolve("req-" + round));
                List<Path> files = new java.util.ArrayList<>();
                for (int i = 0; i < 300; i++) files.add(Files.createFile(dir.resolve("f" + i + ".log")));
                Thread program = new Thread(() -> {
                    for (Path f : files) {
                        try {
                            Files.deleteIfExists(f);
                        } catch (java.io.IOException ignored) {
                            // gone already
                        }
                    }
                });
                program.start();
                Main.removeTree(dir);
                program.join();
                assertTrue(!Files.exists(dir), "round " + round + ": the folder is gone");
            }
        });

        t.check("what a crashed run left in the temporary folder is removed after the next start, which answers meanwhile", () -> {
            Launch crashed = Launch.start();
            crashed.process.destroyForcibly();
            assertTrue(crashed.waitExit(30_000), "ended");
            Path tmp = crashed.appData.resolve("tmp-processing");
            Path upload = Files.createDirectories(tmp.resolve("req-left/inner")).resolve("upload.pdf");
            Files.write(upload, new byte[1 << 20]);
            // a folder an earlier start moved aside and ended before removing
            Path earlier = Files.createDirectories(crashed.appData.resolve("tmp-processing" + Main.SWEPT + "1/req-x"));
            Files.write(earlier.resolve("part.pdf"), new byte[10]);
            Launch next = crashed.again();
            try {
                Http.expect(200, next.http.post("/api/v1/general/rotate-pdf",
                        Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")).field("angle", "90")));
                long deadline = System.currentTimeMillis() + 10_000;
                List<String> left;
                while (true) {
                    try (var list = Files.list(next.appData)) {
                        left = list.map(p -> p.getFileName().toString()).filter(n -> n.contains(Main.SWEPT)).toList();
                    }
                    if (left.isEmpty() || System.currentTimeMillis() > deadline) break;
                    Thread.sleep(20);
                }
                assertEquals(List.of(), left, "folders moved aside");
                assertTrue(!Files.exists(upload), "the crashed run's upload");
                try (var list = Files.list(tmp)) {
                    assertEquals(0L, list.count(), "entries in the new temporary folder");
                }
                assertEquals("rwx------", java.nio.file.attribute.PosixFilePermissions.toString(Files.getPosixFilePermissions(tmp)),
                        "the new temporary folder is private");
            } finally {
                next.stop();
            }
        });

        t.check("shutdown file with \"stop\" ends the server promptly", () -> {
            Launch l = Launch.start();
            Files.writeString(l.shutdownFile, "not yet");
            Thread.sleep(600);
            assertTrue(l.process.isAlive(), "other content is ignored");
            l.requestStop();
            // A guard against a server that never stops, not a speed target (busy machines are slow).
            assertTrue(l.waitExit(30_000), "exited after stop");
        });

        t.check("the server ends when its parent process is gone", () -> {
            Process parent = new ProcessBuilder("sleep", "60").start();
            Launch l = Launch.start(parent.pid(), Map.of());
            Http.expect(200, l.http.get("/api/v1/config/app-config"));
            Thread.sleep(400);
            assertTrue(l.process.isAlive(), "alive while the parent lives");
            parent.destroy();
            parent.waitFor();
            assertTrue(l.waitExit(30_000), "exited after the parent died");
        });

        t.check("a parent that is already a zombie counts as gone", () -> {
            Process parent = new ProcessBuilder("true").start();
            Thread.sleep(300); // ended, not yet reaped by us
            Launch l = Launch.start(parent.pid(), Map.of());
            assertTrue(l.waitExit(30_000), "exited");
            parent.waitFor();
        });
    }
}

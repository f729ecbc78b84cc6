package rivor.pdf.testing;

import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.UUID;

/** HTTP to the server under test, with a small multipart form builder. */
public final class Http {
    public final String base;
    // the server speaks HTTP/1.1 only: no upgrade offers on its connections
    private final HttpClient client = HttpClient.newBuilder().version(HttpClient.Version.HTTP_1_1)
            .connectTimeout(Duration.ofSeconds(5)).build();

    Http(int port) {
        base = "http://127.0.0.1:" + port;
    }

    /**
     * A multipart form: text fields and files in order. The parts are kept as they are given and joined once
     * into the body: uploads of tens of megabytes are not copied again for every field after them.
     */
    public static final class Multi {
        public final String boundary = "----test" + UUID.randomUUID();
        private final List<byte[]> parts = new ArrayList<>();
        private long size;

        public Multi field(String name, String value) {
            write("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n");
            write(value);
            write("\r\n");
            return this;
        }

        public Multi file(String name, String filename, byte[] content) {
            write("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename
                    + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
            add(content.clone()); // the form holds what the file was when it was added
            write("\r\n");
            return this;
        }

        public byte[] bytes() {
            byte[] end = ("--" + boundary + "--\r\n").getBytes(StandardCharsets.UTF_8);
            byte[] out = new byte[Math.toIntExact(size + end.length)];
            int at = 0;
            for (byte[] p : parts) {
                System.arraycopy(p, 0, out, at, p.length);
                at += p.length;
            }
            System.arraycopy(end, 0, out, at, end.length);
            return out;
        }

        private void write(String s) {
            add(s.getBytes(StandardCharsets.UTF_8));
        }

        private void add(byte[] b) {
            parts.add(b);
            size += b.length;
        }
    }

    public static Multi form() {
        return new Multi();
    }

    public HttpResponse<byte[]> get(String path, String... headers) throws Exception {
        return send(HttpRequest.newBuilder(URI.create(base + path)).GET(), headers);
    }

    public HttpResponse<byte[]> post(String path, Multi form, String... headers) throws Exception {
        HttpRequest.Builder b = HttpRequest.newBuilder(URI.create(base + path))
                .header("Content-Type", "multipart/form-data; boundary=" + form.boundary)
                .POST(HttpRequest.BodyPublishers.ofByteArray(form.bytes()));
        return send(b, headers);
    }

    public HttpResponse<byte[]> delete(String path, String... headers) throws Exception {
        return send(HttpRequest.newBuilder(URI.create(base + path)).DELETE(), headers);
    }

    public HttpResponse<byte[]> postEmpty(String path, String... headers) throws Exception {
        return send(HttpRequest.newBuilder(URI.create(base + path)).POST(HttpRequest.BodyPublishers.noBody()), headers);
    }

    /** A post that may take longer than the usual minute (outside programs on a busy machine). */
    public HttpResponse<byte[]> postWithin(Duration timeout, String path, Multi form) throws Exception {
        HttpRequest request = HttpRequest.newBuilder(URI.create(base + path))
                .header("Content-Type", "multipart/form-data; boundary=" + form.boundary)
                .POST(HttpRequest.BodyPublishers.ofByteArray(form.bytes())).timeout(timeout).build();
        return client.send(request, HttpResponse.BodyHandlers.ofByteArray());
    }

    public HttpResponse<byte[]> options(String path, String... headers) throws Exception {
        return send(HttpRequest.newBuilder(URI.create(base + path)).method("OPTIONS", HttpRequest.BodyPublishers.noBody()),
                headers);
    }

    public HttpResponse<byte[]> send(HttpRequest.Builder b, String... headers) throws Exception {
        for (int i = 0; i + 1 < headers.length; i += 2) b.header(headers[i], headers[i + 1]);
        b.timeout(Duration.ofSeconds(60));
        return client.send(b.build(), HttpResponse.BodyHandlers.ofByteArray());
    }

    public static String text(HttpResponse<byte[]> r) {
        return new String(r.body(), StandardCharsets.UTF_8);
    }

    /** Fails with the body when the status is not the expected one. */
    public static HttpResponse<byte[]> expect(int status, HttpResponse<byte[]> r) {
        if (r.statusCode() != status) {
            throw new AssertionError("status " + r.statusCode() + " (expected " + status + "): " + text(r));
        }
        return r;
    }

    public static List<String> zipNames(byte[] zip) throws Exception {
        List<String> names = new ArrayList<>();
        try (var z = new java.util.zip.ZipInputStream(new java.io.ByteArrayInputStream(zip))) {
            for (var e = z.getNextEntry(); e != null; e = z.getNextEntry()) names.add(e.getName());
        }
        return names;
    }

    public static byte[] zipEntry(byte[] zip, String name) throws Exception {
        try (var z = new java.util.zip.ZipInputStream(new java.io.ByteArrayInputStream(zip))) {
            for (var e = z.getNextEntry(); e != null; e = z.getNextEntry()) if (e.getName().equals(name)) return z.readAllBytes();
        }
        throw new AssertionError("no entry " + name);
    }
}

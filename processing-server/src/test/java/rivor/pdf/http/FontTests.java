package rivor.pdf.http;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.net.URI;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** The web viewer's fallback fonts under /fonts/: served from the folder beside the archive, nothing else. */
public final class FontTests {
    private FontTests() {}

    static final String APP_ORIGIN = "velun://localhost";

    public static void run(TestMain t, boolean allFonts) throws Exception {
        Path dir = Launch.jar.getParent().resolve("fonts");
        Launch s = Launch.start();

        t.check("the build placed the fonts beside the archive", () -> {
            assertTrue(Files.isRegularFile(dir.resolve("NotoSans-Regular.ttf")), "NotoSans-Regular.ttf in " + dir);
            if (allFonts) {
                for (String name : ViewerFonts.NAMES) assertTrue(Files.isRegularFile(dir.resolve(name)), name + " in " + dir);
            }
        });

        t.check("each font is served byte for byte to the app origin, typed by its content", () -> {
            for (String name : ViewerFonts.NAMES) {
                Path file = dir.resolve(name);
                HttpResponse<byte[]> r = s.http.get("/fonts/" + name, "Origin", APP_ORIGIN);
                if (!Files.isRegularFile(file)) {
                    Http.expect(404, r);
                    continue;
                }
                Http.expect(200, r);
                byte[] bytes = Files.readAllBytes(file);
                assertTrue(Arrays.equals(bytes, r.body()), name + ": body equals the file");
                String type = new String(bytes, 0, 4, java.nio.charset.StandardCharsets.ISO_8859_1).equals("OTTO")
                        ? "font/otf" : "font/ttf";
                assertEquals(type, r.headers().firstValue("Content-Type").orElse(null), name + ": type");
                assertEquals(APP_ORIGIN, r.headers().firstValue("Access-Control-Allow-Origin").orElse(null), name + ": CORS");
                assertContains(r.headers().firstValue("Cache-Control").orElse(null), "max-age=31536000", name + ": cache");
            }
        });

        t.check("HEAD gives the length without a body", () -> {
            var b = HttpRequest.newBuilder(URI.create(s.http.base + "/fonts/NotoSans-Regular.ttf"))
                    .method("HEAD", HttpRequest.BodyPublishers.noBody());
            HttpResponse<byte[]> r = Http.expect(200, s.http.send(b, "Origin", APP_ORIGIN));
            assertEquals(Long.toString(Files.size(dir.resolve("NotoSans-Regular.ttf"))),
                    r.headers().firstValue("Content-Length").orElse(null), "Content-Length");
            assertEquals(0, r.body().length, "body length");
        });

        t.check("only the listed names are served: unknown names and traversal attempts get 404 (or 400 when malformed)", () -> {
            String jar = Launch.jar.getFileName().toString();
            for (String path : List.of("/fonts/", "/fonts/Unknown.ttf", "/fonts/notosans-regular.ttf",
                    "/fonts/NotoSans-Regular.ttf/", "/fonts/NotoSans-Regular.ttf%00", "/fonts/%4EotoSans-Regular.ttf",
                    "/fonts/..%2F..%2Fetc%2Fpasswd", "/fonts/..%2F" + jar, "/fonts/../" + jar, "/fonts/./NotoSans-Regular.ttf")) {
                HttpResponse<byte[]> r = s.http.get(path, "Origin", APP_ORIGIN);
                // An encoded NUL or a path that climbs out of the root is refused by the HTTP layer as malformed.
                boolean malformed = path.contains("%00") || path.contains("..%2F");
                Http.expect(malformed && r.statusCode() == 400 ? 400 : 404, r);
                assertContains(r.headers().firstValue("Content-Type").orElse(null), "application/json", path + ": type");
            }
        });

        t.check("fonts keep the server's origin rule and are read-only", () -> {
            Http.expect(403, s.http.get("/fonts/NotoSans-Regular.ttf", "Origin", "https://elsewhere.example"));
            Http.expect(405, s.http.post("/fonts/NotoSans-Regular.ttf", Http.form().field("a", "b"), "Origin", APP_ORIGIN));
            Http.expect(200, s.http.get("/fonts/NotoSans-Regular.ttf"));
        });
    }
}

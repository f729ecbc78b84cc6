package rivor.pdf.mobile;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Map;
import java.util.UUID;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Phone hand-over sessions: owner key, expiry, caps, id checks and picture checks. */
public final class MobileSessionTests {
    private MobileSessionTests() {}

    private static final String API = "/api/v1/mobile-scanner/";

    public static void run(TestMain t) throws Exception {
        Launch on = Launch.start(ProcessHandle.current().pid(),
                Map.of("enableMobileScanner", "true", "enableMobileSignature", "true", "mobileMaxFiles", "3", "mobileMaxBytes", "400000"));
        Http h = on.http;
        byte[] png = picture("png", 40, 30);
        byte[] jpeg = picture("jpeg", 64, 48);

        t.check("a session: created with an owner key, filled by the phone, read and ended by its owner only", () -> {
            String id = newId();
            String created = Http.text(Http.expect(200, h.postEmpty(API + "create-session/" + id)));
            String key = field(created, "ownerKey");
            assertTrue(key.length() >= 40, "a long random owner key: " + key);
            long expiresAt = Long.parseLong(number(created, "expiresAt"));
            assertTrue(Math.abs(expiresAt - System.currentTimeMillis() - 600_000) < 30_000, "ten minutes to live: " + created);
            assertEquals("{\"valid\":true", Http.text(h.get(API + "validate-session/" + id)).substring(0, 13), "valid");
            Http.expect(409, h.postEmpty(API + "create-session/" + id));

            String up = Http.text(Http.expect(200, h.post(API + "upload/" + id,
                    Http.form().file("files", "scan-1-0.jpg", jpeg).file("files", "../../evil name.png", png))));
            assertContains(up, "\"files\":[\"scan-1-0.jpg\",\"upload-2.png\"]", "names kept when plain, made safe otherwise");
            // Only the owner reads and ends the session.
            Http.expect(403, h.get(API + "files/" + id));
            Http.expect(403, h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, "guess"));
            Http.expect(403, h.get(API + "download/" + id + "/scan-1-0.jpg"));
            Http.expect(403, h.delete(API + "session/" + id));
            String list = Http.text(Http.expect(200, h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, key)));
            assertContains(list, "{\"filename\":\"scan-1-0.jpg\",\"contentType\":\"image/jpeg\"", "first file by its content");
            assertContains(list, "{\"filename\":\"upload-2.png\",\"contentType\":\"image/png\"", "second file");
            byte[] back = Http.expect(200, h.get(API + "download/" + id + "/scan-1-0.jpg", MobileSessions.OWNER_HEADER, key)).body();
            assertTrue(Arrays.equals(jpeg, back), "the bytes come back unchanged");
            Http.expect(404, h.get(API + "download/" + id + "/other.jpg", MobileSessions.OWNER_HEADER, key));

            Http.expect(204, h.delete(API + "session/" + id, MobileSessions.OWNER_HEADER, key));
            assertEquals("{\"valid\":false", Http.text(h.get(API + "validate-session/" + id)).substring(0, 14), "ended");
            Http.expect(410, h.post(API + "upload/" + id, Http.form().file("files", "a.png", png)));
            Http.expect(410, h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, key));
            Http.expect(204, h.delete(API + "session/" + newId()));
            // The same id opened again after its end: a new, empty session with another key.
            String again = Http.text(Http.expect(200, h.postEmpty(API + "create-session/" + id)));
            assertTrue(!field(again, "ownerKey").equals(key), "a new owner key");
            Http.expect(403, h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, key));
            assertContains(Http.text(h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, field(again, "ownerKey"))), "\"files\":[]", "empty");
        });

        t.check("session ids: only random version-4 UUIDs; unknown ones are not found", () -> {
            for (String bad : new String[] {"abc", "00000000-0000-0000-0000-000000000000", UUID.randomUUID().toString().toUpperCase(),
                    "..%2F..%2Fetc", "12345678-1234-1234-1234-1234567890ab"}) {
                Http.expect(400, h.postEmpty(API + "create-session/" + bad));
                Http.expect(400, h.get(API + "validate-session/" + bad));
                Http.expect(400, h.post(API + "upload/" + bad, Http.form().file("files", "a.png", png)));
            }
            String unknown = newId();
            Http.expect(404, h.get(API + "validate-session/" + unknown));
            Http.expect(404, h.post(API + "upload/" + unknown, Http.form().file("files", "a.png", png)));
            Http.expect(404, h.get(API + "files/" + unknown, MobileSessions.OWNER_HEADER, "x"));
            Http.expect(405, h.get(API + "create-session/" + unknown));
            Http.expect(404, h.get(API + "nothing/" + unknown));
        });

        t.check("uploads: only real pictures and small signature payloads; nothing is kept from a refused batch", () -> {
            String id = newId();
            String key = field(Http.text(Http.expect(200, h.postEmpty(API + "create-session/" + id))), "ownerKey");
            byte[] fakePng = Arrays.copyOf(png, 40); // the signature and a cut header
            byte[][] refused = {
                "hello".getBytes(StandardCharsets.UTF_8), fakePng, "%PDF-1.7\n".getBytes(StandardCharsets.UTF_8),
                "[1,2]".getBytes(StandardCharsets.UTF_8), "{\"text\":".getBytes(StandardCharsets.UTF_8),
            };
            String[] names = {"a.png", "b.png", "c.jpg", "signature-text-1.json", "signature-text-2.json"};
            for (int i = 0; i < refused.length; i++) {
                Http.expect(415, h.post(API + "upload/" + id, Http.form().file("files", "ok.png", png).file("files", names[i], refused[i])));
            }
            Http.expect(400, h.post(API + "upload/" + id, Http.form().field("files", "text only")));
            byte[] typed = "{\"text\":\"Ada\",\"fontFamily\":\"Times-Roman\",\"color\":\"#1d4ed8\"}".getBytes(StandardCharsets.UTF_8);
            Http.expect(200, h.post(API + "upload/" + id, Http.form().file("files", "signature-text-3.json", typed)));
            String list = Http.text(Http.expect(200, h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, key)));
            assertEquals(1, list.split("\"filename\"").length - 1, "only the accepted payload is kept: " + list);
            assertContains(list, "\"contentType\":\"application/json\"", "typed signature");
        });

        t.check("caps: files per session and bytes per session", () -> {
            String id = newId();
            String key = field(Http.text(Http.expect(200, h.postEmpty(API + "create-session/" + id))), "ownerKey");
            Http.expect(200, h.post(API + "upload/" + id, Http.form().file("files", "a.png", png).file("files", "a.png", png)));
            Http.expect(413, h.post(API + "upload/" + id, Http.form().file("files", "b.png", png).file("files", "c.png", png)));
            Http.expect(200, h.post(API + "upload/" + id, Http.form().file("files", "b.png", png)));
            Http.expect(413, h.post(API + "upload/" + id, Http.form().file("files", "d.png", png)));
            assertContains(Http.text(h.get(API + "files/" + id, MobileSessions.OWNER_HEADER, key)), "\"a-2.png\"", "same names made unique");

            String big = newId();
            Http.expect(200, h.postEmpty(API + "create-session/" + big));
            byte[] large = picture("png", 400, 300, true);
            assertTrue(large.length > 200_000, "a large picture: " + large.length);
            Http.expect(413, h.post(API + "upload/" + big, Http.form().file("files", "x.png", large).file("files", "y.png", large)));
        });

        // Long enough that a busy machine still creates and fills the session before it lapses.
        Launch brief = Launch.start(ProcessHandle.current().pid(), Map.of("enableMobileScanner", "true", "mobileSessionSeconds", "12"));
        t.check("expiry: an expired session takes nothing more and its files are gone", () -> {
            String id = newId();
            String key = field(Http.text(Http.expect(200, brief.http.postEmpty(API + "create-session/" + id))), "ownerKey");
            Http.expect(200, brief.http.post(API + "upload/" + id, Http.form().file("files", "a.png", png)));
            Thread.sleep(12_300); // the session lapses 12 s after its last use
            assertEquals("{\"valid\":false", Http.text(brief.http.get(API + "validate-session/" + id)).substring(0, 14), "expired");
            Http.expect(410, brief.http.post(API + "upload/" + id, Http.form().file("files", "b.png", png)));
            Http.expect(410, brief.http.get(API + "download/" + id + "/a.png", MobileSessions.OWNER_HEADER, key));
        });

        Launch off = Launch.start();
        t.check("switched off by default: no sessions, and the configuration says so", () -> {
            Http.expect(404, off.http.postEmpty(API + "create-session/" + newId()));
            String config = Http.text(off.http.get("/api/v1/config/app-config"));
            assertContains(config, "\"enableMobileScanner\":false", "off");
            assertContains(Http.text(h.get("/api/v1/config/app-config")), "\"enableMobileScanner\":true", "on where set");
        });
    }

    private static String newId() {
        return UUID.randomUUID().toString();
    }

    private static String field(String json, String name) {
        Matcher m = Pattern.compile("\"" + name + "\":\"([^\"]*)\"").matcher(json);
        if (!m.find()) throw new AssertionError("no " + name + " in " + json);
        return m.group(1);
    }

    private static String number(String json, String name) {
        Matcher m = Pattern.compile("\"" + name + "\":(\\d+)").matcher(json);
        if (!m.find()) throw new AssertionError("no " + name + " in " + json);
        return m.group(1);
    }

    private static byte[] picture(String format, int w, int h) throws Exception {
        return picture(format, w, h, false);
    }

    /** A small picture; `noisy` makes it hard to compress, so it is large. */
    private static byte[] picture(String format, int w, int h, boolean noisy) throws Exception {
        BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        java.util.Random r = new java.util.Random(7);
        for (int y = 0; y < h; y++) for (int x = 0; x < w; x++) img.setRGB(x, y, noisy ? r.nextInt() : (x * 5) << 16 | (y * 5) << 8);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ImageIO.write(img, format, out);
        return out.toByteArray();
    }
}

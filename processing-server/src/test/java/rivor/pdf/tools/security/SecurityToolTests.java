package rivor.pdf.tools.security;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.net.http.HttpResponse;
import java.util.Calendar;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentInformation;
import org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException;
import rivor.pdf.document.Names;
import rivor.pdf.http.Multipart;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Passwords, bad inputs, watermark, metadata, page numbers, document report. */
public final class SecurityToolTests {
    private SecurityToolTests() {}

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] three = Fixtures.pdf(3, "S");

        t.check("add-password: AES-256 by default, opens only with the password, permissions kept", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", three)
                    .field("password", "user-pw").field("ownerPassword", "owner-pw").field("preventPrinting", "true"))).body();
            try {
                PDDocument.load(out).close();
                throw new AssertionError("opened without password");
            } catch (InvalidPasswordException expected) {
                // right
            }
            try (PDDocument d = PDDocument.load(out, "user-pw")) {
                assertEquals(256, d.getEncryption().getLength(), "key length");
                assertEquals(false, d.getCurrentAccessPermission().canPrint(), "printing prevented");
                assertEquals(3, d.getNumberOfPages(), "pages");
            }
            byte[] rc4 = Http.expect(200, h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", three)
                    .field("password", "u").field("keyLength", "128"))).body();
            try (PDDocument d = PDDocument.load(rc4, "u")) {
                assertEquals(128, d.getEncryption().getLength(), "key length 128");
            }
        });

        t.check("add-password with permissions only keeps the document openable but restricted", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", three)
                    .field("preventModify", "true"))).body();
            try (PDDocument d = PDDocument.load(out)) {
                assertTrue(d.isEncrypted(), "encrypted");
                assertEquals(false, d.getCurrentAccessPermission().canModify(), "modify prevented");
            }
        });

        t.check("remove-password: right password removes it, wrong or missing gets the password answer", () -> {
            byte[] locked = Fixtures.encrypted(three, "secret", "owner");
            byte[] out = Http.expect(200, h.post("/api/v1/security/remove-password",
                    Http.form().file("fileInput", "s.pdf", locked).field("password", "secret"))).body();
            try (PDDocument d = PDDocument.load(out)) {
                assertEquals(false, d.isEncrypted(), "decrypted");
                assertEquals(3, d.getNumberOfPages(), "pages");
            }
            for (String pw : new String[] {"wrong", ""}) {
                HttpResponse<byte[]> r = h.post("/api/v1/security/remove-password",
                        Http.form().file("fileInput", "s.pdf", locked).field("password", pw));
                Http.expect(400, r);
                assertContains(Http.text(r).toLowerCase(), "passworded", "password message");
                assertContains(Http.text(r), "\"errorCode\":\"pdf-password\"", "code");
            }
        });

        t.check("encrypted input to a regular tool is refused with the encryption message", () -> {
            byte[] restricted = Fixtures.encrypted(three, "", "owner");
            HttpResponse<byte[]> r = h.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "s.pdf", restricted).field("angle", "90"));
            Http.expect(400, r);
            assertContains(Http.text(r).toLowerCase(), "pdf contains an encryption dictionary", "message");
            HttpResponse<byte[]> p = h.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", "s.pdf", Fixtures.encrypted(three, "pw", "o")).field("angle", "90"));
            Http.expect(400, p);
            assertContains(Http.text(p).toLowerCase(), "passworded", "message");
        });

        t.check("bad inputs get clear answers and the server keeps serving", () -> {
            Object[][] cases = {
                {Http.form().file("fileInput", "junk.pdf", "hello".getBytes()).field("angle", "90"), 422, "invalid-file"},
                {Http.form().file("fileInput", "hollow.pdf", "%PDF-1.7\n%%EOF\n".getBytes()).field("angle", "90"),
                        422, "invalid-file"},
                {Http.form().file("fileInput", "empty.pdf", new byte[0]).field("angle", "90"), 422, "invalid-file"},
                {Http.form().field("angle", "90"), 400, "missing-field"},
                {Http.form().file("fileInput", "s.pdf", three).field("angle", "ninety"), 400, "bad-request"},
            };
            for (Object[] c : cases) {
                HttpResponse<byte[]> r = h.post("/api/v1/general/rotate-pdf", (Http.Multi) c[0]);
                assertEquals(c[1], r.statusCode(), "status: " + Http.text(r));
                String body = Http.text(r);
                assertContains(body, "\"errorCode\":\"" + c[2] + "\"", "code");
                assertContains(body, "\"message\":", "message");
                assertContains(body, "\"errorFileIds\":[", "ids");
            }
            Http.expect(400, h.post("/api/v1/misc/update-metadata", Http.form().file("fileInput", "s.pdf", three)
                    .field("creationDate", "yesterday")));
            Http.expect(200, h.get("/api/v1/config/app-config"));
        });

        t.check("add-watermark draws the text on every page", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/add-watermark", Http.form().file("fileInput", "s.pdf", three)
                    .field("watermarkType", "text").field("watermarkText", "CONFIDENTIAL").field("fontSize", "30")
                    .field("rotation", "0").field("opacity", "0.5").field("widthSpacer", "50").field("heightSpacer", "50")
                    .field("alphabet", "roman").field("customColor", "#d3d3d3").field("convertPDFToImage", "false"))).body();
            try (PDDocument d = Fixtures.load(out)) {
                var st = new org.apache.pdfbox.text.PDFTextStripper();
                for (int i = 1; i <= 3; i++) {
                    st.setStartPage(i);
                    st.setEndPage(i);
                    assertContains(st.getText(d), "CONFIDENTIAL", "page " + i);
                }
            }
            byte[] flat = Http.expect(200, h.post("/api/v1/security/add-watermark", Http.form().file("fileInput", "s.pdf", three)
                    .field("watermarkType", "text").field("watermarkText", "X").field("convertPDFToImage", "true"))).body();
            assertEquals(3, Fixtures.pages(flat), "flattened pages");
            assertTrue(!Fixtures.text(flat).contains("Page"), "text became pixels");
            Http.expect(400, h.post("/api/v1/security/add-watermark", Http.form().file("fileInput", "s.pdf", three)
                    .field("watermarkType", "text")));
        });

        t.check("watermark in Chinese, Japanese and Korean: a subset of the CJK font embedded, the text read back", () -> {
            java.nio.file.Path scratch = java.nio.file.Files.createTempDirectory("cjk");
            // Radicals and strokes are beyond the fallback font: the first font of a TrueType collection shows them.
            String[][] cases = {{"chinese", "\u673a\u5bc6\u6587\u4ef6", "DroidSansFallback"},
                    {"chinese", "\u673a\u5bc6\u2e80\u31c0", "UMingCN"},
                    {"japanese", "\u793e\u5916\u79d8\u3067\u3059", "DroidSansFallback"}, {"korean", "\ub300\uc678\ube44", "NanumGothic"}};
            for (String[] c : cases) {
                byte[] out = Http.expect(200, h.post("/api/v1/security/add-watermark", Http.form().file("fileInput", "s.pdf", three)
                        .field("watermarkType", "text").field("watermarkText", c[1]).field("fontSize", "30")
                        .field("alphabet", c[0]).field("convertPDFToImage", "false"))).body();
                rivor.pdf.tools.convert.ConversionTests.run(scratch, out, "qpdf", "--check", "IN");
                String fonts = rivor.pdf.tools.convert.ConversionTests.run(scratch, out, "pdffonts", "IN");
                java.util.List<String> cjk = fonts.lines().filter(l -> l.contains(c[2])).toList();
                assertTrue(!cjk.isEmpty() && cjk.stream().allMatch(l -> l.contains("+" + c[2]) && l.matches(".*\\byes\\s+yes\\s+yes.*")),
                        c[0] + ": subset embedded: " + fonts);
                assertContains(rivor.pdf.tools.convert.ConversionTests.pdftotext(out, scratch), c[1], c[0] + " text");
            }
        });

        t.check("update-metadata sets, clears and adds entries; deleteAll empties", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/misc/update-metadata", Http.form().file("fileInput", "s.pdf", three)
                    .field("title", "New title").field("author", "").field("subject", "Sub").field("keywords", "k1, k2")
                    .field("creator", "").field("producer", "").field("creationDate", "2024/02/03 04:05:06")
                    .field("modificationDate", "").field("trapped", "True").field("deleteAll", "false")
                    .field("allRequestParams[customKey1]", "Project").field("allRequestParams[customValue1]", "Ludrin"))).body();
            try (PDDocument d = Fixtures.load(out)) {
                PDDocumentInformation info = d.getDocumentInformation();
                assertEquals("New title", info.getTitle(), "title");
                assertEquals(null, info.getAuthor(), "author cleared");
                assertEquals("Sub", info.getSubject(), "subject");
                assertEquals("True", info.getTrapped(), "trapped");
                assertEquals("Ludrin", info.getCustomMetadataValue("Project"), "custom");
                assertEquals(2024, info.getCreationDate().get(Calendar.YEAR), "year");
                assertEquals(5, info.getCreationDate().get(Calendar.MINUTE), "minute");
            }
            byte[] wiped = Http.expect(200, h.post("/api/v1/misc/update-metadata", Http.form().file("fileInput", "s.pdf", three)
                    .field("deleteAll", "true"))).body();
            try (PDDocument d = Fixtures.load(wiped)) {
                assertEquals(null, d.getDocumentInformation().getTitle(), "title gone");
                assertEquals(3, d.getNumberOfPages(), "pages kept");
            }
        });

        t.check("add-page-numbers numbers the chosen pages with the format", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/misc/add-page-numbers", Http.form().file("fileInput", "s.pdf", three)
                    .field("customMargin", "medium").field("position", "8").field("fontSize", "12").field("fontType", "helvetica")
                    .field("startingNumber", "7").field("pagesToNumber", "1,3").field("customText", "No. {n} of {total}")
                    .field("zeroPad", "3"))).body();
            String text = Fixtures.text(out);
            assertContains(text, "No. 007 of 3", "first page");
            assertContains(text, "No. 009 of 3", "third page");
            assertTrue(!text.contains("No. 008"), "second page left alone");
        });

        t.check("get-info-on-pdf reports pages, metadata, encryption and per-page data", () -> {
            String body = Http.text(Http.expect(200, h.post("/api/v1/security/get-info-on-pdf",
                    Http.form().file("fileInput", "s.pdf", three))));
            for (String want : new String[] {"\"Number of pages\":3", "\"Title\":\"Original title\"", "\"IsEncrypted\":false",
                    "\"Page 3\":{", "\"Page Orientation\":\"Portrait\"", "\"Standard Size\":\"A4\"", "\"Printing\":\"Allowed\""}) {
                assertContains(body, want, "report");
            }
        });

        t.check("result names travel in Content-Disposition, non-ASCII in the RFC 5987 form", () -> {
            String name = "Zürich 報告.pdf";
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/general/rotate-pdf",
                    Http.form().file("fileInput", name, three).field("angle", "90")));
            String cd = r.headers().firstValue("Content-Disposition").orElse("");
            assertContains(cd, "filename*=UTF-8''Z%C3%BCrich%20%E5%A0%B1%E5%91%8A.pdf", "extended form");
            assertEquals(name, Multipart.param(cd, "filename"), "standard reading");
            String quoted = cd.replaceAll(".*filename=\"([^\"]*)\".*", "$1");
            assertEquals(name, Names.percentDecode(quoted), "the quoted name percent-decodes to the name");
        });
    }
}

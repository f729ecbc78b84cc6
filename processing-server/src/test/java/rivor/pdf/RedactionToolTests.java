package rivor.pdf;

import static rivor.pdf.TestMain.assertContains;
import static rivor.pdf.TestMain.assertEquals;
import static rivor.pdf.TestMain.assertTrue;

import java.nio.file.Path;
import java.util.Map;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDJavascriptNameTreeNode;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionJavaScript;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;

/** Automatic redaction, bookmarks read and written, scripts shown as text. */
final class RedactionToolTests {
    private RedactionToolTests() {}

    /** Page 1: a Tj line, a TJ line with kerning and a ' line; page 2: the word inside a form object. */
    static byte[] secrets() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 14);
                cs.setLeading(20);
                cs.newLineAtOffset(72, 700);
                cs.showText("Public intro Secret plan ends here");
                cs.newLine();
                cs.showTextWithPositioning(new Object[] {"Top ", -120f, "Secret: SECRETARY notes"});
                cs.newLine();
                cs.showText("call 555-1234 today");
                cs.endText();
            }
            PDPage second = new PDPage(PDRectangle.A4);
            doc.addPage(second);
            PDFormXObject form = new org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream(doc);
            form.setBBox(new PDRectangle(0, 0, 400, 100));
            form.setResources(new PDResources());
            try (PDPageContentStream cs = new PDPageContentStream(doc, (org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream) form)) {
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 14);
                cs.newLineAtOffset(10, 50);
                cs.showText("Boxed Secret inside");
                cs.endText();
            }
            try (PDPageContentStream cs = new PDPageContentStream(doc, second)) {
                cs.saveGraphicsState();
                cs.transform(org.apache.pdfbox.util.Matrix.getTranslateInstance(72, 600));
                cs.drawForm(form);
                cs.restoreGraphicsState();
            }
            return Fixtures.bytes(doc);
        }
    }

    static void run(TestMain t, Path scratch) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] secrets = secrets();

        t.check("auto-redact removes the words from the text (pdftotext and PDFBox), keeps the rest and paints the area", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets)
                    .field("listOfText", "secret\n  \n\\d{3}-\\d{4}").field("useRegex", "true").field("wholeWordSearch", "true")
                    .field("redactColor", "ff0000").field("customPadding", "1"))).body();
            String poppler = ConversionTests.pdftotext(out, scratch);
            String pdfbox = Fixtures.text(out);
            for (String text : new String[] {poppler, pdfbox}) {
                assertTrue(!text.toLowerCase().contains("secret "), "redacted word gone: " + text);
                assertTrue(!text.contains("Secret:") && !text.contains("555-1234"), "pattern gone: " + text);
                for (String kept : new String[] {"Public intro", "plan ends here", "Top", "SECRETARY notes", "call", "today"}) {
                    assertContains(text, kept, "kept text");
                }
            }
            // the text after a cut keeps its place: "ends" starts where it started before
            assertEquals(x(secrets, "ends"), x(out, "ends"), "position after the cut");
            // the form object's word could not be cut out of its content: that page became an image
            assertTrue(!poppler.contains("Boxed"), "page 2 text gone with its page");
            assertEquals(2, Fixtures.pages(out), "pages");
            java.awt.image.BufferedImage img = Fixtures.render(out, 72);
            assertEquals(0xff0000, img.getRGB((int) x(secrets, "Secret") + 5, 842 - 700 - 4) & 0xffffff, "area painted");
            qpdfCheck(out, scratch);
        });

        t.check("auto-redact is enabled by name and by the full path it posts to", () -> {
            for (String name : new String[] {"auto-redact", "/api/v1/security/auto-redact"}) {
                assertEquals("true", Http.text(Http.expect(200, h.get("/api/v1/config/endpoint-enabled?endpoint="
                        + java.net.URLEncoder.encode(name, java.nio.charset.StandardCharsets.UTF_8)))).trim(), name);
            }
            assertEquals("false", Http.text(Http.expect(200, h.get("/api/v1/config/endpoint-enabled?endpoint=%2Fapi%2Fv1%2Fnothing"))).trim(), "unknown path");
        });

        t.check("auto-redact: case-sensitive and whole-word options, bad inputs refused", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets)
                    .field("listOfText", "SECRET").field("caseSensitive", "true"))).body();
            String text = Fixtures.text(out);
            assertContains(text, "Public intro Secret plan", "other case kept");
            assertTrue(!text.contains("SECRETARY"), "case-sensitive part-word match removed");
            Http.expect(400, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets).field("listOfText", " \n ")));
            Http.expect(400, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets)
                    .field("listOfText", "(").field("useRegex", "true")));
            Http.expect(400, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets)
                    .field("listOfText", "x").field("redactColor", "black")));
        });

        t.check("auto-redact with convertPDFToImage leaves no text at all", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "s.pdf", secrets)
                    .field("listOfText", "plan").field("convertPDFToImage", "true"))).body();
            assertEquals("", ConversionTests.pdftotext(out, scratch).trim(), "no text");
            assertEquals(2, Fixtures.pages(out), "pages");
        });

        t.check("bookmarks: written tree reads back; append keeps the old ones; bad data refused", () -> {
            byte[] three = Fixtures.pdf(3, "B");
            String tree = "[{\"title\":\"Intro\",\"pageNumber\":1,\"children\":[{\"title\":\"Détail\",\"pageNumber\":3,\"children\":[]}]},"
                    + "{\"title\":\"Far\",\"pageNumber\":99,\"children\":[]}]";
            byte[] out = Http.expect(200, h.post("/api/v1/general/edit-table-of-contents", Http.form().file("fileInput", "b.pdf", three)
                    .field("replaceExisting", "true").field("bookmarkData", tree))).body();
            String read = Http.text(Http.expect(200, h.post("/api/v1/general/extract-bookmarks", Http.form().file("file", "b.pdf", out))));
            assertEquals("[{\"title\":\"Intro\",\"pageNumber\":1,\"children\":[{\"title\":\"Détail\",\"pageNumber\":3,\"children\":[]}]},"
                    + "{\"title\":\"Far\",\"pageNumber\":3,\"children\":[]}]", read, "round trip (page clamped)");
            byte[] appended = Http.expect(200, h.post("/api/v1/general/edit-table-of-contents", Http.form().file("fileInput", "b.pdf", out)
                    .field("replaceExisting", "false").field("bookmarkData", "[{\"title\":\"More\",\"pageNumber\":2}]"))).body();
            try (PDDocument d = Fixtures.load(appended)) {
                PDOutlineItem first = d.getDocumentCatalog().getDocumentOutline().getFirstChild();
                assertEquals("Intro", first.getTitle(), "old first");
                assertEquals("More", d.getDocumentCatalog().getDocumentOutline().getLastChild().getTitle(), "appended last");
            }
            qpdfCheck(appended, scratch);
            for (String bad : new String[] {"{", "{\"title\":\"x\"}", "[1]"}) {
                Http.expect(400, h.post("/api/v1/general/edit-table-of-contents", Http.form().file("fileInput", "b.pdf", three)
                        .field("bookmarkData", bad)));
            }
            assertEquals("[]", Http.text(Http.expect(200, h.post("/api/v1/general/extract-bookmarks",
                    Http.form().file("file", "b.pdf", three)))), "no bookmarks");
        });

        t.check("show-javascript lists document, open-action and link scripts as text", () -> {
            byte[] pdf;
            try (PDDocument doc = new PDDocument()) {
                PDPage page = new PDPage();
                doc.addPage(page);
                PDJavascriptNameTreeNode js = new PDJavascriptNameTreeNode();
                js.setNames(Map.of("init", new PDActionJavaScript("var a = 1; // } not a fold")));
                PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
                names.setJavascript(js);
                doc.getDocumentCatalog().setNames(names);
                doc.getDocumentCatalog().setOpenAction(new PDActionJavaScript("app.alert('opened');"));
                org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink link =
                        new org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink();
                link.setRectangle(new PDRectangle(10, 10, 50, 20));
                link.setAction(new PDActionJavaScript("this.print();"));
                page.getAnnotations().add(link);
                pdf = Fixtures.bytes(doc);
            }
            HttpResponseText r = new HttpResponseText(Http.expect(200, h.post("/api/v1/misc/show-javascript",
                    Http.form().file("fileInput", "report.final.pdf", pdf))));
            assertContains(r.body, "// Document script: init\nvar a = 1; // } not a fold", "named script");
            assertContains(r.body, "app.alert('opened');", "open action");
            assertContains(r.body, "this.print();", "link action");
            assertContains(r.type, "text/plain", "plain text");
            String none = Http.text(Http.expect(200, h.post("/api/v1/misc/show-javascript",
                    Http.form().file("fileInput", "n.pdf", Fixtures.pdf(1, "N")))));
            assertContains(none, "no JavaScript", "none");
        });
    }

    private static final class HttpResponseText {
        final String body;
        final String type;

        HttpResponseText(java.net.http.HttpResponse<byte[]> r) {
            body = new String(r.body(), java.nio.charset.StandardCharsets.UTF_8);
            type = r.headers().firstValue("Content-Type").orElse("");
        }
    }

    /** Where a word starts on page 1, by PDFBox's text positions. */
    static float x(byte[] pdf, String word) throws Exception {
        try (PDDocument d = Fixtures.load(pdf)) {
            float[] found = {-1};
            org.apache.pdfbox.text.PDFTextStripper s = new org.apache.pdfbox.text.PDFTextStripper() {
                @Override
                protected void writeString(String text, java.util.List<org.apache.pdfbox.text.TextPosition> pos) {
                    int i = text.indexOf(word);
                    if (found[0] < 0 && i >= 0 && i < pos.size()) found[0] = pos.get(i).getXDirAdj();
                }
            };
            s.setStartPage(1);
            s.setEndPage(1);
            s.getText(d);
            return Math.round(found[0] * 10) / 10f;
        }
    }

    static void qpdfCheck(byte[] pdf, Path scratch) throws Exception {
        ConversionTests.run(scratch, pdf, "qpdf", "--check");
    }
}

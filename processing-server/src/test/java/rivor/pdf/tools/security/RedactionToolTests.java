package rivor.pdf.tools.security;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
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
import rivor.pdf.document.Compliance;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;
import rivor.pdf.tools.convert.ConversionTests;

/** Automatic redaction, bookmarks read and written, scripts shown as text, the document information report. */
public final class RedactionToolTests {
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

    static final String SECRET = "Quasar";

    /**
     * The secret in every place a document keeps text: the page (plain, split over two show operators, split inside
     * a TJ array, as a hex string, in capitals), a FreeText note, a text field's value and default, a bookmark, the
     * document information (one entry in UTF-16), XMP, a page label, a named destination, an embedded file's name
     * and description, a layer's name.
     */
    static byte[] everywhere() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            PDType1Font font = PDType1Font.HELVETICA;
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.beginText();
                cs.setFont(font, 14);
                cs.setLeading(20);
                cs.newLineAtOffset(72, 760);
                cs.showText("Public intro Quasar plan");
                cs.newLine();
                cs.showText("Split Qua");
                cs.showText("sar here");
                cs.newLine();
                cs.showTextWithPositioning(new Object[] {"Kern Qu", -30f, "asar end"});
                cs.newLine();
                cs.showText("Loud QUASAR words");
                cs.endText();
            }
            // the same word as a hex string: <5175617361 72>
            page.getCOSObject().setItem(COSName.CONTENTS, hexLine(doc, page));
            var info = doc.getDocumentInformation();
            info.setTitle("Quasar report");
            info.setSubject("Quasar \u2603 notes"); // not PDFDocEncoding: stored as UTF-16BE
            info.setKeywords("quasar");
            var meta = new org.apache.pdfbox.pdmodel.common.PDMetadata(doc);
            meta.importXMPMetadata(("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Quasar report</dc:title>"
                    + "</rdf:Description></rdf:RDF></x:xmpmeta>").getBytes(java.nio.charset.StandardCharsets.UTF_8));
            doc.getDocumentCatalog().setMetadata(meta);
            org.apache.pdfbox.cos.COSDictionary nd = new org.apache.pdfbox.cos.COSDictionary();
            nd.setName(COSName.TYPE, "Annot");
            nd.setName(COSName.SUBTYPE, "FreeText");
            var note = (org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationMarkup)
                    org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation.createAnnotation(nd);
            note.setRectangle(new PDRectangle(300, 500, 200, 40));
            note.setContents("Note on Quasar");
            note.setDefaultAppearance("/Helv 12 Tf 0 g");
            note.getCOSObject().setString(COSName.RC, "<body><p>Note on <b>Quasar</b></p></body>");
            note.constructAppearances(doc);
            page.getAnnotations().add(note);
            var form = new org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(form);
            PDResources dr = new PDResources();
            dr.put(COSName.getPDFName("Helv"), font);
            form.setDefaultResources(dr);
            form.setDefaultAppearance("/Helv 12 Tf 0 g");
            var field = new org.apache.pdfbox.pdmodel.interactive.form.PDTextField(form);
            field.setPartialName("code");
            field.setDefaultAppearance("/Helv 12 Tf 0 g");
            form.getFields().add(field);
            var widget = field.getWidgets().get(0);
            widget.setRectangle(new PDRectangle(72, 400, 200, 20));
            widget.setPage(page);
            page.getAnnotations().add(widget);
            field.setValue("Quasar code");
            field.setDefaultValue("Quasar default");
            var outline = new org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline();
            PDOutlineItem item = new PDOutlineItem();
            item.setTitle("Quasar chapter");
            item.setDestination(page);
            outline.addLast(item);
            doc.getDocumentCatalog().setDocumentOutline(outline);
            var labels = new org.apache.pdfbox.pdmodel.common.PDPageLabels(doc);
            var range = new org.apache.pdfbox.pdmodel.common.PDPageLabelRange();
            range.setPrefix("Quasar-");
            range.setStyle(org.apache.pdfbox.pdmodel.common.PDPageLabelRange.STYLE_DECIMAL);
            labels.setLabelItem(0, range);
            doc.getDocumentCatalog().setPageLabels(labels);
            var dest = new org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageFitDestination();
            dest.setPage(page);
            var dests = new org.apache.pdfbox.pdmodel.PDDestinationNameTreeNode();
            dests.setNames(Map.of("Quasar-dest", dest));
            var spec = new org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification();
            spec.setFile("quasar.txt");
            spec.setFileUnicode("quasar.txt");
            spec.setFileDescription("Quasar notes");
            var ef = new org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile(doc,
                    new java.io.ByteArrayInputStream("plain contents".getBytes(java.nio.charset.StandardCharsets.UTF_8)));
            spec.setEmbeddedFile(ef);
            var files = new org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode();
            files.setNames(Map.of("quasar.txt", spec));
            PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
            names.setDests(dests);
            names.setEmbeddedFiles(files);
            doc.getDocumentCatalog().setNames(names);
            var layers = new org.apache.pdfbox.pdmodel.graphics.optionalcontent.PDOptionalContentProperties();
            layers.addGroup(new org.apache.pdfbox.pdmodel.graphics.optionalcontent.PDOptionalContentGroup("Quasar layer"));
            doc.getDocumentCatalog().setOCProperties(layers);
            return Fixtures.bytes(doc);
        }
    }

    /** The page's content followed by one more line drawing the secret from a hex string. */
    private static org.apache.pdfbox.cos.COSArray hexLine(PDDocument doc, PDPage page) throws Exception {
        org.apache.pdfbox.cos.COSArray all = new org.apache.pdfbox.cos.COSArray();
        all.add(page.getCOSObject().getDictionaryObject(COSName.CONTENTS));
        org.apache.pdfbox.pdmodel.common.PDStream extra = new org.apache.pdfbox.pdmodel.common.PDStream(doc);
        try (java.io.OutputStream os = extra.createOutputStream()) {
            os.write("BT /F1 14 Tf 72 660 Td (Hex ) Tj <517561736172> Tj ( tail) Tj ET".getBytes(java.nio.charset.StandardCharsets.US_ASCII));
        }
        all.add(extra.getCOSObject());
        return all;
    }

    /** Every place where the decompressed file (qpdf --qdf) still holds {@code word}: raw, in hex strings, in UTF-16. */
    static java.util.List<String> leaks(byte[] pdf, Path scratch, String word) throws Exception {
        Path in = java.nio.file.Files.createTempFile(scratch, "q", ".pdf");
        Path out = java.nio.file.Files.createTempFile(scratch, "q", ".qdf");
        java.nio.file.Files.write(in, pdf);
        Process p = new ProcessBuilder("qpdf", "--qdf", "--object-streams=disable", in.toString(), out.toString())
                .redirectErrorStream(true).start();
        String log = new String(p.getInputStream().readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
        int rc = p.waitFor();
        assertTrue(rc == 0 || rc == 3, "qpdf --qdf: " + log);
        String raw = new String(java.nio.file.Files.readAllBytes(out), java.nio.charset.StandardCharsets.ISO_8859_1);
        java.nio.file.Files.delete(in);
        java.nio.file.Files.delete(out);
        String w = word.toLowerCase(java.util.Locale.ROOT);
        java.util.List<String> found = new java.util.ArrayList<>();
        // literal text, octal escapes read, UTF-16's zero bytes dropped
        java.util.regex.Matcher oct = java.util.regex.Pattern.compile("\\\\([0-7]{1,3})").matcher(raw);
        StringBuilder b = new StringBuilder();
        while (oct.find()) oct.appendReplacement(b, java.util.regex.Matcher.quoteReplacement(String.valueOf((char) Integer.parseInt(oct.group(1), 8))));
        oct.appendTail(b);
        String plain = b.toString().replace("\0", "").toLowerCase(java.util.Locale.ROOT);
        for (int i = plain.indexOf(w); i >= 0; i = plain.indexOf(w, i + 1)) found.add("text: " + plain.substring(Math.max(0, i - 30), i + w.length()));
        java.util.regex.Matcher hex = java.util.regex.Pattern.compile("<([0-9A-Fa-f\\s]+)>").matcher(raw);
        while (hex.find()) {
            String h = hex.group(1).replaceAll("\\s", "");
            if (h.length() % 2 == 1) h += "0";
            StringBuilder d = new StringBuilder();
            for (int i = 0; i < h.length(); i += 2) {
                int c = Integer.parseInt(h.substring(i, i + 2), 16);
                if (c != 0) d.append((char) c);
            }
            if (d.toString().toLowerCase(java.util.Locale.ROOT).contains(w)) found.add("hex: " + hex.group());
        }
        return found;
    }

    public static void run(TestMain t, Path scratch) throws Exception {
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

        t.check("auto-redact takes the secret out of every place it sits, with and without convert-to-image; the decompressed file, "
                + "pdftotext, pdfinfo, pdfdetach and the outline hold none; the report names what changed outside the pages", () -> {
            byte[] fixture = everywhere();
            assertTrue(leaks(fixture, scratch, SECRET).size() >= 12, "the fixture holds the secret everywhere: " + leaks(fixture, scratch, SECRET));
            for (boolean image : new boolean[] {false, true}) {
                var r = Http.expect(200, h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "e.pdf", fixture)
                        .field("listOfText", "quasar\ndescription").field("convertPDFToImage", String.valueOf(image))));
                byte[] out = r.body();
                String how = image ? " (as image)" : "";
                assertEquals("[]", leaks(out, scratch, SECRET).toString(), "decompressed file" + how);
                String text = ConversionTests.pdftotext(out, scratch);
                String info = ConversionTests.run(scratch, out, "pdfinfo", "-meta", "IN");
                String files = ConversionTests.run(scratch, out, "pdfdetach", "-list", "IN");
                for (String seen : new String[] {text, info, files}) {
                    assertTrue(!seen.toLowerCase(java.util.Locale.ROOT).contains("quasar"), "poppler shows none" + how + ": " + seen);
                }
                assertContains(files, "1 embedded files", "the attachment stays" + how);
                // a word that is also an XML element's name leaves the metadata well-formed
                assertContains(info, "<rdf:Description rdf:about=\"\"", "XMP element kept" + how);
                assertContains(info, "<dc:title> report</dc:title>", "XMP value cut" + how);
                try (PDDocument d = Fixtures.load(out)) {
                    String title = d.getDocumentCatalog().getDocumentOutline().getFirstChild().getTitle();
                    assertEquals(" chapter", title, "bookmark title cut" + how);
                    if (image) {
                        assertEquals(null, d.getPage(0).getCOSObject().getDictionaryObject(COSName.ANNOTS), "no annotation on the image page");
                        assertEquals(null, d.getDocumentCatalog().getAcroForm(), "no form fields on the image page");
                    } else {
                        assertEquals(" code", d.getDocumentCatalog().getAcroForm().getField("code").getValueAsString(), "field value cut");
                    }
                }
                if (!image) {
                    assertContains(text, "Public intro", "text around kept");
                    assertContains(text, "plan", "text around kept");
                    assertContains(text, "Note on", "the note keeps its other words");
                }
                String report = r.headers().firstValue(RedactTool.REPORT_HEADER).orElse("");
                for (String place : new String[] {"annotations", "formFields", "bookmarks", "documentInformation", "metadata",
                        "pageLabels", "namedDestinations", "embeddedFiles", "layers"}) {
                    assertContains(report, "\"" + place + "\":", "report" + how);
                }
                qpdfCheck(out, scratch);
            }
        });

        t.check("copies the redaction cannot take out (an attached file's content, a marked-content ActualText) fail the request "
                + "instead of answering a leaky file", () -> {
            byte[] attached;
            try (PDDocument doc = Fixtures.load(Fixtures.pdf(1, "L"))) {
                var spec = new org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification();
                spec.setFile("notes.txt");
                spec.setEmbeddedFile(new org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile(doc,
                        new java.io.ByteArrayInputStream("the Quasar plan".getBytes(java.nio.charset.StandardCharsets.UTF_8))));
                var files = new org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode();
                files.setNames(Map.of("notes.txt", spec));
                PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
                names.setEmbeddedFiles(files);
                doc.getDocumentCatalog().setNames(names);
                attached = Fixtures.bytes(doc);
            }
            byte[] actualText;
            try (PDDocument doc = new PDDocument()) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                PDResources res = new PDResources();
                res.put(COSName.getPDFName("F1"), PDType1Font.HELVETICA);
                page.setResources(res);
                org.apache.pdfbox.pdmodel.common.PDStream content = new org.apache.pdfbox.pdmodel.common.PDStream(doc);
                try (java.io.OutputStream os = content.createOutputStream()) {
                    os.write("/Span <</ActualText (Quasar)>> BDC BT /F1 14 Tf 72 700 Td (xxxxxx) Tj ET EMC"
                            .getBytes(java.nio.charset.StandardCharsets.US_ASCII));
                }
                page.setContents(content);
                actualText = Fixtures.bytes(doc);
            }
            for (byte[] leaky : new byte[][] {attached, actualText}) {
                var r = h.post("/api/v1/security/auto-redact", Http.form().file("fileInput", "l.pdf", leaky).field("listOfText", "quasar"));
                assertEquals(500, r.statusCode(), "refused");
                assertContains(new String(r.body(), java.nio.charset.StandardCharsets.UTF_8), "redaction-incomplete", "why");
            }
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
        runInfo(t, h, scratch);
        AreaRedactionTests.run(t, h, scratch);
    }

    /** One page with an image, an embedded file, a file-attachment annotation and a PDF/A-2B claim. */
    static byte[] described() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            java.awt.image.BufferedImage bi = new java.awt.image.BufferedImage(8, 6, java.awt.image.BufferedImage.TYPE_INT_RGB);
            var img = org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory.createFromImage(doc, bi);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(img, 72, 600, 80, 60);
            }
            var spec = new org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification();
            spec.setFile("notes.txt");
            var ef = new org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile(doc,
                    new java.io.ByteArrayInputStream("hello notes".getBytes(java.nio.charset.StandardCharsets.UTF_8)));
            ef.setSize(11);
            ef.setSubtype("text/plain");
            spec.setEmbeddedFile(ef);
            var tree = new org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode();
            tree.setNames(Map.of("notes.txt", spec));
            PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
            names.setEmbeddedFiles(tree);
            doc.getDocumentCatalog().setNames(names);
            var clip = new org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationFileAttachment();
            clip.setRectangle(new PDRectangle(300, 300, 20, 20));
            clip.setFile(spec);
            page.getAnnotations().add(clip);
            String xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    + "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                    + "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>";
            var meta = new org.apache.pdfbox.pdmodel.common.PDMetadata(doc);
            meta.importXMPMetadata(xmp.getBytes(java.nio.charset.StandardCharsets.UTF_8));
            doc.getDocumentCatalog().setMetadata(meta);
            var intent = new org.apache.pdfbox.pdmodel.graphics.color.PDOutputIntent(doc, new java.io.ByteArrayInputStream(java.awt.color.ICC_Profile.getInstance(java.awt.color.ColorSpace.CS_sRGB).getData()));
            intent.setOutputConditionIdentifier("sRGB");
            doc.getDocumentCatalog().addOutputIntent(intent);
            return Fixtures.bytes(doc);
        }
    }

    static void runInfo(TestMain t, Http h, Path scratch) throws Exception {
        t.check("get-info-on-pdf: images, embedded files, attachments and the claimed standard; pages and version as pdfinfo", () -> {
            byte[] pdf = described();
            String body = Http.text(Http.expect(200, h.post("/api/v1/security/get-info-on-pdf", Http.form().file("fileInput", "d.pdf", pdf))));
            String pdfinfo = ConversionTests.run(scratch, pdf, "pdfinfo");
            String pages = pdfinfo.replaceAll("(?s).*Pages:\\s*(\\d+).*", "$1");
            String version = pdfinfo.replaceAll("(?s).*PDF version:\\s*([0-9.]+).*", "$1");
            assertContains(body, "\"Number of pages\":" + pages + ",", "page count as pdfinfo");
            assertContains(body, "\"PDF version\":\"" + version + "\"", "version as pdfinfo");
            assertContains(body, "\"TotalImages\":1", "image total");
            assertContains(body, "\"Images\":[{\"Name\":\"Im1\",\"Width\":8,\"Height\":6,\"BitsPerComponent\":8,\"ColorSpace\":\"DeviceRGB\"}]", "page image");
            assertContains(body, "\"EmbeddedFiles\":[{\"Name\":\"notes.txt\",\"FileSize\":11,\"MimeType\":\"text/plain\"", "embedded file");
            assertContains(body, "\"Attachments\":[{\"Name\":\"notes.txt\",\"Page\":1", "attachment annotation");
            assertContains(body, "\"Compliance\":[{\"Standard\":\"pdfa-2b\",\"Compliant\":true,\"Problems\":[]}]", "claimed PDF/A-2B holds");
            assertContains(body, "\"PDF/A Claimed\":\"PDF/A-2B\"", "claim in words");
            String plain = Http.text(Http.expect(200, h.post("/api/v1/security/get-info-on-pdf",
                    Http.form().file("fileInput", "p.pdf", Fixtures.pdf(1, "P")))));
            assertContains(plain, "\"Compliance\":[{\"Standard\":\"not-pdfa\",\"Compliant\":false", "no claim");
        });
        t.check("get-info-on-pdf: encryption and permissions of a protected file agree with qpdf", () -> {
            byte[] locked;
            try (PDDocument doc = Fixtures.load(Fixtures.pdf(2, "L"))) {
                var ap = new org.apache.pdfbox.pdmodel.encryption.AccessPermission();
                ap.setCanPrint(false);
                ap.setCanModify(false);
                var policy = new org.apache.pdfbox.pdmodel.encryption.StandardProtectionPolicy("owner-secret", "", ap);
                policy.setEncryptionKeyLength(128);
                doc.protect(policy);
                locked = Fixtures.bytes(doc);
            }
            String body = Http.text(Http.expect(200, h.post("/api/v1/security/get-info-on-pdf", Http.form().file("fileInput", "l.pdf", locked))));
            String qpdf = ConversionTests.run(scratch, locked, "qpdf", "--show-encryption", "IN");
            assertContains(qpdf, "print low resolution: not allowed", "qpdf sees printing refused");
            assertContains(qpdf, "modify other: not allowed", "qpdf sees modifying refused");
            assertContains(body, "\"IsEncrypted\":true", "encrypted");
            assertContains(body, "\"Printing\":\"Not Allowed\"", "printing as qpdf");
            assertContains(body, "\"Modifying\":\"Not Allowed\"", "modifying as qpdf");
            assertContains(body, "\"Extracting Content\":\"Allowed\"", "extraction still allowed");
            assertContains(body, "\"restrictedPermissionsCount\":", "count present");
        });
        t.check("compliance: a PDF/A claim with unembedded fonts or scripts fails; PDF/UA needs tags and a title", () -> {
            String xmp = "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance><x pdfuaid:part='1'/>";
            var bad = Compliance.entries(xmp, new Compliance.Facts(false, false, true, true, false, false, false));
            assertEquals("[{Standard=pdfa-1a, Compliant=false, Problems=[fonts not embedded, contains JavaScript, no structure tree]}, "
                    + "{Standard=pdf-ua-1, Compliant=false, Problems=[no structure tree, not marked as tagged, no title]}]", bad.toString(), "problems");
            var good = Compliance.entries(xmp, new Compliance.Facts(false, true, true, false, true, true, true));
            assertEquals("[{Standard=pdfa-1a, Compliant=true, Problems=[]}, {Standard=pdf-ua-1, Compliant=true, Problems=[]}]", good.toString(), "holds");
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

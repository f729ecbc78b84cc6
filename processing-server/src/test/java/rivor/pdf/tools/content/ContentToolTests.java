package rivor.pdf.tools.content;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode;
import org.apache.pdfbox.pdmodel.PDJavascriptNameTreeNode;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification;
import org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionJavaScript;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import rivor.pdf.Main;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Sanitising, stamps, colours, flattening, signature removal, OCR and the password tools' safe defaults. */
public final class ContentToolTests {
    private ContentToolTests() {}

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] two = Fixtures.pdf(2, "C");

        t.check("add-password: 256 by default, 40-bit refused, permissions as qpdf reports them", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", two)
                    .field("preventPrinting", "true").field("preventExtractContent", "true"))).body();
            String shown = run(List.of("qpdf", "--show-encryption", "%FILE%"), out);
            assertContains(shown, "AESv3", "AES-256 method");
            assertContains(shown, "print low resolution: not allowed", "printing");
            assertContains(shown, "extract for any purpose: not allowed", "extraction");
            assertContains(shown, "modify other: allowed", "modify still allowed");
            HttpResponse<byte[]> weak = h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", two)
                    .field("password", "u").field("keyLength", "40"));
            Http.expect(400, weak);
            assertContains(Http.text(weak), "40-bit", "reason");
            // permissions only: a random owner password keeps them from being lifted with an empty one
            byte[] perms = Http.expect(200, h.post("/api/v1/security/add-password", Http.form().file("fileInput", "s.pdf", two)
                    .field("preventModify", "true"))).body();
            try (PDDocument d = PDDocument.load(perms, "")) {
                assertTrue(!d.getCurrentAccessPermission().isOwnerPermission(), "empty password is not the owner's");
            }
        });

        t.check("sanitize-pdf removes scripts and embedded files, keeps the rest unless asked", () -> {
            byte[] in = active();
            byte[] out = Http.expect(200, h.post("/api/v1/security/sanitize-pdf", Http.form().file("fileInput", "a.pdf", in)
                    .field("removeJavaScript", "true").field("removeEmbeddedFiles", "true").field("removeXMPMetadata", "false")
                    .field("removeMetadata", "false").field("removeLinks", "false").field("removeFonts", "false"))).body();
            String raw = run(List.of("qpdf", "--qdf", "--object-streams=disable", "%FILE%", "-"), out);
            assertTrue(!raw.contains("/JavaScript") && !raw.contains("/JS"), "no script left");
            assertTrue(!raw.contains("/EmbeddedFile"), "no embedded file left");
            assertTrue(!raw.contains("/OpenAction"), "no open action");
            assertContains(Fixtures.text(out), "C Page 1", "text kept");
            try (PDDocument d = Fixtures.load(out)) {
                assertEquals("Original title", d.getDocumentInformation().getTitle(), "information kept");
            }
            byte[] wiped = Http.expect(200, h.post("/api/v1/security/sanitize-pdf", Http.form().file("fileInput", "a.pdf", in)
                    .field("removeJavaScript", "false").field("removeEmbeddedFiles", "false").field("removeMetadata", "true")
                    .field("removeFonts", "true"))).body();
            try (PDDocument d = Fixtures.load(wiped)) {
                assertEquals(null, d.getDocumentInformation().getTitle(), "information removed");
                assertTrue(d.getPage(0).getResources().getCOSObject().getDictionaryObject(COSName.FONT) == null, "fonts removed");
            }
            assertContains(run(List.of("qpdf", "--qdf", "%FILE%", "-"), wiped), "/JavaScript", "scripts kept when not asked");
            Http.expect(400, h.post("/api/v1/security/sanitize-pdf", Http.form().file("fileInput", "a.pdf", in)
                    .field("removeJavaScript", "false").field("removeEmbeddedFiles", "false")));
        });

        t.check("add-stamp: variables filled per page, on the listed pages only, grid position honoured", () -> {
            byte[] three = Fixtures.pdf(3, "S");
            byte[] out = Http.expect(200, h.post("/api/v1/misc/add-stamp", Http.form().file("fileInput", "report.pdf", three)
                    .field("stampType", "text").field("stampText", "Page @page_number of @total_pages @filename @@x")
                    .field("pageNumbers", "1,3").field("customMargin", "medium").field("position", "1").field("fontSize", "20")
                    .field("rotation", "0").field("opacity", "1").field("overrideX", "-1").field("overrideY", "-1")
                    .field("customColor", "#ff0000").field("alphabet", "roman"))).body();
            assertEquals(null, check(out), "qpdf --check");
            String[] pages = run(List.of("pdftotext", "-layout", "%FILE%", "-"), out).split("\f");
            assertContains(pages[0], "Page 1 of 3 report @x", "page 1");
            assertTrue(!pages[1].contains("of 3"), "page 2 untouched");
            assertContains(pages[2], "Page 3 of 3 report @x", "page 3");
            // top-left cell: the stamp's ink is in the top-left of the page
            BufferedImage img = Fixtures.render(out, 36);
            int[] box = inkBox(img, new Color(255, 0, 0));
            assertTrue(box != null && box[0] < img.getWidth() / 3 && box[1] < img.getHeight() / 6, "stamp at top left");
            byte[] image = Http.expect(200, h.post("/api/v1/misc/add-stamp", Http.form().file("fileInput", "r.pdf", three)
                    .field("stampType", "image").file("stampImage", "i.png", Fixtures.png(20, 10, Color.BLUE))
                    .field("pageNumbers", "2").field("position", "9").field("fontSize", "100").field("opacity", "1"))).body();
            assertEquals(null, check(image), "qpdf --check (image)");
            Http.expect(400, h.post("/api/v1/misc/add-stamp", Http.form().file("fileInput", "r.pdf", three)
                    .field("stampType", "text").field("stampText", "")));
        });

        t.check("add-image: placed at its point on the first page, or on every page, sized as asked", () -> {
            byte[] three = Fixtures.pdf(3, "I");
            byte[] png = Fixtures.png(40, 20, Color.BLUE);
            byte[] first = Http.expect(200, h.post("/api/v1/misc/add-image", Http.form().file("fileInput", "r.pdf", three)
                    .file("imageFile", "i.png", png).field("x", "0").field("y", "0").field("width", "144"))).body();
            assertEquals(null, check(first), "qpdf --check");
            // pdfimages rows: page, number, type, width, height
            java.util.function.Function<byte[], List<String>> images = pdf -> {
                try {
                    return run(List.of("pdfimages", "-list", "%FILE%"), pdf).lines().map(String::trim)
                            .filter(l -> l.matches("\\d+\\s+\\d+\\s+image\\s.*"))
                            .map(l -> String.join(" ", java.util.Arrays.copyOfRange(l.split("\\s+"), 0, 5))).toList();
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            };
            assertEquals(List.of("1 0 image 40 20"), images.apply(first), "one 40 x 20 image, on page 1 only");
            // lower-left corner, 2 in wide and 1 in high (the aspect ratio kept)
            BufferedImage img = Fixtures.render(first, 36);
            int[] box = inkBox(img, Color.BLUE);
            assertTrue(box != null && box[0] <= 1 && Math.abs(box[2] - box[0] - 72) <= 2
                    && Math.abs(box[3] - box[1] - 36) <= 2 && box[3] >= img.getHeight() - 2, "image box " + java.util.Arrays.toString(box));
            byte[] every = Http.expect(200, h.post("/api/v1/misc/add-image", Http.form().file("fileInput", "r.pdf", three)
                    .file("imageFile", "i.png", png).field("x", "100").field("y", "100").field("everyPage", "true"))).body();
            assertEquals(List.of("1 0 image 40 20", "2 1 image 40 20", "3 2 image 40 20"), images.apply(every), "one image per page");
            Http.expect(422, h.post("/api/v1/misc/add-image", Http.form().file("fileInput", "r.pdf", three)
                    .file("imageFile", "i.png", "not an image".getBytes(java.nio.charset.StandardCharsets.UTF_8))));
            Http.expect(400, h.post("/api/v1/misc/add-image", Http.form().file("fileInput", "r.pdf", three)));
        });

        t.check("stamp text variables", () -> {
            StampTool.Context c = new StampTool.Context(LocalDateTime.of(2024, 3, 5, 14, 7, 9), 2, 9, "a.b.pdf", "Ann", "T", "S", "u-1");
            String[][] cases = {
                {"@page_number/@page/@total_pages/@page_count", "2/2/9/9"},
                {"@filename|@filename_full", "a.b|a.b.pdf"},
                {"@date @time", "2024-03-05 14:07:09"},
                {"@datetime", "2024-03-05 14:07:09"},
                {"@date{dd MMM yyyy} @date{MMMM yy, hh:mm:ss}", "05 Mar 2024 March 24, 02:07:09"},
                {"@date{dd/MM/yyyy q}", "05/03/2024 q"},
                {"@@page @year-@month-@day", "@page 2024-03-05"},
                {"@author @title @subject @uuid @nothing", "Ann T S u-1 @nothing"},
                {"a\\nb", "a\nb"},
            };
            for (String[] k : cases) assertEquals(k[1], StampTool.fill(k[0], c), k[0]);
        });

        t.check("replace-invert-pdf: high contrast repaints text and background, inversion and greys", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/misc/replace-invert-pdf", Http.form().file("fileInput", "a.pdf", two)
                    .field("replaceAndInvertOption", "HIGH_CONTRAST_COLOR")
                    .field("highContrastColorCombination", "YELLOW_TEXT_ON_BLACK"))).body();
            assertEquals(null, check(out), "qpdf --check");
            assertContains(Fixtures.text(out), "C Page 1", "text stays text");
            BufferedImage img = Fixtures.render(out, 36);
            assertEquals(0x000000, img.getRGB(5, 5) & 0xffffff, "black background");
            assertTrue(inkBox(img, Color.YELLOW) != null, "yellow text");
            byte[] custom = Http.expect(200, h.post("/api/v1/misc/replace-invert-pdf", Http.form().file("fileInput", "a.pdf", two)
                    .field("replaceAndInvertOption", "CUSTOM_COLOR").field("textColor", "#ff0000")
                    .field("backGroundColor", "#0000ff"))).body();
            BufferedImage ci = Fixtures.render(custom, 36);
            assertEquals(0x0000ff, ci.getRGB(5, 5) & 0xffffff, "blue background");
            assertTrue(inkBox(ci, Color.RED) != null, "red text");
            byte[] inv = Http.expect(200, h.post("/api/v1/misc/replace-invert-pdf", Http.form().file("fileInput", "a.pdf", two)
                    .field("replaceAndInvertOption", "FULL_INVERSION"))).body();
            assertEquals(2, Fixtures.pages(inv), "pages");
            assertTrue((Fixtures.render(inv, 36).getRGB(5, 5) & 0xffffff) < 0x101010, "white became black");
            byte[] grey = Http.expect(200, h.post("/api/v1/misc/replace-invert-pdf", Http.form().file("fileInput", "a.pdf", custom)
                    .field("replaceAndInvertOption", "COLOR_SPACE_CONVERSION"))).body();
            int px = Fixtures.render(grey, 36).getRGB(5, 5);
            assertTrue(((px >> 16) & 0xff) == (px & 0xff) && ((px >> 8) & 0xff) == (px & 0xff), "grey pixel");
            Http.expect(400, h.post("/api/v1/misc/replace-invert-pdf", Http.form().file("fileInput", "a.pdf", two)
                    .field("replaceAndInvertOption", "SEPIA")));
        });

        t.check("flatten: forms only keeps text and leaves no fields; full flatten makes pictures", () -> {
            byte[] in = withFields();
            byte[] out = Http.expect(200, h.post("/api/v1/misc/flatten", Http.form().file("fileInput", "f.pdf", in)
                    .field("flattenOnlyForms", "true"))).body();
            assertEquals(null, check(out), "qpdf --check");
            try (PDDocument d = Fixtures.load(out)) {
                PDAcroForm acro = d.getDocumentCatalog().getAcroForm();
                assertTrue(acro == null || acro.getFields().isEmpty(), "no form fields");
                assertTrue(d.getPage(0).getAnnotations().isEmpty(), "no widgets");
            }
            assertContains(Fixtures.text(out), "Filled value", "field value is page content now");
            byte[] all = Http.expect(200, h.post("/api/v1/misc/flatten", Http.form().file("fileInput", "f.pdf", in)
                    .field("flattenOnlyForms", "false").field("renderDpi", "72"))).body();
            assertTrue(Fixtures.text(all).isBlank(), "no text left");
            try (PDDocument d = Fixtures.load(all)) {
                assertTrue(d.getDocumentCatalog().getAcroForm() == null, "no form");
            }
        });

        t.check("remove-cert-sign drops signature fields and their widgets, keeps other fields", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/security/remove-cert-sign",
                    Http.form().file("fileInput", "f.pdf", withFields()))).body();
            assertEquals(null, check(out), "qpdf --check");
            try (PDDocument d = Fixtures.load(out)) {
                PDAcroForm acro = d.getDocumentCatalog().getAcroForm();
                assertEquals(1, acro.getFields().size(), "one field left");
                assertTrue(acro.getField("name") != null, "text field kept");
                assertEquals(1, d.getPage(0).getAnnotations().size(), "one widget left");
            }
        });

        t.check("ocr-pdf: languages listed from Tesseract, text recognised, sidecar ZIP, bad requests", () -> {
            String langs = Http.text(Http.expect(200, h.get("/api/v1/ui-data/ocr-pdf")));
            assertContains(langs, "\"eng\"", "English offered");
            assertTrue(!langs.contains("\"osd\""), "orientation module is no language");
            byte[] scan = scannedText("HELLO RIVOR 42");
            // OCR runs several programs one after another: a busy machine may need more than the usual minute
            byte[] out = Http.expect(200, h.postWithin(Duration.ofSeconds(240), "/api/v1/misc/ocr-pdf", Http.form()
                    .file("fileInput", "scan.pdf", scan)
                    .field("languages", "eng").field("ocrType", "skip-text").field("ocrRenderType", "hocr"))).body();
            assertContains(run(List.of("pdftotext", "%FILE%", "-"), out), "HELLO RIVOR 42", "recognised text");
            byte[] zip = Http.expect(200, h.postWithin(Duration.ofSeconds(240), "/api/v1/misc/ocr-pdf", Http.form()
                    .file("fileInput", "scan.pdf", scan)
                    .field("languages", "eng").field("ocrType", "force-ocr").field("sidecar", "true")
                    .field("removeImagesAfter", "true"))).body();
            assertEquals(List.of("scan.pdf", "scan.txt"), Http.zipNames(zip), "entries");
            assertContains(new String(Http.zipEntry(zip, "scan.txt"), StandardCharsets.UTF_8), "HELLO RIVOR", "sidecar text");
            byte[] textOnly = Http.zipEntry(zip, "scan.pdf");
            assertContains(run(List.of("pdftotext", "%FILE%", "-"), textOnly), "HELLO RIVOR", "text kept without pictures");
            assertTrue(!run(List.of("pdfimages", "-list", "%FILE%"), textOnly).contains("image"), "pictures removed");
            Object[][] bad = {
                {"languages", "xxx", 400, "not installed"},
                {"languages", "eng;rm", 400, "no OCR language code"},
                {"ocrType", "Normal", 400, "already has text"},
            };
            for (Object[] b : bad) {
                Http.Multi f = Http.form().file("fileInput", "a.pdf", b[2].equals(400) && b[1].equals("Normal") ? out : scan);
                if (!b[0].equals("languages")) f.field("languages", "eng");
                f.field((String) b[0], (String) b[1]);
                HttpResponse<byte[]> r = h.post("/api/v1/misc/ocr-pdf", f);
                Http.expect((Integer) b[2], r);
                assertContains(Http.text(r), (String) b[3], "message for " + b[1]);
            }
            Http.expect(400, h.post("/api/v1/misc/ocr-pdf", Http.form().file("fileInput", "a.pdf", scan)));
            // the document is read for these answers only once OCRmyPDF has refused it
            Object[][] unreadable = {
                {Fixtures.encrypted(scan, "user-pw", "owner-pw"), "pdf-password"},
                {Fixtures.encrypted(scan, "", "owner-pw"), "pdf-encrypted"},
                {"%PDF-1.7\nnot a document at all".getBytes(StandardCharsets.US_ASCII), "invalid-file"},
            };
            for (Object[] u : unreadable) {
                HttpResponse<byte[]> r = h.post("/api/v1/misc/ocr-pdf", Http.form().file("fileInput", "locked.pdf", (byte[]) u[0])
                        .field("languages", "eng"));
                assertTrue(r.statusCode() == 400 || r.statusCode() == 422, "refused: " + r.statusCode());
                assertContains(Http.text(r), "\"" + u[1] + "\"", "answer");
            }
        });

        t.check("a tool that runs too long answers a time-out and leaves no temporary files", () -> {
            Launch slow = Launch.start(ProcessHandle.current().pid(), java.util.Map.of("toolTimeoutSeconds", "1"));
            Path temp = slow.appData.resolve("tmp-processing");
            HttpResponse<byte[]> r = slow.http.post("/api/v1/misc/ocr-pdf", Http.form().file("fileInput", "big.pdf",
                    Fixtures.scanned(1, 900, 1200, 7)).field("languages", "eng").field("ocrType", "force-ocr"));
            Http.expect(504, r);
            assertContains(Http.text(r), "took longer than", "message");
            // The answer may leave before the request's own thread has removed its folder: give it a few seconds.
            List<String> left = new ArrayList<>();
            for (long until = System.nanoTime() + 15_000_000_000L; ; Thread.sleep(200)) {
                left.clear();
                try (var files = Files.walk(temp)) {
                    files.filter(p -> p.getFileName().toString().startsWith("req-")).forEach(p -> left.add(p.toString()));
                }
                if (left.isEmpty() || System.nanoTime() > until) break;
            }
            assertEquals(Collections.emptyList(), left, "request folders left");
        });
    }

    /** A page with a script run on opening, a named script and an embedded file. */
    static byte[] active() throws Exception {
        try (PDDocument doc = Fixtures.load(Fixtures.pdf(2, "C"))) {
            PDActionJavaScript js = new PDActionJavaScript("app.alert('hi');");
            doc.getDocumentCatalog().setOpenAction(js);
            PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
            PDJavascriptNameTreeNode scripts = new PDJavascriptNameTreeNode();
            scripts.setNames(java.util.Map.of("start", new PDActionJavaScript("app.alert('x');")));
            names.setJavascript(scripts);
            PDComplexFileSpecification spec = new PDComplexFileSpecification();
            spec.setFile("note.txt");
            spec.setEmbeddedFile(new PDEmbeddedFile(doc, new java.io.ByteArrayInputStream("secret".getBytes())));
            PDEmbeddedFilesNameTreeNode files = new PDEmbeddedFilesNameTreeNode();
            files.setNames(java.util.Map.of("note.txt", spec));
            names.setEmbeddedFiles(files);
            doc.getDocumentCatalog().setNames(names);
            return Fixtures.bytes(doc);
        }
    }

    /** A page with a filled text field and an (unsigned) signature field. */
    static byte[] withFields() throws Exception {
        try (PDDocument doc = Fixtures.load(Fixtures.pdf(1, "F"))) {
            PDAcroForm acro = new PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(acro);
            acro.setDefaultResources(new org.apache.pdfbox.pdmodel.PDResources());
            acro.getDefaultResources().put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
            acro.setDefaultAppearance("/Helv 12 Tf 0 g");
            PDPage page = doc.getPage(0);
            PDTextField text = new PDTextField(acro);
            place(acro, page, text, "name", new PDRectangle(72, 500, 200, 20));
            text.setValue("Filled value");
            place(acro, page, new PDSignatureField(acro), "signature", new PDRectangle(72, 400, 200, 40));
            acro.getCOSObject().setInt(COSName.getPDFName("SigFlags"), 3);
            return Fixtures.bytes(doc);
        }
    }

    private static void place(PDAcroForm acro, PDPage page, org.apache.pdfbox.pdmodel.interactive.form.PDTerminalField field,
            String name, PDRectangle rect) {
        field.setPartialName(name);
        PDAnnotationWidget w = field.getWidgets().get(0);
        w.setRectangle(rect);
        w.setPage(page);
        try {
            page.getAnnotations().add(w);
        } catch (java.io.IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
        acro.getFields().add(field);
    }

    /** One page holding only a picture of the text, as a scanner makes it. */
    static byte[] scannedText(String text) throws Exception {
        BufferedImage img = new BufferedImage(1000, 300, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = img.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, img.getWidth(), img.getHeight());
        g.setColor(Color.BLACK);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 64));
        g.drawString(text, 40, 170);
        g.dispose();
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(new PDRectangle(1000 * 72 / 200f, 300 * 72 / 200f)); // 200 dpi
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(LosslessFactory.createFromImage(doc, img), 0, 0, page.getMediaBox().getWidth(),
                        page.getMediaBox().getHeight());
            }
            return Fixtures.bytes(doc);
        }
    }

    /** The bounding box {x, y, right, bottom} of pixels near the colour, or null when there are none. */
    static int[] inkBox(BufferedImage img, Color c) {
        int[] box = null;
        for (int y = 0; y < img.getHeight(); y++) {
            for (int x = 0; x < img.getWidth(); x++) {
                int p = img.getRGB(x, y);
                int dr = ((p >> 16) & 0xff) - c.getRed(), dg = ((p >> 8) & 0xff) - c.getGreen(), db = (p & 0xff) - c.getBlue();
                if (dr * dr + dg * dg + db * db > 60 * 60) continue;
                if (box == null) box = new int[] {x, y, x, y};
                box[0] = Math.min(box[0], x);
                box[1] = Math.min(box[1], y);
                box[2] = Math.max(box[2], x);
                box[3] = Math.max(box[3], y);
            }
        }
        return box;
    }

    public static String check(byte[] pdf) throws Exception {
        String out = run(List.of("qpdf", "--check", "%FILE%"), pdf);
        return out.contains("No syntax or stream encoding errors found") ? null : out;
    }

    /** Runs a program over the document ("%FILE%" in the arguments) and answers what it printed. */
    public static String run(List<String> command, byte[] pdf) throws Exception {
        Path dir = Files.createTempDirectory("content");
        try {
            Path f = dir.resolve("in.pdf");
            Files.write(f, pdf);
            List<String> cmd = new ArrayList<>();
            for (String a : command) cmd.add(a.equals("%FILE%") ? f.toString() : a);
            Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            if (!p.waitFor(60, TimeUnit.SECONDS)) throw new AssertionError(cmd + " hung");
            return out;
        } finally {
            Main.removeTree(dir);
        }
    }
}

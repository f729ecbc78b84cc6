package rivor.pdf.tools.layout;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertNear;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.net.http.HttpResponse;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageFitDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.text.PDFTextStripper;
import rivor.pdf.document.Repair;
import rivor.pdf.programs.Programs;
import rivor.pdf.testing.Corpus;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;
import rivor.pdf.tools.content.ImageScanTool;
import rivor.pdf.tools.pages.CombineTools;

/** The page and document tools: split variants, crop, scale, layouts, booklet, overlay, clean-up, repair, naming. */
public final class LayoutToolTests {
    private LayoutToolTests() {}

    private static Http h;

    static HttpResponse<byte[]> post(String path, Http.Multi form) throws Exception {
        return h.post("/api/v1/" + path, form);
    }

    static byte[] ok(String path, Http.Multi form) throws Exception {
        return Http.expect(200, post(path, form)).body();
    }

    static Http.Multi one(String name, byte[] pdf) {
        return Http.form().file("fileInput", name, pdf);
    }

    /** Each page's media box as "w x h" (rounded), in page order. */
    static List<String> sizes(byte[] pdf) throws Exception {
        List<String> out = new ArrayList<>();
        try (PDDocument d = Fixtures.load(pdf)) {
            for (PDPage p : d.getPages()) {
                out.add(Math.round(p.getMediaBox().getWidth()) + "x" + Math.round(p.getMediaBox().getHeight()));
            }
        }
        return out;
    }

    /** Page counts of the PDFs of a ZIP answer, in entry order. */
    static List<Integer> partPages(byte[] zip) throws Exception {
        List<Integer> out = new ArrayList<>();
        for (String name : Http.zipNames(zip)) out.add(Fixtures.pages(Http.zipEntry(zip, name)));
        return out;
    }

    /** Whether the rendered page has dark pixels in the given fraction box (0..1, from the top left). */
    static boolean inked(BufferedImage img, double x0, double y0, double x1, double y1) {
        for (int y = (int) (y0 * img.getHeight()); y < (int) (y1 * img.getHeight()); y++) {
            for (int x = (int) (x0 * img.getWidth()); x < (int) (x1 * img.getWidth()); x++) {
                if ((img.getRGB(x, y) & 0xff) < 128) return true;
            }
        }
        return false;
    }

    static BufferedImage render(byte[] pdf, int page) throws Exception {
        try (PDDocument d = Fixtures.load(pdf)) {
            return new PDFRenderer(d).renderImageWithDPI(page, 30);
        }
    }

    /** Text sorted by position, so left-to-right order on a sheet shows. */
    static String sortedText(byte[] pdf, int page) throws Exception {
        try (PDDocument d = Fixtures.load(pdf)) {
            PDFTextStripper s = new PDFTextStripper();
            s.setSortByPosition(true);
            s.setStartPage(page);
            s.setEndPage(page);
            return s.getText(d).replaceAll("\\s+", " ").trim();
        }
    }

    /** A document whose pages carry the given lines at the given sizes (null page = blank). */
    /** A white sheet with two photos: one upright 300 x 200, one 260 x 180 tilted by 6 degrees. */
    static BufferedImage photoSheet() {
        BufferedImage sheet = new BufferedImage(900, 1200, BufferedImage.TYPE_INT_RGB);
        java.awt.Graphics2D g = sheet.createGraphics();
        g.setColor(new Color(250, 250, 248));
        g.fillRect(0, 0, 900, 1200);
        g.setPaint(new java.awt.GradientPaint(100, 100, new Color(20, 60, 140), 400, 300, new Color(90, 30, 30)));
        g.fillRect(100, 100, 300, 200);
        g.rotate(Math.toRadians(6), 450, 800);
        g.setColor(new Color(30, 90, 40));
        g.fillRect(320, 710, 260, 180);
        g.setColor(new Color(60, 140, 70));
        g.fillRect(320, 790, 260, 20);
        g.dispose();
        return sheet;
    }

    /** A QR code of `text` as PNG, made by qrencode. */
    static byte[] qrPng(String text) throws Exception {
        java.nio.file.Path png = java.nio.file.Files.createTempFile("qr", ".png");
        try {
            Process p = new ProcessBuilder("qrencode", "-s", "8", "-o", png.toString(), text).inheritIO().start();
            assertEquals(0, p.waitFor(), "qrencode");
            return java.nio.file.Files.readAllBytes(png);
        } finally {
            java.nio.file.Files.deleteIfExists(png);
        }
    }

    /**
     * A4 pages: null is a divider sheet (the code alone, centred); "" an empty page; other texts a line of text, and
     * a text ending in "+code" also carries the code in its corner.
     */
    static byte[] dividedBatch(byte[] code, String... pages) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            var image = org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject.createFromByteArray(doc, code, "qr");
            for (String text : pages) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                if (text != null && text.isEmpty()) continue;
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    if (text == null) {
                        cs.drawImage(image, 197, 321, 200, 200);
                        continue;
                    }
                    String line = text.replace("+code", "");
                    for (int y = 780; y > 300; y -= 20) {
                        cs.beginText();
                        cs.setFont(PDType1Font.HELVETICA, 12);
                        cs.newLineAtOffset(60, y);
                        cs.showText(line + " the quick brown fox jumps over the lazy dog");
                        cs.endText();
                    }
                    if (text.endsWith("+code")) cs.drawImage(image, 420, 60, 120, 120);
                }
            }
            java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    static byte[] styled(String[][] pages) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            for (String[] lines : pages) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                if (lines == null) continue;
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    float y = 780;
                    for (String line : lines) {
                        String[] sizeAndText = line.split("\\|", 2);
                        float size = Float.parseFloat(sizeAndText[0]);
                        cs.beginText();
                        cs.setFont(PDType1Font.HELVETICA, size);
                        cs.newLineAtOffset(72, y);
                        cs.showText(sizeAndText[1]);
                        cs.endText();
                        y -= size * 1.6f;
                    }
                }
            }
            return Fixtures.bytes(doc);
        }
    }

    /** Six pages with bookmarks Intro (1), Chapter 1 (2) holding 1.1 (3), Chapter 2 (5). */
    static byte[] withChapters() throws Exception {
        try (PDDocument doc = Fixtures.load(Fixtures.pdf(6, "C"))) {
            PDDocumentOutline outline = new PDDocumentOutline();
            doc.getDocumentCatalog().setDocumentOutline(outline);
            PDOutlineItem ch1 = null;
            for (Object[] m : new Object[][] {{"Intro", 0}, {"Chapter 1", 1}, {"Chapter 2", 4}}) {
                PDOutlineItem item = item((String) m[0], doc.getPage((Integer) m[1]));
                outline.addLast(item);
                if (m[0].equals("Chapter 1")) ch1 = item;
            }
            ch1.addLast(item("1.1", doc.getPage(2)));
            return Fixtures.bytes(doc);
        }
    }

    private static PDOutlineItem item(String title, PDPage page) {
        PDOutlineItem i = new PDOutlineItem();
        i.setTitle(title);
        PDPageFitDestination d = new PDPageFitDestination();
        d.setPage(page);
        i.setDestination(d);
        return i;
    }

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        h = s.http;
        byte[] three = Fixtures.pdf(3, "D");
        byte[] ten = Fixtures.pdf(10, "T");

        t.check("crop: the area on the listed pages, rotated pages measured as shown, auto-crop to the ink", () -> {
            byte[] out = ok("general/crop", one("d.pdf", three).field("pageNumbers", "1,3")
                    .field("x", "100").field("y", "50").field("width", "200").field("height", "300"));
            assertEquals(List.of("200x300", "595x842", "200x300"), sizes(out), "sizes");
            try (PDDocument d = Fixtures.load(out)) {
                PDRectangle m = d.getPage(0).getMediaBox();
                assertEquals("100,50", Math.round(m.getLowerLeftX()) + "," + Math.round(m.getLowerLeftY()), "corner");
            }
            // a page shown turned a quarter: the area is given as the page shows (842 wide, 595 high)
            byte[] turned = ok("general/rotate-pdf", one("d.pdf", Fixtures.pdf(1, "R")).field("angle", "90"));
            try (PDDocument d = Fixtures.load(ok("general/crop", one("r.pdf", turned)
                    .field("x", "0").field("y", "0").field("width", "400").field("height", "100")))) {
                PDRectangle m = d.getPage(0).getMediaBox();
                // shown bottom-left 400 x 100 is the page's own right edge, 100 wide and 400 high from the bottom
                assertEquals("495,0,100,400", Math.round(m.getLowerLeftX()) + "," + Math.round(m.getLowerLeftY()) + ","
                        + Math.round(m.getWidth()) + "," + Math.round(m.getHeight()), "turned area");
            }
            byte[] auto = ok("general/crop", one("d.pdf", three).field("autoCrop", "true"));
            try (PDDocument d = Fixtures.load(auto)) {
                PDRectangle m = d.getPage(1).getMediaBox();
                // "D Page 2" in 24 pt Helvetica sits at (72, 700)
                assertTrue(m.getLowerLeftX() > 60 && m.getLowerLeftX() < 75 && m.getUpperRightY() < 730
                        && m.getLowerLeftY() > 690 && m.getWidth() < 160, "ink bounds " + m);
            }
            assertEquals("2", Fixtures.pageOrder(Arrays.copyOf(auto, auto.length)).split(",")[1], "text kept");
        });

        t.check("crop refuses a missing or empty area, a bad page expression and a broken file", () -> {
            Http.expect(400, post("general/crop", one("d.pdf", three).field("x", "0").field("y", "0").field("width", "10")));
            Http.expect(400, post("general/crop", one("d.pdf", three).field("x", "0").field("y", "0").field("width", "0").field("height", "5")));
            Http.expect(400, post("general/crop", one("d.pdf", three).field("x", "0").field("y", "0").field("width", "9")
                    .field("height", "9").field("pageNumbers", "1-x")));
            Http.expect(400, post("general/crop", one("d.pdf", three).field("x", "900").field("y", "0").field("width", "9").field("height", "9")));
            Http.expect(422, post("general/crop", one("bad.pdf", "%PDF-1.4\ngarbage".getBytes()).field("autoCrop", "true")));
        });

        t.check("split by sections: cuts, modes and merging", () -> {
            byte[] two = Fixtures.pdf(2, "S");
            byte[] merged = ok("general/split-pdf-by-sections", one("s.pdf", two).field("horizontalDivisions", "1")
                    .field("verticalDivisions", "1").field("merge", "true"));
            assertEquals(List.of("s_sections.pdf"), Http.zipNames(merged), "entries");
            byte[] all = Http.zipEntry(merged, "s_sections.pdf");
            assertEquals(List.of("298x421", "298x421", "298x421", "298x421", "298x421", "298x421", "298x421", "298x421"), sizes(all), "pieces");
            // the first piece is the top-left quarter, where the page's text is
            assertContains(Fixtures.text(firstPage(all)), "S Page 1", "top-left piece");
            byte[] exceptFirst = ok("general/split-pdf-by-sections", one("s.pdf", two).field("horizontalDivisions", "0")
                    .field("verticalDivisions", "2").field("splitMode", "SPLIT_ALL_EXCEPT_FIRST"));
            assertEquals(List.of("s_1.pdf", "s_2.pdf"), Http.zipNames(exceptFirst), "one file per page");
            assertEquals(List.of(1, 3), partPages(exceptFirst), "first page whole, second in three");
            byte[] custom = ok("general/split-pdf-by-sections", one("s.pdf", two).field("horizontalDivisions", "1")
                    .field("verticalDivisions", "0").field("splitMode", "CUSTOM").field("pageNumbers", "2").field("merge", "true"));
            assertEquals(List.of("595x842", "595x421", "595x421"), sizes(Http.zipEntry(custom, "s_sections.pdf")), "custom");
            Http.expect(400, post("general/split-pdf-by-sections", one("s.pdf", two).field("splitMode", "CUSTOM")));
            Http.expect(400, post("general/split-pdf-by-sections", one("s.pdf", two).field("horizontalDivisions", "-1")));
        });

        t.check("split by page count, document count and size", () -> {
            Object[][] cases = {{"1", "3", List.of(3, 3, 3, 1)}, {"2", "3", List.of(4, 3, 3)}, {"2", "20", List.of(1, 1, 1, 1, 1, 1, 1, 1, 1, 1)}};
            for (Object[] c : cases) {
                byte[] zip = ok("general/split-by-size-or-count", one("t.pdf", ten).field("splitType", (String) c[0]).field("splitValue", (String) c[1]));
                assertEquals(c[2], partPages(zip), "type " + c[0] + " value " + c[1]);
            }
            byte[] scans = Fixtures.scanned(4, 120, 120, 7);
            long limit = 80 * 1024;
            byte[] zip = ok("general/split-by-size-or-count", one("scan.pdf", scans).field("splitType", "0").field("splitValue", "80KB"));
            int total = 0;
            for (String name : Http.zipNames(zip)) {
                byte[] part = Http.zipEntry(zip, name);
                assertTrue(part.length <= limit, name + " is " + part.length + " bytes");
                total += Fixtures.pages(part);
            }
            assertEquals(4, total, "every page once");
            assertTrue(Http.zipNames(zip).size() >= 2, "several parts");
            for (String[] bad : new String[][] {{"0", "ten"}, {"1", "0"}, {"2", "x"}, {"7", "1"}}) {
                Http.expect(400, post("general/split-by-size-or-count", one("t.pdf", ten).field("splitType", bad[0]).field("splitValue", bad[1])));
            }
            Http.expect(400, post("general/split-by-size-or-count", one("t.pdf", ten).field("splitType", "1")));
        });

        t.check("split by chapters follows the bookmarks of the chosen depth", () -> {
            byte[] book = withChapters();
            byte[] top = ok("general/split-pdf-by-chapters", one("book.pdf", book).field("bookmarkLevel", "1"));
            assertEquals(List.of("01_Intro.pdf", "02_Chapter 1.pdf", "03_Chapter 2.pdf"), Http.zipNames(top), "names");
            assertEquals(List.of(1, 3, 2), partPages(top), "parts");
            assertEquals("2,3,4", Fixtures.pageOrder(Http.zipEntry(top, "02_Chapter 1.pdf")), "chapter pages");
            byte[] deeper = ok("general/split-pdf-by-chapters", one("book.pdf", book).field("bookmarkLevel", "2").field("includeMetadata", "true"));
            assertEquals(List.of(1, 1, 2, 2), partPages(deeper), "two levels");
            try (PDDocument d = Fixtures.load(Http.zipEntry(deeper, "01_Intro.pdf"))) {
                assertEquals("Original title", d.getDocumentInformation().getTitle(), "metadata kept");
            }
            try (PDDocument d = Fixtures.load(Http.zipEntry(top, "01_Intro.pdf"))) {
                assertEquals(null, d.getDocumentInformation().getTitle(), "metadata left out");
            }
            Http.expect(400, post("general/split-pdf-by-chapters", one("t.pdf", ten).field("bookmarkLevel", "1")));
        });

        t.check("poster print: tiles of the page on the chosen paper, in reading order", () -> {
            byte[] zip = ok("general/split-for-poster-print", one("p.pdf", Fixtures.pdf(1, "P")).field("pageSize", "A4")
                    .field("xFactor", "2").field("yFactor", "2").field("rightToLeft", "false"));
            byte[] tiles = Http.zipEntry(zip, "p_poster.pdf");
            assertEquals(List.of("595x842", "595x842", "595x842", "595x842"), sizes(tiles), "tiles");
            // the text sits in the top-left quarter of the page: only the first tile carries ink
            assertTrue(inked(render(tiles, 0), 0, 0, 1, 1), "tile 1 inked");
            for (int i = 1; i < 4; i++) assertTrue(!inked(render(tiles, i), 0, 0, 1, 1), "tile " + (i + 1) + " blank");
            byte[] rtl = Http.zipEntry(ok("general/split-for-poster-print", one("p.pdf", Fixtures.pdf(1, "P")).field("pageSize", "A4")
                    .field("xFactor", "2").field("yFactor", "1").field("rightToLeft", "true")), "p_poster.pdf");
            assertEquals(List.of("595x842", "595x842"), sizes(rtl), "tall tiles on upright paper");
            assertTrue(!inked(render(rtl, 0), 0, 0, 1, 1) && inked(render(rtl, 1), 0, 0, 1, 1), "right half first");
            Http.expect(400, post("general/split-for-poster-print", one("p.pdf", three).field("pageSize", "B9")));
        });

        t.check("scale pages onto a paper size or by a factor", () -> {
            assertEquals(List.of("420x595", "420x595", "420x595"), sizes(ok("general/scale-pages", one("d.pdf", three)
                    .field("scaleFactor", "1").field("pageSize", "A5").field("orientation", "PORTRAIT"))), "A5");
            assertEquals(List.of("1191x842"), sizes(ok("general/scale-pages", one("d.pdf", Fixtures.pdf(1, "X"))
                    .field("scaleFactor", "1").field("pageSize", "A3").field("orientation", "LANDSCAPE"))), "A3 landscape");
            byte[] half = ok("general/scale-pages", one("d.pdf", three).field("scaleFactor", "0.5").field("pageSize", "KEEP"));
            assertEquals(List.of("595x842", "595x842", "595x842"), sizes(half), "kept size");
            assertEquals("1,2,3", Fixtures.pageOrder(half), "content kept");
            // the text at the top left now sits nearer the middle: the top strip is empty
            assertTrue(!inked(render(half, 0), 0, 0, 1, 0.2), "content shrunk towards the centre");
            Http.expect(400, post("general/scale-pages", one("d.pdf", three).field("scaleFactor", "0")));
            Http.expect(400, post("general/scale-pages", one("d.pdf", three).field("pageSize", "HUGE")));
        });

        t.check("multi-page layout: sheets, arrangement, reading direction and margins", () -> {
            byte[] five = Fixtures.pdf(5, "M");
            byte[] four = ok("general/multi-page-layout", one("m.pdf", five).field("mode", "DEFAULT").field("pagesPerSheet", "4"));
            assertEquals(List.of("595x842", "595x842"), sizes(four), "two sheets");
            byte[] pair = ok("general/multi-page-layout", one("m.pdf", five).field("mode", "CUSTOM").field("rows", "1").field("cols", "2")
                    .field("orientation", "LANDSCAPE").field("addBorder", "true").field("borderWidth", "2"));
            assertEquals(List.of("842x595", "842x595", "842x595"), sizes(pair), "landscape pairs");
            assertEquals("M Page 1 M Page 2", sortedText(pair, 1), "left to right");
            byte[] rtl = ok("general/multi-page-layout", one("m.pdf", five).field("mode", "CUSTOM").field("rows", "1").field("cols", "2")
                    .field("orientation", "LANDSCAPE").field("readingDirection", "RTL"));
            assertEquals("M Page 2 M Page 1", sortedText(rtl, 1), "right to left");
            byte[] cols = ok("general/multi-page-layout", one("m.pdf", five).field("mode", "CUSTOM").field("rows", "2").field("cols", "2")
                    .field("arrangement", "BY_COLUMNS"));
            // by columns, page 2 goes under page 1 (read top to bottom, then left to right)
            assertEquals("M Page 1 M Page 3 M Page 2 M Page 4", sortedText(cols, 1), "by columns");
            Http.expect(400, post("general/multi-page-layout", one("m.pdf", five).field("leftMargin", "300").field("rightMargin", "300")));
            Http.expect(400, post("general/multi-page-layout", one("m.pdf", five).field("pagesPerSheet", "4").field("innerMargin", "200")));
            Http.expect(400, post("general/multi-page-layout", one("m.pdf", five).field("mode", "CUSTOM").field("rows", "0")));
        });

        t.check("booklet imposition: sheet order, spine side, passes and gutter", () -> {
            assertEquals("8,1 2,7 6,3 4,5", sides(LayoutTools.bookletSides(8, false)), "eight pages");
            assertEquals("0,1 2,0 0,3 4,5", sides(LayoutTools.bookletSides(5, false)), "five pages padded with blanks");
            assertEquals("1,8 7,2 3,6 5,4", sides(LayoutTools.bookletSides(8, true)), "spine on the right");
            byte[] eight = Fixtures.pdf(8, "B");
            byte[] both = ok("general/booklet-imposition", one("b.pdf", eight));
            assertEquals(List.of("1191x842", "1191x842", "1191x842", "1191x842"), sizes(both), "four sides");
            assertEquals("B Page 8 B Page 1", sortedText(both, 1), "first side");
            assertEquals("B Page 2 B Page 7", sortedText(both, 2), "its back");
            byte[] first = ok("general/booklet-imposition", one("b.pdf", eight).field("doubleSided", "false").field("duplexPass", "FIRST")
                    .field("addGutter", "true").field("gutterSize", "20").field("addBorder", "true"));
            assertEquals(List.of("1211x842", "1211x842"), sizes(first), "fronts only, gutter added");
            byte[] turned = ok("general/booklet-imposition", one("b.pdf", eight).field("flipOnShortEdge", "true"));
            try (PDDocument d = Fixtures.load(turned)) {
                assertEquals(0, d.getPage(0).getRotation(), "front upright");
                assertEquals(180, d.getPage(1).getRotation(), "back turned");
            }
            Http.expect(400, post("general/booklet-imposition", one("b.pdf", eight).field("pagesPerSheet", "4")));
        });

        t.check("one long page holds every page, top to bottom", () -> {
            byte[] out = ok("general/pdf-to-single-page", one("d.pdf", three));
            assertEquals(List.of("595x2526"), sizes(out), "size");
            assertEquals("D Page 1 D Page 2 D Page 3", sortedText(out, 1), "order");
        });

        t.check("overlay: plans of the three modes, foreground and background, refusals", () -> {
            Object[][] plans = {
                {"SequentialOverlay", new int[] {2, 1}, new int[] {0, 0}, "0:0 0:1 1:0 0:0 0:1"},
                {"InterleavedOverlay", new int[] {2, 1}, new int[] {0, 0}, "0:0 1:0 0:1 1:0 0:0"},
                {"FixedRepeatOverlay", new int[] {2, 1}, new int[] {3, 1}, "0:0 0:1 0:0 1:0 0:0"},
            };
            for (Object[] p : plans) {
                StringBuilder sb = new StringBuilder();
                for (int[] pick : CombineTools.overlayPlan((String) p[0], 5, (int[]) p[1], (int[]) p[2])) {
                    sb.append(sb.length() > 0 ? " " : "").append(pick[0]).append(':').append(pick[1]);
                }
                assertEquals(p[3], sb.toString(), (String) p[0]);
            }
            byte[] stamp = styled(new String[][] {{"20|OVERLAY MARK"}});
            for (String position : List.of("0", "1")) {
                byte[] out = ok("general/overlay-pdfs", one("d.pdf", three).file("overlayFiles", "o.pdf", stamp)
                        .field("overlayMode", "SequentialOverlay").field("overlayPosition", position));
                assertEquals(3, Fixtures.pages(out), "pages");
                for (int i = 1; i <= 3; i++) {
                    String text = sortedText(out, i);
                    assertContains(text, "OVERLAY MARK", "mark on page " + i);
                    assertContains(text, "D Page " + i, "own text on page " + i);
                }
            }
            Http.expect(400, post("general/overlay-pdfs", one("d.pdf", three).field("overlayMode", "SequentialOverlay")));
            Http.expect(400, post("general/overlay-pdfs", one("d.pdf", three).file("overlayFiles", "o.pdf", stamp)
                    .field("overlayMode", "FixedRepeatOverlay")));
            Http.expect(400, post("general/overlay-pdfs", one("d.pdf", three).file("overlayFiles", "o.pdf", stamp)
                    .field("overlayMode", "FixedRepeatOverlay").field("counts", "0")));
        });

        t.check("remove blanks keeps the pages with ink; the blank pages come along when asked", () -> {
            String[] text = new String[6];
            Arrays.fill(text, "12|The quick brown fox jumps over the lazy dog, again and again");
            byte[] mixed = styled(new String[][] {text, null, text, {"10|."}});
            byte[] zip = ok("misc/remove-blanks", one("m.pdf", mixed).field("threshold", "10").field("whitePercent", "99.9"));
            assertEquals(List.of("m.pdf"), Http.zipNames(zip), "one file");
            assertEquals(2, Fixtures.pages(Http.zipEntry(zip, "m.pdf")), "speck counts as blank at 99.9%");
            byte[] strict = ok("misc/remove-blanks", one("m.pdf", mixed).field("whitePercent", "100").field("includeBlankPages", "true"));
            assertEquals(List.of("m.pdf", "m_blank_pages.pdf"), Http.zipNames(strict), "blank pages file");
            assertEquals(List.of(3, 1), partPages(strict), "only the empty page is blank at 100%");
            Http.expect(400, post("misc/remove-blanks", one("m.pdf", mixed).field("threshold", "300")));
            Http.expect(400, post("misc/remove-blanks", one("m.pdf", mixed).field("whitePercent", "0")));
            Http.expect(400, post("misc/remove-blanks", one("e.pdf", styled(new String[][] {null, null}))));
        });

        t.check("auto split cuts at sheets carrying only a QR code; duplex drops their backs too", () -> {
            if (Programs.find("zbarimg") == null || Programs.find("qrencode") == null) {
                System.out.println("SKIP zbarimg or qrencode missing");
                return;
            }
            byte[] code = qrPng("next document");
            // A, divider, B, a page of text that also carries a code, divider, C.
            byte[] batch = dividedBatch(code, "A", null, "B", "B2+code", null, "C");
            byte[] zip = ok("misc/auto-split-pdf", one("batch.pdf", batch));
            assertEquals(List.of("batch_1.pdf", "batch_2.pdf", "batch_3.pdf"), Http.zipNames(zip), "three documents");
            assertEquals(List.of(1, 2, 1), partPages(zip), "pages per document");
            assertContains(Fixtures.text(Http.zipEntry(zip, "batch_2.pdf")), "B2", "the page with text and a code stays");
            assertContains(Fixtures.text(Http.zipEntry(zip, "batch_3.pdf")), "C", "last document");
            // Duplex: each sheet has a back; the divider's back is dropped with it.
            byte[] duplex = dividedBatch(code, "A", "A back", null, "", "B", "B back");
            byte[] both = ok("misc/auto-split-pdf", one("d.pdf", duplex).field("duplexMode", "true"));
            assertEquals(List.of(2, 2), partPages(both), "duplex documents");
            assertEquals(List.of(2, 3), partPages(ok("misc/auto-split-pdf", one("d.pdf", duplex))), "the same without duplex");
            // No divider: the document comes back whole; nothing but dividers is refused.
            assertEquals(List.of(2), partPages(ok("misc/auto-split-pdf", one("p.pdf", dividedBatch(code, "A", "B")))), "no divider");
            Http.expect(400, post("misc/auto-split-pdf", one("x.pdf", dividedBatch(code, (String) null))));
        });

        t.check("image scans: each photo on a scanned sheet cut out and straightened, from a picture or a PDF", () -> {
            BufferedImage sheet = photoSheet();
            java.io.ByteArrayOutputStream png = new java.io.ByteArrayOutputStream();
            ImageIO.write(sheet, "png", png);
            byte[] zip = ok("misc/extract-image-scans", Http.form().file("fileInput", "scan.png", png.toByteArray()));
            assertEquals(List.of("scan_1.png", "scan_2.png"), Http.zipNames(zip), "two photos in reading order");
            BufferedImage upright = ImageIO.read(new ByteArrayInputStream(Http.zipEntry(zip, "scan_1.png")));
            assertNear(298, upright.getWidth(), 3, "first photo width less the border");
            assertNear(198, upright.getHeight(), 3, "first photo height less the border");
            BufferedImage turned = ImageIO.read(new ByteArrayInputStream(Http.zipEntry(zip, "scan_2.png")));
            assertNear(258, turned.getWidth(), 4, "tilted photo width");
            assertNear(178, turned.getHeight(), 4, "tilted photo height");
            for (int[] corner : new int[][] {{3, 3}, {turned.getWidth() - 4, 3}, {3, turned.getHeight() - 4}, {turned.getWidth() - 4, turned.getHeight() - 4}}) {
                int c = turned.getRGB(corner[0], corner[1]) & 0xffffff;
                assertTrue(((c >> 16) & 255) < 120, "straightened: corner " + corner[0] + "," + corner[1] + " is photo, not background");
            }
            // Tilts beyond the threshold are cut out as they lie: the upright box around them.
            byte[] asIs = ok("misc/extract-image-scans", Http.form().file("fileInput", "scan.png", png.toByteArray()).field("angleThreshold", "2"));
            BufferedImage box = ImageIO.read(new ByteArrayInputStream(Http.zipEntry(asIs, "scan_2.png")));
            assertTrue(box.getWidth() > 270 && box.getHeight() > 200, "upright box around the tilted photo: " + box.getWidth() + "x" + box.getHeight());
            // The same sheet as a PDF page.
            byte[] pdf;
            try (PDDocument doc = new PDDocument()) {
                PDPage page = new PDPage(new PDRectangle(sheet.getWidth() * 72f / ImageScanTool.PDF_DPI, sheet.getHeight() * 72f / ImageScanTool.PDF_DPI));
                doc.addPage(page);
                var image = org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory.createFromImage(doc, sheet);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.drawImage(image, 0, 0, page.getMediaBox().getWidth(), page.getMediaBox().getHeight());
                }
                java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
                doc.save(out);
                pdf = out.toByteArray();
            }
            assertEquals(List.of("sheet_1.png", "sheet_2.png"), Http.zipNames(ok("misc/extract-image-scans", one("sheet.pdf", pdf))), "from a PDF");
            // A sheet with nothing on it, bad settings, a file that is no picture.
            java.io.ByteArrayOutputStream blank = new java.io.ByteArrayOutputStream();
            BufferedImage white = new BufferedImage(200, 200, BufferedImage.TYPE_INT_RGB);
            java.awt.Graphics2D g = white.createGraphics();
            g.setColor(Color.WHITE);
            g.fillRect(0, 0, 200, 200);
            g.dispose();
            ImageIO.write(white, "png", blank);
            Http.expect(422, post("misc/extract-image-scans", Http.form().file("fileInput", "blank.png", blank.toByteArray())));
            Http.expect(400, post("misc/extract-image-scans", Http.form().file("fileInput", "scan.png", png.toByteArray()).field("tolerance", "300")));
            Http.expect(400, post("misc/extract-image-scans", Http.form().file("fileInput", "notes.txt", "hello".getBytes())));
        });

        t.check("extract images writes each image once in the chosen format; remove images leaves the text", () -> {
            byte[] scans = Fixtures.scanned(2, 40, 30, 3);
            for (String format : List.of("png", "jpg", "gif")) {
                byte[] zip = ok("misc/extract-images", one("scan.pdf", scans).field("format", format));
                assertEquals(List.of("scan_page1_1." + format, "scan_page2_1." + format), Http.zipNames(zip), format);
                BufferedImage img = ImageIO.read(new ByteArrayInputStream(Http.zipEntry(zip, "scan_page1_1." + format)));
                assertEquals("40x30", img.getWidth() + "x" + img.getHeight(), "image size " + format);
            }
            Http.expect(400, post("misc/extract-images", one("d.pdf", three)));
            Http.expect(400, post("misc/extract-images", one("scan.pdf", scans).field("format", "bmp")));
            byte[] mixed = withImageAndText();
            byte[] out = ok("general/remove-image-pdf", one("m.pdf", mixed));
            try (PDDocument d = Fixtures.load(out)) {
                var xobjects = d.getPage(0).getResources().getCOSObject().getCOSDictionary(COSName.XOBJECT);
                assertTrue(xobjects == null || xobjects.size() == 0, "no images left");
            }
            assertContains(Fixtures.text(out), "Caption", "text kept");
            assertTrue(!inked(render(out, 0), 0.05, 0.36, 0.5, 0.57), "image area now white");
        });

        t.check("repair rewrites a damaged file and refuses what is not a PDF", () -> {
            HttpResponse<byte[]> r = Http.expect(200, post("misc/repair", one("broken.pdf", Corpus.brokenStream())));
            assertTrue(Fixtures.pages(r.body()) >= 1, "pages readable");
            assertTrue(r.headers().firstValue(Repair.HEADER).isPresent(), "repair announced");
            Http.expect(200, post("misc/repair", one("d.pdf", three)));
            Http.expect(422, post("misc/repair", one("bad.pdf", "not a pdf at all".getBytes())));
        });

        t.check("auto-rename names the file after its heading", () -> {
            byte[] report = styled(new String[][] {{"12|Company Ltd", "28|Quarterly Report: Q3/2026", "12|Body text here"}});
            HttpResponse<byte[]> r = Http.expect(200, post("misc/auto-rename", one("scan001.pdf", report)));
            assertContains(r.headers().firstValue("Content-Disposition").orElse(""), "Quarterly%20Report%20Q3%202026.pdf", "heading");
            byte[] flat = styled(new String[][] {{"12|First words", "12|More words"}});
            assertContains(Http.expect(200, post("misc/auto-rename", one("scan002.pdf", flat))).headers()
                    .firstValue("Content-Disposition").orElse(""), "scan002.pdf", "no heading keeps the name");
            assertContains(Http.expect(200, post("misc/auto-rename", one("scan002.pdf", flat).field("useFirstTextAsFallback", "true")))
                    .headers().firstValue("Content-Disposition").orElse(""), "First%20words.pdf", "first text");
        });

        t.check("create portfolio embeds every file behind a cover", () -> {
            byte[] out = ok("misc/create-portfolio", Http.form().file("files", "a.pdf", three).file("files", "notes.png",
                    Fixtures.png(10, 10, Color.BLUE)).field("coverTitle", "Project files"));
            try (PDDocument d = Fixtures.load(out)) {
                var names = d.getDocumentCatalog().getNames().getEmbeddedFiles().getNames();
                assertEquals(List.of("a.pdf", "notes.png"), new ArrayList<>(names.keySet()), "embedded");
                assertTrue(d.getDocumentCatalog().getCOSObject().containsKey(COSName.getPDFName("Collection")), "collection");
            }
            assertContains(Fixtures.text(out), "Project files", "cover title");
            Http.expect(400, post("misc/create-portfolio", Http.form().field("coverTitle", "x")));
        });
    }

    private static byte[] firstPage(byte[] pdf) throws Exception {
        try (PDDocument d = Fixtures.load(pdf); PDDocument one = new PDDocument()) {
            one.importPage(d.getPage(0));
            return Fixtures.bytes(one);
        }
    }

    private static String sides(List<int[]> sides) {
        StringBuilder sb = new StringBuilder();
        for (int[] s : sides) sb.append(sb.length() > 0 ? " " : "").append(s[0]).append(',').append(s[1]);
        return sb.toString();
    }

    /** One page: a dark image in the middle left and a caption below it. */
    private static byte[] withImageAndText() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            BufferedImage img = new BufferedImage(50, 50, BufferedImage.TYPE_INT_RGB);
            var g = img.createGraphics();
            g.setColor(Color.BLACK);
            g.fillRect(0, 0, 50, 50);
            g.dispose();
            var x = org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory.createFromImage(doc, img);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(x, 72, 350, 200, 200);
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 12);
                cs.newLineAtOffset(72, 300);
                cs.showText("Caption");
                cs.endText();
            }
            return Fixtures.bytes(doc);
        }
    }
}

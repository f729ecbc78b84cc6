package rivor.pdf.tools.convert;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.documentinterchange.logicalstructure.PDStructureElement;
import org.apache.pdfbox.pdmodel.documentinterchange.logicalstructure.PDStructureNode;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDInlineImage;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionURI;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.TestMain;

/**
 * Tagging for accessibility (pdf-to-ua, the accessible PDF/A levels) and the report of pictures that need a
 * description, checked with poppler's structure reader, pdffonts and qpdf.
 */
public final class AccessibilityTests {
    private AccessibilityTests() {}

    public static void run(TestMain t, Http h, Path scratch) throws Exception {
        byte[] report = report();

        t.check("accessibility report: every picture with its key, page and kind", () -> {
            String json = Http.text(Http.expect(200, h.post("/api/v1/security/accessibility-report",
                    Http.form().file("fileInput", "report.pdf", report).field("profile", "ua1"))));
            assertContains(json, "\"figuresNeedingDescription\":[{\"key\":\"p1-img1\",\"page\":1,\"kind\":\"image\"},"
                    + "{\"key\":\"p2-img1\",\"page\":2,\"kind\":\"inline image\"}]", "figures");
            assertContains(json, "\"tagged\":false", "untagged input");
            assertContains(json, "Helvetica", "the standard font is not embedded");
            Http.expect(400, h.post("/api/v1/security/accessibility-report",
                    Http.form().file("fileInput", "report.pdf", report).field("profile", "ua3")));
        });

        t.check("pdf-to-ua: structure in reading order holds every page's text; headings, figures, language, title, fonts", () -> {
            Object[][] profiles = {{"ua1", "1"}, {"ua2", "2"}};
            for (Object[] p : profiles) {
                HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/convert/pdf/ua", Http.form().file("fileInput", "report.pdf", report)
                        .field("profile", (String) p[0]).field("language", "de-DE").field("overrideLanguage", "false")
                        .field("title", " Annual report 2026 ").field("embedFonts", "true")
                        .field("altText", "p1-img1= A red square \nnot a pair\n=orphan\np2-img1=")));
                byte[] out = r.body();
                String what = " (" + p[0] + ")";
                assertSound(out, scratch);
                assertEquals("{\"figuresWithoutDescription\":[\"p2-img1\"],\"fontsNotEmbedded\":[]}",
                        r.headers().firstValue("X-Vantorel-Accessibility").orElse(""), "what is missing" + what);
                String fonts = ConversionTests.run(scratch, out, "pdffonts", "IN");
                for (String row : fonts.split("\n")) {
                    String[] cols = row.trim().split("\\s+");
                    // name, type, encoding, then emb sub uni and the object number
                    if (cols.length >= 7 && !row.startsWith("name") && !row.startsWith("-")) {
                        assertEquals("yes", cols[cols.length - 5], "embedded" + what + ": " + row);
                    }
                }
                for (int page = 1; page <= 2; page++) {
                    assertEquals(Set.of(), outsideStructure(out, scratch, page), "page " + page + " text outside the structure" + what);
                }
                String struct = ConversionTests.run(scratch, out, "pdfinfo", "-struct", "IN");
                assertContains(struct, "Document", "root element" + what);
                assertTrue(struct.indexOf("H1") >= 0 && struct.indexOf("H1") < struct.indexOf("P"), "heading first" + what + ": " + struct);
                assertContains(struct, "Figure", "figure" + what);
                assertContains(struct, "Link", "link element" + what);
                String info = ConversionTests.run(scratch, out, "pdfinfo", "IN");
                assertContains(info, "Tagged:          yes", "marked" + what);
                assertContains(info, "Title:           Annual report 2026", "title" + what);
                String raw = new String(out, StandardCharsets.ISO_8859_1);
                assertContains(raw, "<pdfuaid:part>" + p[1] + "</pdfuaid:part>", "part in the metadata" + what);
                try (PDDocument d = Fixtures.load(out)) {
                    assertEquals("de-DE", d.getDocumentCatalog().getLanguage(), "language" + what);
                    assertTrue(d.getDocumentCatalog().getViewerPreferences().displayDocTitle(), "title shown" + what);
                    assertEquals(p[0].equals("ua2") ? 2.0f : d.getVersion(), d.getVersion(), "version" + what);
                    List<String> alts = new ArrayList<>();
                    List<String> types = new ArrayList<>();
                    elements(d.getDocumentCatalog().getStructureTreeRoot(), types, alts);
                    assertEquals(List.of("A red square"), alts.subList(0, 1), "the given description" + what);
                    assertTrue(types.contains("Figure") && types.contains("P") && types.contains("H1"), "types " + types);
                    assertEquals("https://example.org/report", d.getPage(0).getAnnotations().get(0).getContents(), "the link described by its target");
                }
                if (p[0].equals("ua2")) assertTrue(raw.startsWith("%PDF-2.0"), "PDF 2.0 header");
            }
            // the document's own language stays unless replacing it was asked for
            byte[] french = withLanguage(report, "fr-FR");
            for (String[] c : new String[][] {{"false", "fr-FR"}, {"true", "en-GB"}}) {
                try (PDDocument d = Fixtures.load(Http.expect(200, h.post("/api/v1/convert/pdf/ua", Http.form().file("fileInput", "fr.pdf", french)
                        .field("language", "en-GB").field("overrideLanguage", c[0]))).body())) {
                    assertEquals(c[1], d.getDocumentCatalog().getLanguage(), "override " + c[0]);
                }
            }
            String[][] refused = {{"profile", "ua9"}, {"language", "en GB"}, {"language", "de\"><x"}};
            for (String[] c : refused) {
                Http.expect(400, h.post("/api/v1/convert/pdf/ua", Http.form().file("fileInput", "report.pdf", report).field(c[0], c[1])));
            }
        });

        t.check("accessible PDF/A-1a, 2a, 3a: archived, tagged, conformance A", () -> {
            for (String level : List.of("1", "2", "3")) {
                byte[] out = Http.expect(200, h.post("/api/v1/convert/pdf/pdfa", Http.form().file("fileInput", "report.pdf", report)
                        .field("outputFormat", "pdfa-" + level + "a"))).body();
                assertSound(out, scratch);
                String raw = new String(out, StandardCharsets.ISO_8859_1);
                assertTrue(raw.matches("(?s).*pdfaid:part(>|=['\"])" + level + ".*"), "part " + level);
                assertTrue(raw.matches("(?s).*pdfaid:conformance(>|=['\"])A.*"), "conformance A, level " + level);
                assertContains(raw, "GTS_PDFA1", "output intent kept");
                assertContains(ConversionTests.run(scratch, out, "pdfinfo", "IN"), "Tagged:          yes", "marked " + level);
                Set<String> tagged = words(structText(out, scratch, 1));
                assertTrue(tagged.containsAll(Set.of("Annual", "report", "sales", "grew")), "tagged text " + level + ": " + tagged);
            }
        });
    }

    /** qpdf finds no fault and poppler reads every page without a syntax error. */
    static void assertSound(byte[] pdf, Path scratch) throws Exception {
        Path f = Files.createTempFile(scratch, "ua", ".pdf");
        Files.write(f, pdf);
        Process q = new ProcessBuilder("qpdf", "--check", f.toString()).redirectErrorStream(true).start();
        String check = new String(q.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, q.waitFor(), "qpdf --check: " + check);
        Process p = new ProcessBuilder("pdftotext", f.toString(), "/dev/null").redirectErrorStream(true).start();
        String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        p.waitFor();
        assertTrue(!log.contains("Syntax Error"), "poppler: " + log);
        Files.delete(f);
    }

    /** The text poppler finds through the structure tree for one page's elements. */
    static String structText(byte[] pdf, Path scratch, int page) throws Exception {
        return ConversionTests.run(scratch, pdf, "pdfinfo", "-struct-text", "-f", "" + page, "-l", "" + page, "IN");
    }

    static Set<String> words(String text) {
        Set<String> out = new TreeSet<>();
        for (String w : text.split("[^\\p{L}\\p{N}]+")) if (!w.isEmpty()) out.add(w);
        return out;
    }

    /**
     * The words poppler reads on a page that it does not find in the text of the page's structure elements
     * (compared without blanks: poppler joins the lines of one element without one).
     */
    static Set<String> outsideStructure(byte[] pdf, Path scratch, int page) throws Exception {
        String tagged = structText(pdf, scratch, page).replaceAll("[^\\p{L}\\p{N}]+", "");
        Set<String> out = new TreeSet<>();
        for (String w : words(ConversionTests.run(scratch, pdf, "pdftotext", "-f", "" + page, "-l", "" + page, "IN", "-"))) {
            if (!tagged.contains(w)) out.add(w);
        }
        return out;
    }

    private static void elements(PDStructureNode node, List<String> types, List<String> alts) {
        for (Object k : node.getKids()) {
            if (k instanceof PDStructureElement) {
                PDStructureElement e = (PDStructureElement) k;
                types.add(e.getStructureType());
                if ("Figure".equals(e.getStructureType()) && e.getAlternateDescription() != null) alts.add(e.getAlternateDescription());
                elements(e, types, alts);
            }
        }
    }

    private static byte[] withLanguage(byte[] pdf, String lang) throws Exception {
        try (PDDocument d = Fixtures.load(pdf)) {
            d.getDocumentCatalog().setLanguage(lang);
            return Fixtures.bytes(d);
        }
    }

    /**
     * Two pages in a standard (not embedded) font: a 24 pt heading, paragraphs of 11 pt lines (one text
     * object each on page 1, one text object for all on page 2), a rule, a picture, a link; page 2 an inline picture.
     */
    static byte[] report() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            BufferedImage img = new BufferedImage(20, 20, BufferedImage.TYPE_INT_RGB);
            java.awt.Graphics2D g = img.createGraphics();
            g.setColor(Color.RED);
            g.fillRect(0, 0, 20, 20);
            g.dispose();
            PDPage one = new PDPage(PDRectangle.A4);
            doc.addPage(one);
            try (PDPageContentStream cs = new PDPageContentStream(doc, one)) {
                ConversionTests.text(cs, 24, 72, 760, "Annual report");
                cs.moveTo(72, 745);
                cs.lineTo(520, 745);
                cs.stroke();
                ConversionTests.text(cs, 11, 72, 720, "Our sales grew in every region this year.");
                ConversionTests.text(cs, 11, 72, 706, "The figure below shows the totals by quarter.");
                cs.drawImage(LosslessFactory.createFromImage(doc, img), 72, 560, 120, 120);
                ConversionTests.text(cs, 11, 72, 520, "Read more on the website.");
            }
            PDAnnotationLink link = new PDAnnotationLink();
            link.setRectangle(new PDRectangle(72, 515, 150, 15));
            PDActionURI uri = new PDActionURI();
            uri.setURI("https://example.org/report");
            link.setAction(uri);
            one.getAnnotations().add(link);
            PDPage two = new PDPage(PDRectangle.A4);
            doc.addPage(two);
            try (PDPageContentStream cs = new PDPageContentStream(doc, two)) {
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 11);
                cs.setLeading(14);
                cs.newLineAtOffset(72, 760);
                for (String s : List.of("Costs fell by a tenth.", "Staff numbers stayed level.", "Outlook remains steady.")) {
                    cs.showText(s);
                    cs.newLine();
                }
                cs.endText();
                byte[] gray = new byte[16];
                Arrays.fill(gray, (byte) 0x55);
                cs.drawImage(new PDInlineImage(inlineParams(), gray, two.getResources()), 72, 600, 40, 40);
            }
            return Fixtures.bytes(doc);
        }
    }

    private static org.apache.pdfbox.cos.COSDictionary inlineParams() {
        org.apache.pdfbox.cos.COSDictionary d = new org.apache.pdfbox.cos.COSDictionary();
        d.setInt(org.apache.pdfbox.cos.COSName.W, 16);
        d.setInt(org.apache.pdfbox.cos.COSName.H, 8);
        d.setInt(org.apache.pdfbox.cos.COSName.BPC, 1);
        d.setItem(org.apache.pdfbox.cos.COSName.CS, org.apache.pdfbox.cos.COSName.DEVICEGRAY);
        return d;
    }
}

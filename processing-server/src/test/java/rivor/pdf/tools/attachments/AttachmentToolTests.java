package rivor.pdf.tools.attachments;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** The attachment endpoints and the auto-rotate report. */
public final class AttachmentToolTests {
    private static final ObjectMapper JSON = new ObjectMapper();

    private AttachmentToolTests() {}

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] two = Fixtures.pdf(2, "A");
        byte[] notes = "first line\nsecond line\n".getBytes(StandardCharsets.UTF_8);
        byte[] blob = new byte[70_000];
        for (int i = 0; i < blob.length; i++) blob[i] = (byte) (i * 31 + 7);

        t.check("attachments are added, listed, extracted byte for byte, renamed and deleted", () -> {
            byte[] with = Http.expect(200, h.post("/api/v1/misc/add-attachments", Http.form().file("fileInput", "doc.pdf", two)
                    .file("attachments", "notes.txt", notes).file("attachments", "data.bin", blob))).body();
            qpdfCheck(with);
            assertEquals("[data.bin:70000, notes.txt:23]", listing(h, with), "after adding");
            byte[] one = Http.expect(200, h.post("/api/v1/misc/extract-single-attachment", Http.form()
                    .file("fileInput", "doc.pdf", with).field("attachmentName", "data.bin"))).body();
            assertTrue(Arrays.equals(blob, one), "extracted bytes equal the added ones");
            HttpResponse<byte[]> all = Http.expect(200, h.post("/api/v1/misc/extract-attachments", Http.form().file("fileInput", "doc.pdf", with)));
            assertContains(all.headers().firstValue("Content-Disposition").orElse(""), "doc_attachments.zip", "archive name");
            assertTrue(Arrays.equals(notes, Http.zipEntry(all.body(), "notes.txt")), "archived notes");

            byte[] renamed = Http.expect(200, h.post("/api/v1/misc/rename-attachment", Http.form().file("fileInput", "doc.pdf", with)
                    .field("attachmentName", "notes.txt").field("newName", "  minutes.txt "))).body();
            assertEquals("[data.bin:70000, minutes.txt:23]", listing(h, renamed), "after renaming");
            byte[] deleted = Http.expect(200, h.post("/api/v1/misc/delete-attachment", Http.form().file("fileInput", "doc.pdf", renamed)
                    .field("attachmentName", "data.bin"))).body();
            qpdfCheck(deleted);
            assertEquals("[minutes.txt:23]", listing(h, deleted), "after deleting");
        });

        t.check("a batch renames, deletes and adds in one request; names differing only in case are refused", () -> {
            byte[] with = Http.expect(200, h.post("/api/v1/misc/add-attachments", Http.form().file("fileInput", "doc.pdf", two)
                    .file("attachments", "a.txt", notes).file("attachments", "b.txt", notes))).body();
            byte[] out = Http.expect(200, h.post("/api/v1/misc/batch-process-attachments", Http.form().file("fileInput", "doc.pdf", with)
                    .field("opsJson", "{\"renames\":[{\"oldName\":\"a.txt\",\"newName\":\"c.txt\"}],\"deletions\":[\"b.txt\"]}")
                    .file("attachments", "d.bin", blob))).body();
            qpdfCheck(out);
            assertEquals("[c.txt:23, d.bin:70000]", listing(h, out), "after the batch");
            Object[][] refused = {
                {Http.form().file("fileInput", "doc.pdf", with).file("attachments", "A.TXT", notes), "add-attachments", "already exists"},
                {Http.form().file("fileInput", "doc.pdf", with).field("attachmentName", "a.txt").field("newName", "B.txt"), "rename-attachment", "already exists"},
                {Http.form().file("fileInput", "doc.pdf", with).field("attachmentName", "zzz.txt"), "delete-attachment", "no attachment named 'zzz.txt'"},
                {Http.form().file("fileInput", "doc.pdf", with).field("opsJson", "{\"renames\":5}"), "batch-process-attachments", "renames must be a list"},
                {Http.form().file("fileInput", "doc.pdf", with).field("opsJson", "{}"), "batch-process-attachments", "Nothing to change"},
                {Http.form().file("fileInput", "doc.pdf", two), "extract-attachments", "no attachments"},
            };
            for (Object[] c : refused) {
                HttpResponse<byte[]> r = Http.expect(400, h.post("/api/v1/misc/" + c[1], (Http.Multi) c[0]));
                assertContains(Http.text(r), (String) c[2], (String) c[1]);
            }
        });

        t.check("PDF/A-3b: the attachments come back as associated files of a part 3 level B document, by add and by batch", () -> {
            byte[] with = Http.expect(200, h.post("/api/v1/misc/add-attachments", Http.form().file("fileInput", "doc.pdf", two)
                    .file("attachments", "a.txt", notes))).body();
            Object[][] cases = {
                {"add-attachments", Http.form().file("fileInput", "doc.pdf", with).file("attachments", "data.bin", blob)
                        .field("convertToPdfA3b", "true"), "[a.txt:23, data.bin:70000]"},
                {"batch-process-attachments", Http.form().file("fileInput", "doc.pdf", with).field("convertToPdfA3b", "true")
                        .field("opsJson", "{\"renames\":[{\"oldName\":\"a.txt\",\"newName\":\"minutes.txt\"}],\"deletions\":[]}"),
                        "[minutes.txt:23]"},
            };
            for (Object[] c : cases) {
                String label = (String) c[0];
                byte[] out = Http.expect(200, h.post("/api/v1/misc/" + label, (Http.Multi) c[1])).body();
                qpdfCheck(out);
                assertEquals(c[2], listing(h, out), "attachments, " + label);
                String detached = program(out, "pdfdetach", "-list");
                for (String name : ((String) c[2]).replaceAll("[\\[\\]]", "").split(", ")) {
                    assertContains(detached, name.substring(0, name.indexOf(':')), "pdfdetach lists it, " + label);
                }
                String xmp = program(out, "pdfinfo", "-meta");
                assertTrue(xmp.matches("(?s).*pdfaid:part(>|=[\"'])3.*"), "XMP part 3, " + label + ": " + xmp);
                assertTrue(xmp.matches("(?s).*pdfaid:conformance(>|=[\"'])B.*"), "XMP conformance B, " + label);
                try (PDDocument d = Fixtures.load(out)) {
                    org.apache.pdfbox.cos.COSArray af = (org.apache.pdfbox.cos.COSArray) d.getDocumentCatalog().getCOSObject()
                            .getDictionaryObject(org.apache.pdfbox.cos.COSName.getPDFName("AF"));
                    assertEquals(((String) c[2]).split(", ").length, af.size(), "associated files, " + label);
                    for (int i = 0; i < af.size(); i++) {
                        org.apache.pdfbox.cos.COSDictionary spec = (org.apache.pdfbox.cos.COSDictionary) af.getObject(i);
                        assertEquals("Unspecified", spec.getNameAsString("AFRelationship"), "relationship, " + label);
                        org.apache.pdfbox.cos.COSDictionary ef = (org.apache.pdfbox.cos.COSDictionary) ((org.apache.pdfbox.cos.COSDictionary)
                                spec.getDictionaryObject("EF")).getDictionaryObject("F");
                        assertTrue(ef.getNameAsString("Subtype") != null, "file type, " + label);
                        assertTrue(((org.apache.pdfbox.cos.COSDictionary) ef.getDictionaryObject("Params")).containsKey("ModDate"),
                                "modification date, " + label);
                    }
                    assertEquals(1, d.getDocumentCatalog().getOutputIntents().size(), "output intent, " + label);
                }
                assertContains(program(out, "pdftotext", "-l", "1"), "A Page 1", "text kept, " + label);
            }
        });

        t.check("an attachment named with a path is archived inside the archive's folder", () -> {
            assertEquals("etc/passwd", AttachmentTools.entryName("../../etc/passwd"), "dots dropped");
            assertEquals("a/b.txt", AttachmentTools.entryName("\\a\\b.txt"), "back-slashes");
            assertEquals("attachment", AttachmentTools.entryName(".."), "nothing left");
        });

        t.check("auto-rotate reports the turn of sideways text, keeps upright pages and infers a blank one", () -> {
            byte[] pdf = textPages(new int[][] {{90, 0}, {0, 0}, {-1, 0}, {90, 90}});
            JsonNode report = report(h, pdf, "text", true);
            assertEquals(4, report.get("totalPages").asInt(), "pages");
            List<String> got = new ArrayList<>();
            for (JsonNode p : report.get("pages")) {
                got.add(p.get("pageNumber").asInt() + ":" + p.get("correction").asInt() + ":" + p.get("apply").asBoolean() + ":"
                        + p.get("method").asText() + ":" + p.path("note").asText(""));
            }
            // The blank page cannot be inferred: the judged pages need different turns.
            assertEquals("[1:90:true:text:, 2:0:true:text:, 3:0:false:none:tooFewGlyphs, 4:0:true:text:]", got.toString(), "report");
            assertEquals(1, report.get("pagesToRotate").asInt(), "to rotate");

            JsonNode inferred = report(h, textPages(new int[][] {{90, 0}, {-1, 0}}), "text", true);
            assertEquals("inferred", inferred.get("pages").get(1).get("method").asText(), "blank page matched");
            assertEquals(90, inferred.get("pages").get(1).get("correction").asInt(), "blank page turn");
            JsonNode alone = report(h, textPages(new int[][] {{90, 0}, {-1, 0}}), "text", false);
            assertEquals(false, alone.get("pages").get(1).get("apply").asBoolean(), "no inference when off");

            byte[] turned = Http.expect(200, h.post("/api/v1/misc/auto-rotate-pdf", Http.form().file("fileInput", "t.pdf", pdf)
                    .field("detectionMode", "text"))).body();
            try (PDDocument d = Fixtures.load(turned)) {
                assertEquals(List.of(90, 0, 0, 90), List.of(d.getPage(0).getRotation(), d.getPage(1).getRotation(),
                        d.getPage(2).getRotation(), d.getPage(3).getRotation()), "rotations");
            }
            Http.expect(400, h.post("/api/v1/misc/auto-rotate-pdf", Http.form().file("fileInput", "t.pdf", pdf).field("confidenceThreshold", "-1")));
            Http.expect(400, h.post("/api/v1/misc/auto-rotate-pdf", Http.form().file("fileInput", "t.pdf", pdf).field("detectionMode", "x")));
        });

        t.check("auto-rotate reads a sideways scan with OCR, or says OCR is missing", () -> {
            JsonNode page = report(h, sidewaysScan(), "auto", true).get("pages").get(0);
            if (Files.isExecutable(Path.of("/usr/bin/tesseract"))) {
                assertEquals("osd", page.get("method").asText(), "method");
                assertEquals(270, page.get("correction").asInt(), "turn back the clockwise scan");
                assertEquals(true, page.get("apply").asBoolean(), "applied");
            } else {
                assertEquals("tesseractUnavailable", page.get("note").asText(), "note");
            }
        });
    }

    private static JsonNode report(Http h, byte[] pdf, String mode, boolean infer) throws Exception {
        return JSON.readTree(Http.expect(200, h.post("/api/v1/misc/auto-rotate-pdf", Http.form().file("fileInput", "t.pdf", pdf)
                .field("detectionMode", mode).field("confidenceThreshold", "14").field("inferUndetected", String.valueOf(infer))
                .field("dryRun", "true"))).body());
    }

    private static String listing(Http h, byte[] pdf) throws Exception {
        List<String> out = new ArrayList<>();
        for (JsonNode n : JSON.readTree(Http.expect(200, h.post("/api/v1/misc/list-attachments", Http.form().file("fileInput", "x.pdf", pdf))).body())) {
            out.add(n.get("filename").asText() + ":" + n.get("size").asLong());
        }
        out.sort(null);
        return out.toString();
    }

    /** What a program prints about the document (given last, or before "-" for pdftotext). */
    private static String program(byte[] pdf, String... command) throws Exception {
        Path f = Files.createTempFile("attach", ".pdf");
        try {
            Files.write(f, pdf);
            List<String> cmd = new ArrayList<>(Arrays.asList(command));
            cmd.add(f.toString());
            if (command[0].equals("pdftotext")) cmd.add("-");
            Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, p.waitFor(), String.join(" ", command) + ": " + out);
            return out;
        } finally {
            Files.deleteIfExists(f);
        }
    }

    private static void qpdfCheck(byte[] pdf) throws Exception {
        if (!Files.isExecutable(Path.of("/usr/bin/qpdf"))) return;
        Path f = Files.createTempFile("attach", ".pdf");
        try {
            Files.write(f, pdf);
            Process p = new ProcessBuilder("qpdf", "--check", f.toString()).redirectErrorStream(true).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, p.waitFor(), "qpdf --check: " + out);
        } finally {
            Files.deleteIfExists(f);
        }
    }

    /** Pages of text lines at an angle (degrees counter-clockwise; -1 = blank page) with a page rotation. */
    static byte[] textPages(int[][] pages) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            for (int[] spec : pages) {
                PDPage page = new PDPage(PDRectangle.A4);
                page.setRotation(spec[1]);
                doc.addPage(page);
                if (spec[0] < 0) continue;
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    for (int line = 0; line < 4; line++) {
                        cs.beginText();
                        cs.setFont(PDType1Font.HELVETICA, 14);
                        cs.setTextMatrix(Matrix.getRotateInstance(Math.toRadians(spec[0]), 200 + line * 30, 200 + line * 30));
                        cs.showText("Minutes of the meeting, line " + line);
                        cs.endText();
                    }
                }
            }
            return Fixtures.bytes(doc);
        }
    }

    /** A scanned page of printed text, fed into the scanner turned a quarter clockwise. */
    static byte[] sidewaysScan() throws Exception {
        BufferedImage upright = new BufferedImage(1240, 1754, BufferedImage.TYPE_BYTE_GRAY);
        Graphics2D g = upright.createGraphics();
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, upright.getWidth(), upright.getHeight());
        g.setColor(Color.BLACK);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setFont(new Font(Font.SERIF, Font.PLAIN, 34));
        String[] words = "The quick brown fox jumps over the lazy dog while the committee reads its minutes aloud".split(" ");
        for (int line = 0; line < 30; line++) {
            StringBuilder sb = new StringBuilder();
            for (int w = 0; w < 8; w++) sb.append(words[(line * 3 + w) % words.length]).append(' ');
            g.drawString(sb.toString(), 100, 140 + line * 50);
        }
        g.dispose();
        BufferedImage turned = new BufferedImage(upright.getHeight(), upright.getWidth(), BufferedImage.TYPE_BYTE_GRAY);
        for (int y = 0; y < upright.getHeight(); y++) {
            for (int x = 0; x < upright.getWidth(); x++) turned.getRaster().setSample(upright.getHeight() - 1 - y, x, 0, upright.getRaster().getSample(x, y, 0));
        }
        try (PDDocument doc = new PDDocument()) {
            PDRectangle box = new PDRectangle(PDRectangle.A4.getHeight(), PDRectangle.A4.getWidth());
            PDPage page = new PDPage(box);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(LosslessFactory.createFromImage(doc, turned), 0, 0, box.getWidth(), box.getHeight());
            }
            return Fixtures.bytes(doc);
        }
    }
}

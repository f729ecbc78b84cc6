package rivor.pdf.tools.security;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDFormContentStream;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationSquareCircle;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.TestMain;

/**
 * Areas redacted by hand, finished on the server: drawings partly under an area keep only what lies outside it (read
 * from poppler's render), annotations an area touches are removed, text left under an area (a form object's, which the viewer's engine may
 * not reach) fails the request, and what an attacker sends as areas is refused.
 */
final class AreaRedactionTests {
    private AreaRedactionTests() {}

    static final float H = 842;
    /** Box A over x 300..400, y 450..550 (page space); box B over x 200..260, y 180..220. */
    static final String AREAS = "[1, 300, " + (H - 550) + ", 100, 100, 1, 200, " + (H - 220) + ", 60, 40]";

    /**
     * A blue square partly under box A, a green square wholly under it, a thick red line across box B, a magenta
     * circle outline partly under box A drawn through a scaling matrix, a dashed orange line across box B; a square
     * annotation and a text field touching box A, and a square annotation away from both.
     */
    static byte[] drawings() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.setNonStrokingColor(Color.BLUE);
                cs.addRect(350, 400, 100, 100);
                cs.fill();
                cs.setNonStrokingColor(Color.GREEN);
                cs.addRect(360, 510, 30, 30);
                cs.fill();
                cs.setStrokingColor(Color.RED);
                cs.setLineWidth(6);
                cs.moveTo(100, 200);
                cs.lineTo(500, 200);
                cs.stroke();
                cs.saveGraphicsState();
                cs.transform(new org.apache.pdfbox.util.Matrix(2, 0, 0, 2, 0, 0));
                cs.setStrokingColor(Color.MAGENTA);
                cs.setLineWidth(2);
                circle(cs, 150, 250, 20); // page centre 300,500, radius 40: its left half lies left of box A
                cs.stroke();
                cs.restoreGraphicsState();
                cs.setStrokingColor(Color.ORANGE);
                cs.setLineWidth(4);
                cs.setLineDashPattern(new float[] {12, 6}, 0);
                cs.moveTo(150, 190);
                cs.lineTo(300, 190);
                cs.stroke();
            }
            List<PDAnnotation> annotations = new ArrayList<>();
            annotations.add(square(380, 430, 60, 60)); // reaches into box A's lower right
            annotations.add(square(50, 50, 40, 40));   // away from both
            PDAcroForm form = new PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(form);
            PDTextField field = new PDTextField(form);
            field.setPartialName("secretField");
            PDAnnotationWidget widget = field.getWidgets().get(0);
            widget.setRectangle(new PDRectangle(320, 520, 60, 20));
            widget.setPage(page);
            form.getFields().add(field);
            annotations.add(widget);
            page.setAnnotations(annotations);
            java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    /** The word "Hidden" at 310, 480 (under box A), drawn on the page or inside a form object; "Shown" far from it. */
    static byte[] textUnder(boolean inForm) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            PDType1Font font = PDType1Font.HELVETICA;
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                write(cs, font, "Shown", 72, 750);
                if (!inForm) {
                    write(cs, font, "Hidden", 310, 480);
                } else {
                    PDFormXObject form = new PDFormXObject(doc);
                    form.setBBox(new PDRectangle(0, 0, 200, 50));
                    form.setResources(new PDResources());
                    try (PDFormContentStream fs = new PDFormContentStream(form)) {
                        fs.beginText();
                        fs.setFont(font, 12);
                        fs.newLineAtOffset(5, 10);
                        fs.showText("Hidden");
                        fs.endText();
                    }
                    cs.saveGraphicsState();
                    cs.transform(org.apache.pdfbox.util.Matrix.getTranslateInstance(305, 470));
                    cs.drawForm(form);
                    cs.restoreGraphicsState();
                }
            }
            java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    private static void write(PDPageContentStream cs, PDType1Font font, String text, float x, float y) throws java.io.IOException {
        cs.beginText();
        cs.setFont(font, 12);
        cs.newLineAtOffset(x, y);
        cs.showText(text);
        cs.endText();
    }

    private static void circle(PDPageContentStream cs, float x, float y, float r) throws java.io.IOException {
        float k = 0.5523f * r;
        cs.moveTo(x + r, y);
        cs.curveTo(x + r, y + k, x + k, y + r, x, y + r);
        cs.curveTo(x - k, y + r, x - r, y + k, x - r, y);
        cs.curveTo(x - r, y - k, x - k, y - r, x, y - r);
        cs.curveTo(x + k, y - r, x + r, y - k, x + r, y);
    }

    private static PDAnnotation square(float x, float y, float w, float h) {
        PDAnnotationSquareCircle a = new PDAnnotationSquareCircle(PDAnnotationSquareCircle.SUB_TYPE_SQUARE);
        a.setRectangle(new PDRectangle(x, y, w, h));
        return a;
    }

    static void run(TestMain t, Http h, Path scratch) throws Exception {
        byte[] pdf = drawings();

        t.check("areas redacted by hand: drawings keep only what lies outside the areas, touched annotations go", () -> {
            var r = Http.expect(200, h.post("/api/v1/security/redact", Http.form().file("fileInput", "d.pdf", pdf).field("areas", AREAS)));
            byte[] out = r.body();
            assertEquals("{\"paths\":5,\"annotations\":2}", r.headers().firstValue(RedactTool.REPORT_HEADER).orElse(""), "report");
            BufferedImage img = Fixtures.render(out, 72);
            // point (page space), what poppler must draw there
            Object[][] cases = {
                {380, 500, Color.WHITE, "blue square under box A"},
                {420, 420, Color.BLUE, "blue square outside box A"},
                {440, 490, Color.BLUE, "blue square right of box A"},
                {375, 525, Color.WHITE, "green square wholly under box A"},
                {230, 200, Color.WHITE, "red line under box B"},
                {150, 200, Color.RED, "red line left of box B"},
                {400, 200, Color.RED, "red line right of box B"},
                {320, 535, Color.WHITE, "circle's right half under box A"},
                {261, 500, Color.MAGENTA, "circle's left half outside box A"},
                {192, 190, Color.ORANGE, "dashed line before box B: a dash"},
                {201, 190, Color.WHITE, "dashed line before box B: a gap"},
                {210, 190, Color.WHITE, "dashed line under box B"},
                {280, 190, Color.ORANGE, "dashed line after box B: its dashes keep their places"},
                {291, 190, Color.WHITE, "dashed line after box B: a gap"},
            };
            for (Object[] c : cases) {
                int x = (Integer) c[0];
                int y = (int) H - (Integer) c[1];
                Color want = (Color) c[2];
                Color got = new Color(img.getRGB(x, y));
                boolean near = Math.abs(got.getRed() - want.getRed()) < 40 && Math.abs(got.getGreen() - want.getGreen()) < 40
                        && Math.abs(got.getBlue() - want.getBlue()) < 40;
                assertTrue(near, c[3] + ": " + got);
            }
            try (PDDocument doc = PDDocument.load(out)) {
                List<PDAnnotation> left = doc.getPage(0).getAnnotations();
                assertEquals(1, left.size(), "annotations left");
                assertEquals(50f, left.get(0).getRectangle().getLowerLeftX(), "the one away from the areas");
                assertEquals(0, doc.getDocumentCatalog().getAcroForm().getFields().size(), "the touched field left the form");
            }
            RedactionToolTests.qpdfCheck(out, scratch);
            String text = rivor.pdf.tools.convert.ConversionTests.run(scratch, out, "qpdf", "--qdf", "--object-streams=disable", "IN", "-");
            assertTrue(!text.contains("secretField"), "field name gone from the file");
            assertTrue(!text.contains("350 400 100 100 re"), "the blue square's own outline is gone");
        });

        t.check("areas an attacker sends are refused with 400; a page without drawings under the area is kept as it was", () -> {
            String[][] bad = {
                {"not json", "nothing"},
                {"nested lists", "[[1,0,0,10,10]]"},
                {"four numbers", "[1,0,0,10]"},
                {"page 0", "[0,0,0,10,10]"},
                {"page past the end", "[2,0,0,10,10]"},
                {"fractional page", "[1.5,0,0,10,10]"},
                {"negative width", "[1,0,0,-10,10]"},
                {"infinite number", "[1,0,0,1e400,10]"},
                {"huge number", "[1,0,0,1e9,10]"},
                {"text for a number", "[1,\"x\",0,10,10]"},
                {"empty", "[]"},
            };
            for (String[] c : bad) {
                var r = h.post("/api/v1/security/redact", Http.form().file("fileInput", "d.pdf", pdf).field("areas", c[1]));
                assertEquals(400, r.statusCode(), c[0]);
            }
            // Text left under an area (on the page, or inside a form object) fails the request: no file comes back.
            for (boolean inForm : new boolean[] {false, true}) {
                var r = h.post("/api/v1/security/redact", Http.form().file("fileInput", "t.pdf", textUnder(inForm)).field("areas", AREAS));
                assertEquals(500, r.statusCode(), "text under an area, in a form object: " + inForm);
                assertContains(Http.text(r), "Text remains under a redacted area on page 1", "said why");
            }
            StringBuilder many = new StringBuilder("[");
            for (int i = 0; i <= AreaRedaction.MAX_AREAS; i++) many.append(i == 0 ? "" : ",").append("1,0,0,1,1");
            assertEquals(400, h.post("/api/v1/security/redact", Http.form().file("fileInput", "d.pdf", pdf)
                    .field("areas", many.append("]").toString())).statusCode(), "too many areas");
            assertEquals(400, h.post("/api/v1/security/redact", Http.form().file("fileInput", "d.pdf", pdf)).statusCode(), "no areas");
            var r = Http.expect(200, h.post("/api/v1/security/redact", Http.form().file("fileInput", "d.pdf", pdf)
                    .field("areas", "[1, 500, 10, 20, 20]")));
            assertEquals("{}", r.headers().firstValue(RedactTool.REPORT_HEADER).orElse(""), "nothing changed");
            try (PDDocument doc = PDDocument.load(r.body())) {
                assertEquals(3, doc.getPage(0).getAnnotations().size(), "annotations kept");
                assertContains(new String(doc.getPage(0).getContents().readAllBytes(), java.nio.charset.StandardCharsets.ISO_8859_1),
                        "350 400 100 100 re", "content kept");
                assertTrue(doc.getPage(0).getCOSObject().containsKey(COSName.CONTENTS), "contents");
            }
        });
    }
}

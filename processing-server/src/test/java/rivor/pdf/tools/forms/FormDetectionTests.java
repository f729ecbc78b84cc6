package rivor.pdf.tools.forms;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.awt.image.BufferedImage;
import java.net.http.HttpResponse;
import java.util.ArrayList;
import java.util.List;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.interactive.form.PDCheckBox;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.TestMain;

/** Form detection on a form drawn here (a box, two underlined blanks, two check squares) and on a scan of it. */
public final class FormDetectionTests {
    private FormDetectionTests() {}

    /** The fill-in places of the drawn form, in points from the lower left: x, y, width, height. */
    static final float[] NAME_BOX = {150, 700, 250, 24};
    static final float[] CITY_LINE = {150, 640, 200};
    static final float[] DATE_LINE = {150, 600, 120};
    static final float[][] SQUARES = {{150, 550, 12, 12}, {250, 550, 12, 12}};

    public static void run(TestMain t, Http h) throws Exception {
        byte[] drawn = drawnForm();
        byte[] scanned = scanOf(drawn);
        ObjectMapper json = new ObjectMapper();

        t.check("form detection: boxes and underlined blanks become text fields, small squares check boxes, sized to the place", () -> {
            for (Object[] c : new Object[][] {{"drawn", drawn}, {"scanned", scanned}}) {
                HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/form/form-detection/detect",
                        Http.form().file("file", "application.pdf", (byte[]) c[1]).field("applyToPdf", "true")));
                String what = " (" + c[0] + ")";
                assertEquals("{\"total\":5,\"byType\":{\"checkbox\":2,\"text\":3},\"pagesWithFields\":1}",
                        r.headers().firstValue("X-Vantorel-Detected-Fields").orElse(""), "summary" + what);
                FormToolTests.qpdfCheck(r.body());
                try (PDDocument d = Fixtures.load(r.body())) {
                    List<PDRectangle> texts = new ArrayList<>(), boxes = new ArrayList<>();
                    for (PDField f : d.getDocumentCatalog().getAcroForm().getFieldTree()) {
                        PDRectangle rect = f.getWidgets().get(0).getRectangle();
                        if (f instanceof PDTextField) texts.add(rect);
                        if (f instanceof PDCheckBox) boxes.add(rect);
                    }
                    assertEquals(3, texts.size(), "text fields" + what);
                    assertEquals(2, boxes.size(), "check boxes" + what);
                    // the box: its own outline; the blanks: their rule's length, standing on it
                    assertNear(NAME_BOX, texts.get(0), 3, "name box" + what);
                    assertNear(new float[] {CITY_LINE[0], CITY_LINE[1], CITY_LINE[2]}, texts.get(1), 3, "city blank" + what);
                    assertNear(new float[] {DATE_LINE[0], DATE_LINE[1], DATE_LINE[2]}, texts.get(2), 3, "date blank" + what);
                    assertTrue(texts.get(1).getHeight() >= 10 && texts.get(1).getHeight() <= 20, "blank height " + texts.get(1));
                    for (int i = 0; i < 2; i++) assertNear(SQUARES[i], boxes.get(i), 2, "square " + i + what);
                }
            }
        });

        t.check("form detection: applyToPdf false answers the places as JSON; the threshold filters; bad thresholds refused", () -> {
            JsonNode all = json.readTree(Http.expect(200, h.post("/api/v1/form/form-detection/detect",
                    Http.form().file("file", "application.pdf", drawn).field("applyToPdf", "false").field("confThreshold", "0"))).body());
            assertEquals(5, all.get("total").asInt(), "total");
            assertEquals(1, all.get("pagesWithFields").asInt(), "pages");
            for (JsonNode f : all.get("fields")) {
                assertTrue(f.get("confidence").asDouble() > 0 && f.get("confidence").asDouble() <= 1, "confidence " + f);
                assertEquals(1, f.get("page").asInt(), "page");
            }
            JsonNode none = json.readTree(Http.expect(200, h.post("/api/v1/form/form-detection/detect",
                    Http.form().file("file", "application.pdf", drawn).field("applyToPdf", "false").field("confThreshold", "1.0"))).body());
            assertTrue(none.get("total").asInt() < 5, "a strict threshold keeps fewer: " + none);
            // a page of text alone has no places
            JsonNode plain = json.readTree(Http.expect(200, h.post("/api/v1/form/form-detection/detect",
                    Http.form().file("file", "text.pdf", Fixtures.pdf(2, "Plain")).field("applyToPdf", "false"))).body());
            assertEquals(0, plain.get("total").asInt(), "plain text");
            for (String bad : List.of("1.5", "-0.1", "many")) {
                HttpResponse<byte[]> r = h.post("/api/v1/form/form-detection/detect",
                        Http.form().file("file", "application.pdf", drawn).field("confThreshold", bad));
                assertEquals(400, r.statusCode(), "threshold " + bad);
                assertContains(Http.text(r), "confThreshold", "names the field");
            }
        });
    }

    private static void assertNear(float[] want, PDRectangle got, float tolerance, String what) {
        float[] have = {got.getLowerLeftX(), got.getLowerLeftY(), got.getWidth(), got.getHeight()};
        for (int i = 0; i < want.length; i++) {
            assertTrue(Math.abs(want[i] - have[i]) <= tolerance, what + ": expected about " + java.util.Arrays.toString(want) + ", got " + got);
        }
    }

    /** A one-page form: labels, a box to write in, two underlined blanks, two small squares to tick. */
    static byte[] drawnForm() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.LETTER);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                label(cs, 72, 707, "Name");
                label(cs, 72, 643, "City");
                label(cs, 72, 603, "Date");
                label(cs, 72, 552, "Member");
                label(cs, 166, 552, "Yes");
                label(cs, 266, 552, "No");
                cs.setLineWidth(1);
                cs.addRect(NAME_BOX[0], NAME_BOX[1], NAME_BOX[2], NAME_BOX[3]);
                cs.stroke();
                for (float[] l : new float[][] {CITY_LINE, DATE_LINE}) {
                    cs.moveTo(l[0], l[1]);
                    cs.lineTo(l[0] + l[2], l[1]);
                    cs.stroke();
                }
                for (float[] s : SQUARES) {
                    cs.addRect(s[0], s[1], s[2], s[3]);
                    cs.stroke();
                }
            }
            return Fixtures.bytes(doc);
        }
    }

    private static void label(PDPageContentStream cs, float x, float y, String s) throws Exception {
        cs.beginText();
        cs.setFont(PDType1Font.HELVETICA, 11);
        cs.newLineAtOffset(x, y);
        cs.showText(s);
        cs.endText();
    }

    /** The form as a scanner gives it: one grey picture of the page at 150 dpi, nothing else. */
    static byte[] scanOf(byte[] pdf) throws Exception {
        BufferedImage img = Fixtures.render(pdf, 150);
        BufferedImage gray = new BufferedImage(img.getWidth(), img.getHeight(), BufferedImage.TYPE_BYTE_GRAY);
        gray.getGraphics().drawImage(img, 0, 0, null);
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.LETTER);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(LosslessFactory.createFromImage(doc, gray), 0, 0, PDRectangle.LETTER.getWidth(), PDRectangle.LETTER.getHeight());
            }
            return Fixtures.bytes(doc);
        }
    }
}

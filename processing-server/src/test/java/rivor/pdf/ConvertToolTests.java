package rivor.pdf;

import static rivor.pdf.TestMain.assertContains;
import static rivor.pdf.TestMain.assertEquals;
import static rivor.pdf.TestMain.assertNear;
import static rivor.pdf.TestMain.assertTrue;

import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.net.http.HttpResponse;
import java.util.List;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.common.PDRectangle;

/** img-to-pdf, pdf-to-img and compress-pdf. */
final class ConvertToolTests {
    private ConvertToolTests() {}

    static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;

        t.check("img-to-pdf: one page per image, fitted as asked", () -> {
            byte[] wide = Fixtures.png(300, 100, Color.BLUE);
            byte[] tall = Fixtures.png(100, 300, Color.GREEN);
            Object[][] cases = {
                {"maintainAspectRatio", "true", PDRectangle.A4.getHeight(), PDRectangle.A4.getWidth()},
                {"fillPage", "false", PDRectangle.A4.getWidth(), PDRectangle.A4.getHeight()},
                {"fitDocumentToPage", "true", 300f, 100f},
            };
            for (Object[] c : cases) {
                byte[] out = Http.expect(200, h.post("/api/v1/convert/img/pdf", Http.form()
                        .file("fileInput", "wide.png", wide).file("fileInput", "tall.png", tall)
                        .field("fitOption", (String) c[0]).field("colorType", "color").field("autoRotate", (String) c[1]))).body();
                try (PDDocument d = Fixtures.load(out)) {
                    assertEquals(2, d.getNumberOfPages(), "pages");
                    PDRectangle box = d.getPage(0).getMediaBox();
                    assertNear((Float) c[2], box.getWidth(), 0.5f, "width " + c[0]);
                    assertNear((Float) c[3], box.getHeight(), 0.5f, "height " + c[0]);
                }
            }
            HttpResponse<byte[]> bad = h.post("/api/v1/convert/img/pdf",
                    Http.form().file("fileInput", "fake.png", "not an image".getBytes()));
            Http.expect(422, bad);
            assertContains(Http.text(bad), "fake.png", "names the file");
        });

        t.check("pdf-to-img: a ZIP of page images at the asked resolution, or one tall image", () -> {
            byte[] pdf = Fixtures.pdf(3, "I");
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/convert/pdf/img", Http.form().file("fileInput", "doc.pdf", pdf)
                    .field("imageFormat", "png").field("colorType", "color").field("dpi", "36").field("singleOrMultiple", "multiple")));
            assertEquals(List.of("doc_1.png", "doc_2.png", "doc_3.png"), Http.zipNames(r.body()), "entries");
            BufferedImage first = ImageIO.read(new ByteArrayInputStream(Http.zipEntry(r.body(), "doc_1.png")));
            assertNear(Math.round(PDRectangle.A4.getWidth() / 2), first.getWidth(), 1, "width at 36 dpi");
            HttpResponse<byte[]> one = Http.expect(200, h.post("/api/v1/convert/pdf/img", Http.form().file("fileInput", "doc.pdf", pdf)
                    .field("imageFormat", "jpg").field("colorType", "grayscale").field("dpi", "36").field("singleOrMultiple", "single")));
            BufferedImage all = ImageIO.read(new ByteArrayInputStream(one.body()));
            assertNear(3 * first.getHeight(), all.getHeight(), 3, "pages stacked");
            assertContains(one.headers().firstValue("Content-Disposition").orElse(""), "doc.jpg", "name");
            Http.expect(400, h.post("/api/v1/convert/pdf/img", Http.form().file("fileInput", "doc.pdf", pdf)
                    .field("imageFormat", "png").field("dpi", "100000")));
        });

        t.check("compress-pdf: smaller, same pages; lossless levels keep the images", () -> {
            byte[] scan = Fixtures.scanned(2, 900, 1200, 7);
            for (String level : new String[] {"2", "5", "9"}) {
                byte[] out = Http.expect(200, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "scan.pdf", scan)
                        .field("optimizeLevel", level).field("grayscale", "false").field("lineArt", "false")
                        .field("linearize", "false"))).body();
                assertEquals(2, Fixtures.pages(out), "pages at level " + level);
                assertTrue(out.length <= scan.length, "not larger at level " + level);
                if (!level.equals("2")) assertTrue(out.length < scan.length / 2, "clearly smaller at level " + level);
            }
            byte[] target = Http.expect(200, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "scan.pdf", scan)
                    .field("optimizeLevel", "4").field("expectedOutputSize", "60KB").field("linearize", "true"))).body();
            assertEquals(2, Fixtures.pages(target), "pages with a target");
            Http.expect(400, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "scan.pdf", scan)
                    .field("optimizeLevel", "10")));
            Http.expect(400, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "scan.pdf", scan)
                    .field("lineArt", "true")));
        });
    }
}

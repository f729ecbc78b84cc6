package rivor.pdf.tools.convert;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertNear;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.net.http.HttpResponse;
import java.util.List;
import javax.imageio.ImageIO;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;
import rivor.pdf.tools.content.ContentToolTests;

/** img-to-pdf, pdf-to-img, compress-pdf, and the accessible conversions. */
public final class ConvertToolTests {
    private ConvertToolTests() {}

    /** A 400 pt square page with the picture drawn 300 pt wide at (50, 50). */
    private static byte[] picturePdf(BufferedImage img) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(new PDRectangle(400, 400));
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.drawImage(LosslessFactory.createFromImage(doc, img), 50, 50, 300, 300);
            }
            return Fixtures.bytes(doc);
        }
    }

    private static boolean dark(int rgb) {
        return (rgb >> 8 & 0xff) < 100;
    }

    public static void run(TestMain t) throws Exception {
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
                    .field("lineArt", "true").field("lineArtEdgeLevel", "6")));
        });

        t.check("compress-pdf line art: one-bit CCITT pictures, black below the threshold and on edges as sharp as the level asks", () -> {
            // 800 x 800 pixels drawn 300 pt wide: grey 128 on the left, grey 200 on the right; the step
            // between them is a soft edge (Sobel 288), the surrounding page is white.
            BufferedImage img = new BufferedImage(800, 800, BufferedImage.TYPE_INT_RGB);
            for (int y = 0; y < 800; y++) {
                for (int x = 0; x < 800; x++) img.setRGB(x, y, x < 400 ? 0x808080 : 0xc8c8c8);
            }
            byte[] pdf = picturePdf(img);
            // threshold, edge level, left half black, right half black, the boundary drawn as a line
            Object[][] cases = {
                {"40", "1", false, false, false},
                {"60", "1", true, false, false},
                {"90", "1", true, true, false},
                {"40", "3", false, false, false},
                {"40", "5", false, false, true},
            };
            for (Object[] c : cases) {
                String label = "threshold " + c[0] + ", edge level " + c[1];
                byte[] out = Http.expect(200, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "pic.pdf", pdf)
                        .field("optimizeLevel", "5").field("lineArt", "true")
                        .field("lineArtThreshold", (String) c[0]).field("lineArtEdgeLevel", (String) c[1]))).body();
                assertEquals(null, ContentToolTests.check(out), "qpdf --check, " + label);
                String listed = ContentToolTests.run(List.of("pdfimages", "-list", "%FILE%"), out);
                String row = listed.lines().filter(l -> l.contains(" image ")).findFirst().orElse("");
                assertTrue(row.matches(".*\\bgray\\s+1\\s+1\\s+ccitt\\b.*"), "one-bit grey CCITT picture, " + label + ": " + listed);
                assertTrue(out.length < pdf.length, "smaller, " + label);
                BufferedImage page = Fixtures.render(out, 72);
                assertEquals(c[2], dark(page.getRGB(120, 200)), "left half, " + label);
                assertEquals(c[3], dark(page.getRGB(280, 200)), "right half, " + label);
                boolean line = false;
                for (int x = 195; x <= 205; x++) line |= dark(page.getRGB(x, 200));
                // (beside a black half the line cannot be told apart)
                if (!(Boolean) c[2]) assertEquals(c[4], line, "boundary line, " + label);
                assertEquals(false, dark(page.getRGB(20, 20)), "page outside the picture stays white, " + label);
            }
        });

        t.check("compress-pdf: images come down to the level's resolution as JPEG and look the same", () -> {
            // a 1200 x 1200 image drawn 300 pt wide (288 dpi): noisy red left, noisy blue right (noise so it
            // does not pack losslessly)
            java.util.Random rnd = new java.util.Random(3);
            BufferedImage img = new BufferedImage(1200, 1200, BufferedImage.TYPE_INT_RGB);
            for (int y = 0; y < 1200; y++) {
                for (int x = 0; x < 1200; x++) {
                    int hi = 200 + rnd.nextInt(56), lo = rnd.nextInt(40);
                    img.setRGB(x, y, x < 600 ? hi << 16 | rnd.nextInt(40) << 8 | lo : lo << 16 | rnd.nextInt(40) << 8 | hi);
                }
            }
            byte[] pdf = picturePdf(img);
            byte[] out = Http.expect(200, h.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "pic.pdf", pdf)
                    .field("optimizeLevel", "5"))).body();
            try (PDDocument d = Fixtures.load(out)) {
                PDResources res = d.getPage(0).getResources();
                PDImageXObject x = (PDImageXObject) res.getXObject(res.getXObjectNames().iterator().next());
                assertNear(300 / 72.0 * 150, x.getWidth(), 2, "width at 150 dpi");
                assertEquals("DCTDecode", x.getCOSObject().getNameAsString(COSName.FILTER), "JPEG");
            }
            BufferedImage page = Fixtures.render(out, 36);
            int left = page.getRGB(page.getWidth() * 3 / 10, page.getHeight() / 2);
            int right = page.getRGB(page.getWidth() * 7 / 10, page.getHeight() / 2);
            assertTrue((left >> 16 & 0xff) > 180 && (left & 0xff) < 80, "red stays red: " + Integer.toHexString(left));
            assertTrue((right & 0xff) > 180 && (right >> 16 & 0xff) < 80, "blue stays blue: " + Integer.toHexString(right));
        });

        AccessibilityTests.run(t, h, java.nio.file.Files.createDirectories(Launch.scratchRoot.resolve("accessible")));
    }
}

package rivor.pdf.testing;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.util.Random;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentInformation;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.encryption.AccessPermission;
import org.apache.pdfbox.pdmodel.encryption.StandardProtectionPolicy;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.text.PDFTextStripper;

/** Small documents made in the test, and readers for results. */
public final class Fixtures {
    private Fixtures() {}

    /** n pages, page i showing "Page i" (and a tag so merged inputs can be told apart). */
    public static byte[] pdf(int n, String tag) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            for (int i = 1; i <= n; i++) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.beginText();
                    cs.setFont(PDType1Font.HELVETICA, 24);
                    cs.newLineAtOffset(72, 700);
                    cs.showText(tag + " Page " + i);
                    cs.endText();
                }
            }
            PDDocumentInformation info = doc.getDocumentInformation();
            info.setTitle("Original title");
            info.setAuthor("Original author");
            return bytes(doc);
        }
    }

    public static byte[] encrypted(byte[] pdf, String user, String owner) throws Exception {
        try (PDDocument doc = PDDocument.load(pdf)) {
            StandardProtectionPolicy p = new StandardProtectionPolicy(owner, user, new AccessPermission());
            p.setEncryptionKeyLength(128);
            doc.protect(p);
            return bytes(doc);
        }
    }

    /** A PDF of n pages each holding one noise image (hard to compress losslessly) of w x h pixels. */
    public static byte[] scanned(int n, int w, int h, long seed) throws Exception {
        Random rnd = new Random(seed);
        try (PDDocument doc = new PDDocument()) {
            for (int i = 0; i < n; i++) {
                BufferedImage img = noise(w, h, rnd);
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.drawImage(LosslessFactory.createFromImage(doc, img), 0, 0, PDRectangle.A4.getWidth(),
                            PDRectangle.A4.getHeight());
                }
            }
            return bytes(doc);
        }
    }

    static BufferedImage noise(int w, int h, Random rnd) {
        BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        int[] row = new int[w];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int g = 200 + rnd.nextInt(56) - ((x / 40 + y / 40) % 2 == 0 ? 120 : 0);
                row[x] = (g << 16) | ((g + rnd.nextInt(8)) << 8) | g;
            }
            img.setRGB(0, y, w, 1, row, 0, w);
        }
        return img;
    }

    public static byte[] png(int w, int h, Color c) throws Exception {
        BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = img.createGraphics();
        g.setColor(c);
        g.fillRect(0, 0, w, h);
        g.dispose();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ImageIO.write(img, "png", out);
        return out.toByteArray();
    }

    /** The first page as poppler's pdftoppm draws it. */
    public static BufferedImage render(byte[] pdf, int dpi) throws Exception {
        java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("render");
        try {
            java.nio.file.Path in = dir.resolve("in.pdf");
            java.nio.file.Files.write(in, pdf);
            Process p = new ProcessBuilder("pdftoppm", "-png", "-r", Integer.toString(dpi), "-f", "1", "-l", "1",
                    "-singlefile", in.toString(), dir.resolve("page").toString()).redirectErrorStream(true).start();
            p.getInputStream().readAllBytes();
            if (p.waitFor() != 0) throw new AssertionError("pdftoppm failed");
            return ImageIO.read(dir.resolve("page.png").toFile());
        } finally {
            try (var s = java.nio.file.Files.walk(dir)) {
                s.sorted(java.util.Comparator.reverseOrder()).forEach(f -> f.toFile().delete());
            }
        }
    }

    public static byte[] bytes(PDDocument doc) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        doc.save(out);
        return out.toByteArray();
    }

    public static PDDocument load(byte[] pdf) throws Exception {
        return PDDocument.load(pdf);
    }

    public static int pages(byte[] pdf) throws Exception {
        try (PDDocument d = load(pdf)) {
            return d.getNumberOfPages();
        }
    }

    public static String text(byte[] pdf) throws Exception {
        try (PDDocument d = load(pdf)) {
            return new PDFTextStripper().getText(d);
        }
    }

    /** The "Page i" numbers in page order, e.g. "3,1,2". */
    public static String pageOrder(byte[] pdf) throws Exception {
        StringBuilder sb = new StringBuilder();
        try (PDDocument d = load(pdf)) {
            PDFTextStripper s = new PDFTextStripper();
            for (int i = 1; i <= d.getNumberOfPages(); i++) {
                s.setStartPage(i);
                s.setEndPage(i);
                String t = s.getText(d).trim();
                if (sb.length() > 0) sb.append(',');
                sb.append(t.replaceAll(".*Page (\\d+).*", "$1"));
            }
        }
        return sb.toString();
    }
}

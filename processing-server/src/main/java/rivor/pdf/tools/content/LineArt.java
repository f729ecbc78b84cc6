package rivor.pdf.tools.content;

import java.awt.image.BufferedImage;
import java.awt.image.WritableRaster;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.graphics.image.CCITTFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Work;

/**
 * Images turned into black-and-white line art: a pixel is black when its brightness is below
 * the threshold (a percentage of white), or when it lies on an edge at least as sharp as the
 * edge level asks for (1 keeps only hard edges, 5 also soft ones). The pictures are kept at
 * twice the resolution of the compression level, as usual for one-bit pictures, and stored
 * with CCITT group 4 coding.
 */
final class LineArt {
    /** The strongest brightness step Sobel's operator gives on 8-bit samples. */
    static final int SOBEL_MAX = 4 * 255;

    private LineArt() {}

    static Path run(Form.Upload in, int threshold, int edgeLevel, int dpi, Work work) throws IOException {
        if (threshold < 0 || threshold > 100) throw ApiError.badRequest("lineArtThreshold must be 0 to 100");
        if (edgeLevel < 1 || edgeLevel > 5) throw ApiError.badRequest("lineArtEdgeLevel must be 1 to 5");
        return ImageRecompressor.run(in, new ImageRecompressor.Encoder() {
            @Override
            public ImageRecompressor.Encoded plain(ImageRecompressor.Plain p, float[] drawnPts) throws IOException {
                return encode(p.decode(), drawnPts, threshold, edgeLevel, dpi);
            }

            @Override
            public ImageRecompressor.Encoded stream(COSStream s, float[] drawnPts) throws IOException {
                return encode(new PDImageXObject(new PDStream(s), null).getImage(), drawnPts, threshold, edgeLevel, dpi);
            }
        }, work);
    }

    /** The smallest Sobel magnitude that counts as an edge at a level. */
    static int edgeCut(int edgeLevel) {
        return SOBEL_MAX * (6 - edgeLevel) / 8;
    }

    static ImageRecompressor.Encoded encode(BufferedImage src, float[] drawnPts, int threshold, int edgeLevel, int dpi)
            throws IOException {
        if (src == null) return null;
        double scale = ImageRecompressor.scale(src.getWidth(), src.getHeight(), drawnPts, dpi * 2);
        int w = Math.max(1, (int) Math.round(src.getWidth() * scale));
        int h = Math.max(1, (int) Math.round(src.getHeight() * scale));
        BufferedImage gray = ImageRecompressor.resize(src, w, h, true);
        byte[] bw = binary(gray.getRaster(), threshold, edgeCut(edgeLevel));
        BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_BINARY);
        WritableRaster r = out.getRaster();
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) r.setSample(x, y, 0, bw[y * w + x]);
        }
        try (PDDocument scratch = new PDDocument()) {
            COSStream made = CCITTFactory.createFromImage(scratch, out).getCOSObject();
            byte[] data;
            try (InputStream raw = made.createRawInputStream()) {
                data = raw.readAllBytes();
            }
            COSBase parms = made.getDictionaryObject(COSName.DECODE_PARMS);
            COSDictionary copy = new COSDictionary();
            if (parms instanceof COSDictionary) copy.addAll((COSDictionary) parms);
            return new ImageRecompressor.Encoded(data, w, h, 1, COSName.CCITTFAX_DECODE, copy, COSName.DEVICEGRAY);
        }
    }

    /** 1 for white, 0 for black, row by row. */
    static byte[] binary(WritableRaster gray, int threshold, int edgeCut) {
        int w = gray.getWidth(), h = gray.getHeight();
        int[] lum = gray.getSamples(0, 0, w, h, 0, new int[w * h]);
        byte[] out = new byte[w * h];
        int dark = threshold * 255; // compared with the sample times 100
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int i = y * w + x;
                boolean black = lum[i] * 100 < dark || sobel(lum, w, h, x, y) >= edgeCut;
                out[i] = (byte) (black ? 0 : 1);
            }
        }
        return out;
    }

    /** Sobel's gradient magnitude as |gx| + |gy| (1020 across a black-to-white step), the border repeated. */
    static int sobel(int[] lum, int w, int h, int x, int y) {
        int x0 = Math.max(0, x - 1), x1 = Math.min(w - 1, x + 1);
        int y0 = Math.max(0, y - 1), y1 = Math.min(h - 1, y + 1);
        int a = lum[y0 * w + x0], b = lum[y0 * w + x], c = lum[y0 * w + x1];
        int d = lum[y * w + x0], f = lum[y * w + x1];
        int g = lum[y1 * w + x0], k = lum[y1 * w + x], l = lum[y1 * w + x1];
        int gx = (c + 2 * f + l) - (a + 2 * d + g);
        int gy = (g + 2 * k + l) - (a + 2 * b + c);
        return Math.abs(gx) + Math.abs(gy);
    }
}

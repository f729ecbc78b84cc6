package rivor.pdf.document;

import java.io.IOException;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.font.PDType3CharProc;
import org.apache.pdfbox.pdmodel.graphics.image.PDImage;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.rendering.PageDrawer;
import org.apache.pdfbox.rendering.PageDrawerParameters;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Log;

/**
 * Pages drawn as viewers draw them: an operator whose resources cannot be read (a font without its
 * descendant or its descriptor, a broken image) is left out and the rest of the page drawn; a Type 3 glyph that draws
 * itself, directly or through another Type 3 font, is drawn once; an image whose pixels (or whose mask's)
 * pass {@link #MAX_IMAGE_PIXELS} is left out instead of being expanded in memory; and the request's
 * time and client are looked at between operators, so one page cannot hold a worker past its time.
 */
public final class Rendering {
    /** The largest image or image mask drawn (about 256 MB once expanded to 32-bit pixels). */
    static final long MAX_IMAGE_PIXELS = 64_000_000L;
    /** Type 3 glyphs inside Type 3 glyphs deeper than this are left out. */
    static final int MAX_TYPE3_DEPTH = 8;

    private Rendering() {}

    /** A renderer of the document's pages with these rules. */
    public static PDFRenderer renderer(PDDocument doc) {
        return new PDFRenderer(doc) {
            @Override
            protected PageDrawer createPageDrawer(PageDrawerParameters parameters) throws IOException {
                return new Drawer(parameters);
            }
        };
    }

    static final class Drawer extends PageDrawer {
        private final Set<COSStream> glyphs = Collections.newSetFromMap(new IdentityHashMap<>());
        private int skipped;

        Drawer(PageDrawerParameters parameters) throws IOException {
            super(parameters);
        }

        @Override
        protected void processOperator(Operator operator, List<COSBase> operands) throws IOException {
            Limits.checkpoint();
            try {
                super.processOperator(operator, operands);
            } catch (ApiError e) {
                throw e;
            } catch (RuntimeException e) {
                // the library's own faults on resources it cannot make sense of (a font without parts)
                leftOut(operator, e);
            }
        }

        @Override
        protected void operatorException(Operator operator, List<COSBase> operands, IOException e) {
            leftOut(operator, e);
        }

        private void leftOut(Operator operator, Exception e) {
            if (skipped++ < 5) Log.info("Left out a drawing operator that cannot be read (" + operator.getName() + "): " + e);
        }

        @Override
        protected void processType3Stream(PDType3CharProc charProc, Matrix textRenderingMatrix) throws IOException {
            COSStream glyph = charProc.getCOSObject();
            if (glyphs.size() >= MAX_TYPE3_DEPTH || !glyphs.add(glyph)) return;
            try {
                super.processType3Stream(charProc, textRenderingMatrix);
            } finally {
                glyphs.remove(glyph);
            }
        }

        @Override
        public void drawImage(PDImage image) throws IOException {
            if (tooLarge(image)) {
                if (skipped++ < 5) Log.info("Left out an image of " + image.getWidth() + " x " + image.getHeight()
                        + " pixels whose picture or mask is too large to draw");
                return;
            }
            super.drawImage(image);
        }

        private static boolean tooLarge(PDImage image) throws IOException {
            if ((long) image.getWidth() * image.getHeight() > MAX_IMAGE_PIXELS) return true;
            if (!(image instanceof PDImageXObject)) return false;
            PDImageXObject x = (PDImageXObject) image;
            PDImageXObject mask = x.getSoftMask();
            if (mask != null && (long) mask.getWidth() * mask.getHeight() > MAX_IMAGE_PIXELS) return true;
            mask = x.getMask();
            return mask != null && (long) mask.getWidth() * mask.getHeight() > MAX_IMAGE_PIXELS;
        }
    }
}

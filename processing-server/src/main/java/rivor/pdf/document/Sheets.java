package rivor.pdf.document;

import java.awt.geom.Rectangle2D;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.multipdf.LayerUtility;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Page geometry shared by the layout tools: pages taken as drawings (form objects) and placed
 * on new sheets, named paper sizes, rectangles given as the page is shown (rotation applied)
 * turned into the page's own coordinates, and the ZIP answers of tools that make several files.
 */
public final class Sheets {
    private Sheets() {}

    /** A4 in points, as the layout tools lay their sheets out. */
    public static final float A4_WIDTH = 595.28f;
    public static final float A4_HEIGHT = 841.89f;

    private static final Map<String, PDRectangle> SIZES = Map.ofEntries(
            Map.entry("A0", PDRectangle.A0), Map.entry("A1", PDRectangle.A1), Map.entry("A2", PDRectangle.A2),
            Map.entry("A3", PDRectangle.A3), Map.entry("A4", PDRectangle.A4), Map.entry("A5", PDRectangle.A5),
            Map.entry("A6", PDRectangle.A6), Map.entry("LETTER", PDRectangle.LETTER),
            Map.entry("LEGAL", PDRectangle.LEGAL), Map.entry("TABLOID", new PDRectangle(792, 1224)));

    /** A named paper size in portrait (width below height); unknown names are refused. */
    public static PDRectangle paper(String field, String name) {
        PDRectangle r = SIZES.get(name.toUpperCase(Locale.ROOT));
        if (r == null) throw ApiError.badRequest("Unknown " + field + " '" + name + "'");
        return r;
    }

    /** The paper turned to the orientation asked ("PORTRAIT" or "LANDSCAPE"). */
    public static PDRectangle oriented(PDRectangle paper, String orientation) {
        float shortSide = Math.min(paper.getWidth(), paper.getHeight());
        float longSide = Math.max(paper.getWidth(), paper.getHeight());
        switch (orientation.toUpperCase(Locale.ROOT)) {
            case "PORTRAIT": return new PDRectangle(shortSide, longSide);
            case "LANDSCAPE": return new PDRectangle(longSide, shortSide);
            default: throw ApiError.badRequest("Unknown orientation '" + orientation + "'");
        }
    }

    /** One source page as a drawing, with the size it shows at (rotation applied). */
    public static final class Drawing {
        final PDFormXObject form;
        public final float width;
        public final float height;
        /** Lower-left corner of the drawing's shown bounds in its own space. */
        final float x0;
        final float y0;

        Drawing(PDFormXObject form) {
            this.form = form;
            PDRectangle b = form.getBBox();
            Rectangle2D shown = form.getMatrix().createAffineTransform()
                    .createTransformedShape(new Rectangle2D.Float(b.getLowerLeftX(), b.getLowerLeftY(), b.getWidth(), b.getHeight()))
                    .getBounds2D();
            this.x0 = (float) shown.getX();
            this.y0 = (float) shown.getY();
            this.width = (float) shown.getWidth();
            this.height = (float) shown.getHeight();
        }
    }

    /** Takes pages of one document into another as drawings. */
    public static final class Importer {
        private final LayerUtility layers;
        private final PDDocument source;

        public Importer(PDDocument target, PDDocument source) {
            this.layers = new LayerUtility(target);
            this.source = source;
        }

        /** The page (0-based) as it shows. */
        public Drawing page(int index) throws IOException {
            Limits.checkpoint();
            viewerBoxes(source.getPage(index));
            return new Drawing(layers.importPageAsForm(source, index));
        }
    }

    /**
     * The page's boxes as viewers take them (set on the page in memory): a media box without an area is
     * a Letter page, and a crop box that leaves nothing of the media box shows the whole media box.
     */
    static void viewerBoxes(PDPage page) {
        PDRectangle m = page.getMediaBox();
        if (!hasArea(m)) {
            m = PDRectangle.LETTER;
            page.setMediaBox(m);
        }
        if (!hasArea(page.getCropBox())) page.setCropBox(m);
    }

    private static boolean hasArea(PDRectangle r) {
        float w = r.getWidth(), h = r.getHeight();
        return w > 0.01f && h > 0.01f && Float.isFinite(w) && Float.isFinite(h);
    }

    /**
     * Draws the drawing scaled by {@code scale} with its shown lower-left corner at (x, y) of the
     * sheet. The caller keeps the content stream open for more drawings.
     */
    public static void place(PDPageContentStream cs, Drawing d, float x, float y, float scale) throws IOException {
        cs.saveGraphicsState();
        cs.transform(new Matrix(scale, 0, 0, scale, x - d.x0 * scale, y - d.y0 * scale));
        cs.drawForm(d.form);
        cs.restoreGraphicsState();
    }

    /** The scale that fits the drawing into w x h without changing its proportions. */
    public static float fit(Drawing d, float w, float h) {
        return Math.min(w / d.width, h / d.height);
    }

    /**
     * Draws the drawing fitted and centred into the box; answers the rectangle it took (for borders).
     */
    public static PDRectangle fitInto(PDPageContentStream cs, Drawing d, float x, float y, float w, float h) throws IOException {
        float s = fit(d, w, h);
        float dw = d.width * s;
        float dh = d.height * s;
        float px = x + (w - dw) / 2;
        float py = y + (h - dh) / 2;
        place(cs, d, px, py, s);
        return new PDRectangle(px, py, dw, dh);
    }

    public static void border(PDPageContentStream cs, PDRectangle r, float width) throws IOException {
        cs.saveGraphicsState();
        cs.setLineWidth(width);
        cs.setStrokingColor(0f);
        cs.addRect(r.getLowerLeftX(), r.getLowerLeftY(), r.getWidth(), r.getHeight());
        cs.stroke();
        cs.restoreGraphicsState();
    }

    /** A new empty sheet at the end of the document. */
    public static PDPage sheet(PDDocument doc, float width, float height) {
        PDPage page = new PDPage(new PDRectangle(width, height));
        doc.addPage(page);
        return page;
    }

    /** The size the page shows at (crop box, turned by its rotation). */
    public static float[] shownSize(PDPage page) {
        PDRectangle box = page.getCropBox();
        boolean turned = quarterTurns(page) % 2 == 1;
        return turned ? new float[] {box.getHeight(), box.getWidth()} : new float[] {box.getWidth(), box.getHeight()};
    }

    static int quarterTurns(PDPage page) {
        return (((page.getRotation() % 360) + 360) % 360) / 90;
    }

    /**
     * A rectangle given as the page shows (origin at its lower-left corner, rotation applied)
     * in the page's own coordinates.
     */
    public static PDRectangle shownToPage(PDPage page, float x, float y, float w, float h) {
        PDRectangle box = page.getCropBox();
        float bw = box.getWidth();
        float bh = box.getHeight();
        float[][] corners = {{x, y}, {x + w, y + h}};
        float minX = Float.MAX_VALUE, minY = Float.MAX_VALUE, maxX = -Float.MAX_VALUE, maxY = -Float.MAX_VALUE;
        for (float[] c : corners) {
            float px;
            float py;
            switch (quarterTurns(page)) {
                case 1: px = bw - c[1]; py = c[0]; break;
                case 2: px = bw - c[0]; py = bh - c[1]; break;
                case 3: px = c[1]; py = bh - c[0]; break;
                default: px = c[0]; py = c[1]; break;
            }
            minX = Math.min(minX, px);
            minY = Math.min(minY, py);
            maxX = Math.max(maxX, px);
            maxY = Math.max(maxY, py);
        }
        return new PDRectangle(box.getLowerLeftX() + minX, box.getLowerLeftY() + minY, maxX - minX, maxY - minY);
    }

    /** The rectangle cut to the page's media box; null when nothing of it is on the page. */
    public static PDRectangle onPage(PDPage page, PDRectangle r) {
        PDRectangle m = page.getMediaBox();
        float llx = Math.max(r.getLowerLeftX(), m.getLowerLeftX());
        float lly = Math.max(r.getLowerLeftY(), m.getLowerLeftY());
        float urx = Math.min(r.getUpperRightX(), m.getUpperRightX());
        float ury = Math.min(r.getUpperRightY(), m.getUpperRightY());
        if (urx - llx < 0.01f || ury - lly < 0.01f) return null;
        return new PDRectangle(llx, lly, urx - llx, ury - lly);
    }

    /** Makes the page show only the rectangle: media and crop box set to it, the other boxes dropped. */
    public static void cut(PDPage page, PDRectangle r) {
        page.setMediaBox(r);
        page.setCropBox(r);
        COSDictionary d = page.getCOSObject();
        d.removeItem(COSName.TRIM_BOX);
        d.removeItem(COSName.BLEED_BOX);
        d.removeItem(COSName.ART_BOX);
    }

    /**
     * A copy of the page for the same document that shares its content and resources: its own
     * boxes can then be changed without touching the original.
     */
    public static PDPage twin(PDPage page) {
        COSDictionary copy = new COSDictionary(page.getCOSObject());
        copy.removeItem(COSName.PARENT);
        PDPage twin = new PDPage(copy);
        // what the page inherits from the page tree is written on the copy itself
        twin.setResources(page.getResources());
        twin.setMediaBox(page.getMediaBox());
        twin.setCropBox(page.getCropBox());
        twin.setRotation(page.getRotation());
        copy.removeItem(COSName.ANNOTS); // annotations belong to one page
        return twin;
    }

    /** A ZIP of the files under the given names, answered as "<base>.zip". */
    public static Result zip(List<Path> files, List<String> names, String base, Work work) throws IOException {
        Path zip = work.newFile(".zip");
        try (java.io.OutputStream out = Files.newOutputStream(zip)) {
            writeZip(files, names, out);
        }
        return Result.file(zip, base + ".zip", "application/zip");
    }

    /**
     * The same ZIP written into the answer as it is packed, from the files where they lie: for parts
     * qpdf wrote, which need no check of the result (see Result.writtenByQpdf).
     */
    public static Result zipStreamed(List<Path> files, List<String> names, String base) {
        return Result.streamed(out -> writeZip(files, names, out), base + ".zip", "application/zip").writtenByQpdf();
    }

    private static void writeZip(List<Path> files, List<String> names, java.io.OutputStream target) throws IOException {
        ZipOutputStream z = zipOf(target);
        for (int i = 0; i < files.size(); i++) add(z, files.get(i), names.get(i));
        z.finish();
        z.flush();
    }

    private static ZipOutputStream zipOf(java.io.OutputStream target) {
        ZipOutputStream z = new ZipOutputStream(new java.io.BufferedOutputStream(target, 1 << 16));
        // PDFs hold compressed streams already: the quickest level packs them nearly as small
        z.setLevel(java.util.zip.Deflater.BEST_SPEED);
        return z;
    }

    private static void add(ZipOutputStream z, Path file, String name) throws IOException {
        z.putNextEntry(new ZipEntry(name));
        Files.copy(file, z);
        z.closeEntry();
    }

    /**
     * Packs the parts a running qpdf --split-pages writes into dir ("<prefix><number>.pdf", numbers of
     * one width) into zip as "<base>_<n>.pdf", each as soon as it is complete: once qpdf has begun the
     * next part, or has ended (ended turns true once it has). Answers how many parts it packed, all that
     * lie in the folder.
     */
    public static int zipAsWritten(Path dir, String prefix, String base, java.util.function.BooleanSupplier ended, Path zip)
            throws IOException, InterruptedException {
        try (java.io.OutputStream out = Files.newOutputStream(zip)) {
            ZipOutputStream z = zipOf(out);
            int width = 0;
            int packed = 0;
            while (true) {
                boolean done = ended.getAsBoolean(); // read before the folder: what lies there then is whole
                if (width == 0) width = partWidth(dir, prefix);
                while (width > 0) {
                    Path part = dir.resolve(partName(prefix, packed + 1, width));
                    if (!Files.exists(part) || !done && !Files.exists(dir.resolve(partName(prefix, packed + 2, width)))) break;
                    add(z, part, base + "_" + (packed + 1) + ".pdf");
                    packed++;
                }
                if (done) break;
                Thread.sleep(2);
            }
            long inFolder;
            try (var list = Files.list(dir)) {
                inFolder = list.filter(p -> p.toString().endsWith(".pdf")).count();
            }
            if (inFolder != packed) throw new IOException("qpdf's parts are not numbered as expected (" + inFolder + " written, " + packed + " in order)");
            z.finish();
            z.flush();
            return packed;
        }
    }

    private static String partName(String prefix, int number, int width) {
        String digits = Integer.toString(number);
        return prefix + "0".repeat(Math.max(0, width - digits.length())) + digits + ".pdf";
    }

    /** The width of the part numbers qpdf writes (the digits of the page count), 0 while no part is there. */
    private static int partWidth(Path dir, String prefix) throws IOException {
        try (var list = Files.list(dir)) {
            return list.map(p -> p.getFileName().toString())
                    .filter(n -> n.startsWith(prefix) && n.endsWith(".pdf"))
                    .mapToInt(n -> n.length() - prefix.length() - ".pdf".length())
                    .findFirst().orElse(0);
        }
    }
}

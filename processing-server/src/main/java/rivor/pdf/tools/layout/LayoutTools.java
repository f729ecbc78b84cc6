package rivor.pdf.tools.layout;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.pages.PageTools;

/** Tools that change how pages sit on their sheets: crop, scale, several pages per sheet, booklets, one long page. */
public final class LayoutTools {
    private LayoutTools() {}

    /** A source document opened for a layout tool, and the new document its pages go onto. */
    @FunctionalInterface
    private interface Layout {
        void lay(PDDocument source, PDDocument target, Sheets.Importer importer) throws IOException;
    }

    private static Result relayout(Form form, Work work, Layout layout) throws IOException {
        Form.Upload in = form.singleFile();
        PageTools.pageCount(in, work);
        PDDocument source = Pdfs.open(in, work, List.of());
        PDDocument target = new PDDocument(Pdfs.memory(work));
        try {
            layout.lay(source, target, new Sheets.Importer(target, source));
            target.getDocumentInformation().getCOSObject().addAll(source.getDocumentInformation().getCOSObject());
            return Result.pdf(Pdfs.save(target, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(target);
            Pdfs.closeQuietly(source);
        }
    }

    // ---- crop

    public static Result crop(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        boolean auto = form.bool("autoCrop", false);
        int n = PageTools.pageCount(in, work);
        Set<Integer> pages = PageList.parseSet(form.text("pageNumbers", "all"), n);
        if (pages.isEmpty()) throw ApiError.badRequest("The page selection names no page of the document");
        float x = 0, y = 0, w = 0, h = 0;
        if (!auto) {
            x = (float) form.number("x", Double.NaN);
            y = (float) form.number("y", Double.NaN);
            w = (float) form.number("width", Double.NaN);
            h = (float) form.number("height", Double.NaN);
            for (String f : List.of("x", "y", "width", "height")) if (form.text(f) == null) throw ApiError.missingField(f);
            if (x < 0 || y < 0 || w <= 0 || h <= 0) {
                throw ApiError.badRequest("The crop area needs x and y of at least 0 and a width and height above 0");
            }
        }
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            PDFRenderer renderer = auto ? Rendering.renderer(doc) : null;
            for (int p : pages) {
                PDPage page = doc.getPage(p - 1);
                PDRectangle area = auto ? inkBounds(renderer, p - 1, page) : Sheets.onPage(page, Sheets.shownToPage(page, x, y, w, h));
                if (area == null) {
                    if (auto) continue; // a blank page keeps its size
                    throw ApiError.badRequest("The crop area lies outside page " + p);
                }
                Sheets.cut(page, area);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    /** Resolution of the drawing auto-crop looks at. */
    private static final float AUTO_CROP_DPI = 72;

    /** The part of the page that carries ink (in page coordinates), or null for a blank page. */
    private static PDRectangle inkBounds(PDFRenderer renderer, int index, PDPage page) throws IOException {
        Limits.checkpoint();
        BufferedImage img = renderer.renderImageWithDPI(index, AUTO_CROP_DPI, ImageType.GRAY);
        int iw = img.getWidth();
        int ih = img.getHeight();
        int minX = iw, minY = ih, maxX = -1, maxY = -1;
        var raster = img.getRaster();
        int[] row = new int[iw];
        for (int py = 0; py < ih; py++) {
            raster.getSamples(0, py, iw, 1, 0, row);
            for (int px = 0; px < iw; px++) {
                if (row[px] < 245) {
                    if (px < minX) minX = px;
                    if (px > maxX) maxX = px;
                    if (py < minY) minY = py;
                    if (py > maxY) maxY = py;
                }
            }
        }
        if (maxX < 0) return null;
        float[] shown = Sheets.shownSize(page);
        float sx = shown[0] / iw;
        float sy = shown[1] / ih;
        // one pixel of slack on each side, so anti-aliased edges are kept
        float left = Math.max(0, (minX - 1) * sx);
        float right = Math.min(shown[0], (maxX + 2) * sx);
        float top = Math.max(0, (minY - 1) * sy);
        float bottom = Math.min(shown[1], (maxY + 2) * sy);
        return Sheets.onPage(page, Sheets.shownToPage(page, left, shown[1] - bottom, right - left, bottom - top));
    }

    // ---- scale

    public static Result scalePages(Form form, Work work) throws IOException {
        double factor = form.number("scaleFactor", 1);
        if (!(factor > 0) || factor > 100) throw ApiError.badRequest("The scale factor must be above 0 and at most 100");
        String size = form.text("pageSize", "KEEP");
        PDRectangle paper = size.equalsIgnoreCase("KEEP") ? null
                : Sheets.oriented(Sheets.paper("pageSize", size), form.text("orientation", "PORTRAIT"));
        return relayout(form, work, (source, target, importer) -> {
            for (int i = 0; i < source.getNumberOfPages(); i++) {
                Sheets.Drawing d = importer.page(i);
                float sw = paper == null ? d.width : paper.getWidth();
                float sh = paper == null ? d.height : paper.getHeight();
                float s = Sheets.fit(d, sw, sh) * (float) factor;
                PDPage sheet = Sheets.sheet(target, sw, sh);
                try (PDPageContentStream cs = new PDPageContentStream(target, sheet)) {
                    Sheets.place(cs, d, (sw - d.width * s) / 2, (sh - d.height * s) / 2, s);
                }
            }
        });
    }

    // ---- several pages per sheet

    /** Rows and columns of a multi-page sheet, and the sheet's margins. */
    static final class Grid {
        final int rows;
        final int cols;
        final float width;
        final float height;
        final float inner, top, bottom, left, right;

        Grid(int rows, int cols, float width, float height, float inner, float top, float bottom, float left, float right) {
            this.rows = rows;
            this.cols = cols;
            this.width = width;
            this.height = height;
            this.inner = inner;
            this.top = top;
            this.bottom = bottom;
            this.left = left;
            this.right = right;
        }

        float cellWidth() {
            return (width - left - right) / cols;
        }

        float cellHeight() {
            return (height - top - bottom) / rows;
        }

        /** What is wrong with the layout, or null when every cell keeps room for a page. */
        String problem() {
            if (rows < 1 || cols < 1) return "Rows and columns must be at least 1";
            if (rows * cols > 400) return "At most 400 pages fit on one sheet";
            if (Math.min(Math.min(inner, top), Math.min(Math.min(bottom, left), right)) < 0) return "Margins cannot be negative";
            if (left + right >= width || top + bottom >= height) return "The margins leave no room on the sheet";
            if (cellWidth() - 2 * inner <= 0 || cellHeight() - 2 * inner <= 0) return "The margins leave no room for the pages";
            return null;
        }
    }

    public static Result multiPageLayout(Form form, Work work) throws IOException {
        String mode = form.text("mode", "DEFAULT").toUpperCase(Locale.ROOT);
        int rows;
        int cols;
        if (mode.equals("DEFAULT")) {
            int perSheet = form.integer("pagesPerSheet", 4);
            if (perSheet < 1 || perSheet > 400) throw ApiError.badRequest("pagesPerSheet must be 1 to 400");
            cols = (int) Math.ceil(Math.sqrt(perSheet));
            rows = (int) Math.ceil(perSheet / (double) cols);
        } else if (mode.equals("CUSTOM")) {
            rows = form.integer("rows", 1);
            cols = form.integer("cols", 1);
        } else {
            throw ApiError.badRequest("Unknown mode '" + mode + "'");
        }
        PDRectangle sheetSize = Sheets.oriented(new PDRectangle(Sheets.A4_WIDTH, Sheets.A4_HEIGHT), form.text("orientation", "PORTRAIT"));
        Grid g = new Grid(rows, cols, sheetSize.getWidth(), sheetSize.getHeight(), (float) form.number("innerMargin", 0),
                (float) form.number("topMargin", 0), (float) form.number("bottomMargin", 0),
                (float) form.number("leftMargin", 0), (float) form.number("rightMargin", 0));
        String problem = g.problem();
        if (problem != null) throw ApiError.badRequest(problem);
        boolean byColumns = switch (form.text("arrangement", "BY_ROWS").toUpperCase(Locale.ROOT)) {
            case "BY_ROWS" -> false;
            case "BY_COLUMNS" -> true;
            default -> throw ApiError.badRequest("Unknown arrangement '" + form.text("arrangement") + "'");
        };
        boolean rtl = switch (form.text("readingDirection", "LTR").toUpperCase(Locale.ROOT)) {
            case "LTR" -> false;
            case "RTL" -> true;
            default -> throw ApiError.badRequest("Unknown readingDirection '" + form.text("readingDirection") + "'");
        };
        boolean addBorder = form.bool("addBorder", false);
        float borderWidth = (float) form.number("borderWidth", 1);
        if (addBorder && (borderWidth <= 0 || borderWidth > 50)) throw ApiError.badRequest("borderWidth must be above 0 and at most 50");
        int perSheet = rows * cols;
        return relayout(form, work, (source, target, importer) -> {
            int n = source.getNumberOfPages();
            for (int first = 0; first < n; first += perSheet) {
                PDPage sheet = Sheets.sheet(target, g.width, g.height);
                try (PDPageContentStream cs = new PDPageContentStream(target, sheet)) {
                    for (int k = 0; k < perSheet && first + k < n; k++) {
                        int row = byColumns ? k % rows : k / cols;
                        int col = byColumns ? k / rows : k % cols;
                        if (rtl) col = cols - 1 - col;
                        float x = g.left + col * g.cellWidth() + g.inner;
                        float y = g.height - g.top - (row + 1) * g.cellHeight() + g.inner;
                        PDRectangle placed = Sheets.fitInto(cs, importer.page(first + k), x, y,
                                g.cellWidth() - 2 * g.inner, g.cellHeight() - 2 * g.inner);
                        if (addBorder) Sheets.border(cs, placed, borderWidth);
                    }
                }
            }
        });
    }

    // ---- booklet

    /**
     * The pages (1-based, 0 for a blank) on the left and right half of each printed side of a
     * saddle-stitched booklet of n pages, fronts and backs alternating.
     */
    static List<int[]> bookletSides(int n, boolean spineRight) {
        int total = (n + 3) / 4 * 4;
        List<int[]> sides = new ArrayList<>();
        for (int s = 0; s < total / 4; s++) {
            int[] front = {total - 2 * s, 2 * s + 1};
            int[] back = {2 * s + 2, total - 2 * s - 1};
            for (int[] side : List.of(front, back)) {
                if (spineRight) side = new int[] {side[1], side[0]};
                sides.add(new int[] {side[0] <= n ? side[0] : 0, side[1] <= n ? side[1] : 0});
            }
        }
        return sides;
    }

    public static Result booklet(Form form, Work work) throws IOException {
        int perSheet = form.integer("pagesPerSheet", 2);
        if (perSheet != 2) throw ApiError.badRequest("Booklets are made with 2 pages per side of a sheet");
        boolean spineRight = switch (form.text("spineLocation", "LEFT").toUpperCase(Locale.ROOT)) {
            case "LEFT" -> false;
            case "RIGHT" -> true;
            default -> throw ApiError.badRequest("Unknown spineLocation '" + form.text("spineLocation") + "'");
        };
        boolean addBorder = form.bool("addBorder", false);
        float gutter = form.bool("addGutter", false) ? (float) form.number("gutterSize", 12) : 0;
        if (gutter < 0 || gutter > 500) throw ApiError.badRequest("gutterSize must be 0 to 500 points");
        boolean doubleSided = form.bool("doubleSided", true);
        String pass = form.text("duplexPass", "BOTH").toUpperCase(Locale.ROOT);
        if (!Set.of("BOTH", "FIRST", "SECOND").contains(pass)) throw ApiError.badRequest("Unknown duplexPass '" + pass + "'");
        if (doubleSided) pass = "BOTH";
        boolean turnBacks = form.bool("flipOnShortEdge", false);
        String keep = pass;
        return relayout(form, work, (source, target, importer) -> {
            int n = source.getNumberOfPages();
            float[] size = Sheets.shownSize(source.getPage(0));
            float halfW = size[0];
            float halfH = size[1];
            List<int[]> sides = bookletSides(n, spineRight);
            for (int i = 0; i < sides.size(); i++) {
                boolean back = i % 2 == 1;
                if (keep.equals("FIRST") && back || keep.equals("SECOND") && !back) continue;
                PDPage sheet = Sheets.sheet(target, 2 * halfW + gutter, halfH);
                try (PDPageContentStream cs = new PDPageContentStream(target, sheet)) {
                    for (int half = 0; half < 2; half++) {
                        int p = sides.get(i)[half];
                        if (p == 0) continue;
                        PDRectangle placed = Sheets.fitInto(cs, importer.page(p - 1), half * (halfW + gutter), 0, halfW, halfH);
                        if (addBorder) Sheets.border(cs, placed, 1);
                    }
                }
                if (back && turnBacks) sheet.setRotation(180);
            }
        });
    }

    // ---- one long page

    public static Result singlePage(Form form, Work work) throws IOException {
        return relayout(form, work, (source, target, importer) -> {
            List<Sheets.Drawing> drawings = new ArrayList<>();
            float width = 0;
            float height = 0;
            for (int i = 0; i < source.getNumberOfPages(); i++) {
                Sheets.Drawing d = importer.page(i);
                drawings.add(d);
                width = Math.max(width, d.width);
                height += d.height;
            }
            PDPage sheet = Sheets.sheet(target, width, height);
            try (PDPageContentStream cs = new PDPageContentStream(target, sheet)) {
                float top = height;
                for (Sheets.Drawing d : drawings) {
                    top -= d.height;
                    Sheets.place(cs, d, (width - d.width) / 2, top, 1);
                }
            }
        });
    }
}

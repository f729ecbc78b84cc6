package rivor.pdf.tools.forms;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceEntry;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDCheckBox;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Rendering;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Finds the places on a page where a person is meant to write and makes them fillable. Each page is
 * rendered and read for straight dark rules: an empty box becomes a text field, a small empty square a
 * check box, and a rule with nothing written above it (an underlined blank) a text field on the rule.
 * Works alike on drawn and on scanned forms, as it only looks at the pixels.
 */
public final class FormDetection {
    private FormDetection() {}

    public static final String SUMMARY_HEADER = "X-Vantorel-Detected-Fields";
    /** The confidence a place needs when the request names none. */
    static final double DEFAULT_THRESHOLD = 0.3;
    private static final float DPI = 100;
    private static final double PX = 72.0 / DPI;

    /** A place found: page from 1, its box in page space (points, from the lower left) and how sure the finder is. */
    public record Place(int page, String type, double x, double y, double width, double height, double confidence) {}

    /** file (or fileInput); applyToPdf (true: the PDF with the fields, false: the places as JSON); confThreshold 0..1. */
    public static Result detect(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        boolean apply = form.bool("applyToPdf", true);
        double threshold = form.number("confThreshold", DEFAULT_THRESHOLD);
        if (!(threshold >= 0 && threshold <= 1)) throw ApiError.badRequest("confThreshold must lie between 0 and 1");
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            List<Place> places = new ArrayList<>();
            PDFRenderer renderer = Rendering.renderer(doc);
            for (int i = 0; i < doc.getNumberOfPages(); i++) {
                PDPage page = doc.getPage(i);
                BufferedImage img = renderer.renderImageWithDPI(i, DPI, ImageType.GRAY);
                for (Place p : find(img, i + 1, page)) if (p.confidence() >= threshold && !overlapsWidget(page, p)) places.add(p);
            }
            Json.Obj summary = summary(places);
            if (!apply) {
                List<Object> list = new ArrayList<>();
                for (Place p : places) {
                    list.add(Json.object().put("page", p.page()).put("type", p.type()).put("x", round(p.x())).put("y", round(p.y()))
                            .put("width", round(p.width())).put("height", round(p.height())).put("confidence", round(p.confidence())));
                }
                return Result.json(Json.object().put("fields", list).put("total", places.size())
                        .put("byType", summary.map().get("byType")).put("pagesWithFields", summary.map().get("pagesWithFields")))
                        .withHeader(SUMMARY_HEADER, summary.toString());
            }
            addFields(doc, places);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in)).withHeader(SUMMARY_HEADER, summary.toString());
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    private static double round(double v) {
        return Math.round(v * 100) / 100.0;
    }

    static Json.Obj summary(List<Place> places) {
        Map<String, Integer> byType = new TreeMap<>();
        java.util.Set<Integer> pages = new java.util.TreeSet<>();
        for (Place p : places) {
            byType.merge(p.type(), 1, Integer::sum);
            pages.add(p.page());
        }
        return Json.object().put("total", places.size()).put("byType", byType).put("pagesWithFields", pages.size());
    }

    /** A straight dark run: horizontal (y is its row) or vertical (x is its column), from a to b inclusive. */
    private record Rule(int pos, int a, int b, int thickness) {
        int length() {
            return b - a + 1;
        }
    }

    /** The places on one rendered page. */
    static List<Place> find(BufferedImage img, int pageNo, PDPage page) {
        int w = img.getWidth(), h = img.getHeight();
        boolean[][] dark = new boolean[h][w];
        var raster = img.getRaster();
        int[] row = new int[w];
        for (int y = 0; y < h; y++) {
            raster.getSamples(0, y, w, 1, 0, row);
            for (int x = 0; x < w; x++) dark[y][x] = row[x] < 140;
        }
        List<Rule> horizontal = rules(dark, w, h, true, 9);
        List<Rule> vertical = rules(dark, w, h, false, 9);
        List<Place> out = new ArrayList<>();
        List<int[]> boxes = new ArrayList<>(); // x0, y0, x1, y1 in pixels
        boolean[] usedH = new boolean[horizontal.size()];
        // Rectangles: a top and a bottom rule of the same extent joined by rules at both ends.
        for (int i = 0; i < horizontal.size(); i++) {
            Rule top = horizontal.get(i);
            for (int j = i + 1; j < horizontal.size(); j++) {
                Rule bottom = horizontal.get(j);
                int height = bottom.pos() - top.pos();
                if (height < 8) continue;
                if (height > 120) break;
                if (Math.abs(top.a() - bottom.a()) > 3 || Math.abs(top.b() - bottom.b()) > 3) continue;
                if (!hasSide(vertical, top.a(), top.pos(), bottom.pos()) || !hasSide(vertical, top.b(), top.pos(), bottom.pos())) continue;
                usedH[i] = true;
                usedH[j] = true;
                int[] box = {Math.min(top.a(), bottom.a()), top.pos(), Math.max(top.b(), bottom.b()), bottom.pos()};
                boxes.add(box);
                double ink = ink(dark, box[0] + 3, box[1] + 3, box[2] - 3, box[3] - 3);
                int bw = box[2] - box[0], bh = box[3] - box[1];
                double square = Math.min(bw, bh) / (double) Math.max(bw, bh);
                if (square > 0.8 && bw <= 35) {
                    out.add(place(page, pageNo, "checkbox", box, clamp(square - ink * 4)));
                } else if (bw >= 40) {
                    out.add(place(page, pageNo, "text", box, clamp(1 - ink * 6 - (bh > 60 ? 0.2 : 0))));
                }
                break;
            }
        }
        // Underlined blanks: a rule on its own with nothing written just above it.
        for (int i = 0; i < horizontal.size(); i++) {
            Rule r = horizontal.get(i);
            if (usedH[i] || r.length() < 60 || insideBox(boxes, r)) continue;
            int top = Math.max(0, r.pos() - 22);
            double ink = ink(dark, r.a(), top, r.b(), r.pos() - 2 - r.thickness());
            // the top or bottom edge of something drawn is no rule: a rule has room below it too
            if (ink > 0.02 || ink(dark, r.a(), r.pos() + 2, r.b(), r.pos() + 6) > 0.3) continue;
            int[] box = {r.a(), top, r.b(), r.pos()};
            out.add(place(page, pageNo, "text", box, clamp(0.55 + Math.min(0.35, r.length() / 600.0) - ink * 10)));
        }
        out.sort((a, b) -> a.page() != b.page() ? a.page() - b.page() : Double.compare(b.y(), a.y()) != 0 ? Double.compare(b.y(), a.y())
                : Double.compare(a.x(), b.x()));
        return out;
    }

    private static double clamp(double v) {
        return Math.max(0, Math.min(1, v));
    }

    /** Pixels to page space, the crop box's corner taken into account (rotated pages are read as they are drawn). */
    private static Place place(PDPage page, int pageNo, String type, int[] box, double confidence) {
        PDRectangle crop = page.getCropBox();
        double x = crop.getLowerLeftX() + box[0] * PX;
        double top = crop.getUpperRightY() - box[1] * PX;
        double bottom = crop.getUpperRightY() - box[3] * PX;
        return new Place(pageNo, type, x, bottom, (box[2] - box[0]) * PX, top - bottom, confidence);
    }

    private static boolean insideBox(List<int[]> boxes, Rule r) {
        for (int[] b : boxes) if (r.pos() >= b[1] - 2 && r.pos() <= b[3] + 2 && r.a() >= b[0] - 3 && r.b() <= b[2] + 3) return true;
        return false;
    }

    private static boolean hasSide(List<Rule> vertical, int x, int y0, int y1) {
        for (Rule v : vertical) {
            if (Math.abs(v.pos() - x) <= 3 && v.a() <= y0 + 3 && v.b() >= y1 - 3) return true;
        }
        return false;
    }

    /** The share of dark pixels in a region (0 for an empty region). */
    private static double ink(boolean[][] dark, int x0, int y0, int x1, int y1) {
        if (x1 <= x0 || y1 <= y0) return 0;
        long n = 0, all = 0;
        for (int y = Math.max(0, y0); y <= Math.min(dark.length - 1, y1); y++) {
            for (int x = Math.max(0, x0); x <= Math.min(dark[0].length - 1, x1); x++) {
                all++;
                if (dark[y][x]) n++;
            }
        }
        return all == 0 ? 0 : n / (double) all;
    }

    /**
     * Dark runs at least min pixels long, rows (or columns) of one rule merged; a run may skip a pixel or
     * two (scans break rules up). A rule thicker than 5 pixels is a bar or a picture, not a rule.
     */
    private static List<Rule> rules(boolean[][] dark, int w, int h, boolean horizontal, int min) {
        int lines = horizontal ? h : w, along = horizontal ? w : h;
        List<Rule> raw = new ArrayList<>();
        for (int l = 0; l < lines; l++) {
            int start = -1, gap = 0, filled = 0;
            for (int p = 0; p <= along; p++) {
                boolean d = p < along && (horizontal ? dark[l][p] : dark[p][l]);
                if (d) {
                    if (start < 0) start = p;
                    gap = 0;
                    filled++;
                } else if (start >= 0 && ++gap > 2 || start >= 0 && p == along) {
                    int end = p - gap;
                    // a rule is (nearly) solid; a row through a line of text is broken between the letters
                    if (end - start + 1 >= min && filled >= 0.9 * (end - start + 1)) raw.add(new Rule(l, start, end, 1));
                    start = -1;
                    gap = 0;
                    filled = 0;
                }
            }
        }
        // merge runs on neighbouring lines that cover the same stretch (raw runs come line by line)
        List<Rule> merged = new ArrayList<>();
        List<Integer> active = new ArrayList<>(), next = new ArrayList<>();
        int line = -1;
        for (Rule r : raw) {
            if (r.pos() != line) {
                List<Integer> keep = r.pos() == line + 1 ? next : new ArrayList<>();
                active = keep;
                next = new ArrayList<>();
                line = r.pos();
            }
            int joined = -1;
            for (int k : active) {
                Rule m = merged.get(k);
                if (Math.abs(m.a() - r.a()) <= 3 && Math.abs(m.b() - r.b()) <= 3) {
                    joined = k;
                    break;
                }
            }
            if (joined >= 0) {
                Rule m = merged.get(joined);
                merged.set(joined, new Rule(m.pos(), Math.min(m.a(), r.a()), Math.max(m.b(), r.b()), m.thickness() + 1));
                active.remove(Integer.valueOf(joined));
                next.add(joined);
            } else {
                merged.add(r);
                next.add(merged.size() - 1);
            }
        }
        List<Rule> out = new ArrayList<>();
        for (Rule m : merged) {
            if (m.thickness() > 5) continue;
            // a rule's position is its last line: boxes are measured between the outer edges
            out.add(horizontal ? new Rule(m.pos() + m.thickness() - 1, m.a(), m.b(), m.thickness()) : m);
        }
        out.sort((a, b) -> a.pos() != b.pos() ? a.pos() - b.pos() : a.a() - b.a());
        return out;
    }

    private static boolean overlapsWidget(PDPage page, Place p) {
        try {
            for (PDAnnotation a : page.getAnnotations()) {
                if (!(a instanceof PDAnnotationWidget) || a.getRectangle() == null) continue;
                PDRectangle r = a.getRectangle();
                boolean apart = r.getUpperRightX() < p.x() || r.getLowerLeftX() > p.x() + p.width()
                        || r.getUpperRightY() < p.y() || r.getLowerLeftY() > p.y() + p.height();
                if (!apart) return true;
            }
        } catch (IOException e) {
            return false;
        }
        return false;
    }

    /** The places as fields of the document's form (made when it has none). */
    static void addFields(PDDocument doc, List<Place> places) throws IOException {
        PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
        if (acro == null) {
            acro = new PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(acro);
        }
        PDResources dr = acro.getDefaultResources();
        if (dr == null) {
            dr = new PDResources();
            acro.setDefaultResources(dr);
        }
        dr.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
        if (acro.getDefaultAppearance() == null || acro.getDefaultAppearance().isEmpty()) acro.setDefaultAppearance("/Helv 0 Tf 0 g");
        java.util.Set<String> names = new java.util.HashSet<>();
        for (PDField f : acro.getFieldTree()) names.add(f.getFullyQualifiedName());
        Map<String, Integer> counters = new TreeMap<>();
        for (Place p : places) {
            PDPage page = doc.getPage(p.page() - 1);
            int n = counters.merge(p.type(), 1, Integer::sum);
            String name = p.type() + "_" + n;
            while (names.contains(name)) name = p.type() + "_" + (n = counters.merge(p.type(), 1, Integer::sum));
            names.add(name);
            PDRectangle rect = new PDRectangle((float) p.x(), (float) p.y(), (float) p.width(), (float) p.height());
            PDField field;
            PDAnnotationWidget widget;
            if (p.type().equals("checkbox")) {
                PDCheckBox box = new PDCheckBox(acro);
                box.setPartialName(name);
                widget = box.getWidgets().get(0);
                widget.setRectangle(rect);
                widget.setAppearance(checkAppearance(doc, rect));
                widget.getCOSObject().setItem(COSName.AS, COSName.Off);
                box.getCOSObject().setItem(COSName.V, COSName.Off);
                field = box;
            } else {
                PDTextField text = new PDTextField(acro);
                text.setPartialName(name);
                text.setDefaultAppearance("/Helv " + Math.max(8, Math.min(12, Math.round(p.height() * 0.6))) + " Tf 0 g");
                widget = text.getWidgets().get(0);
                widget.setRectangle(rect);
                field = text;
            }
            widget.setPage(page);
            widget.setPrinted(true);
            page.getAnnotations().add(widget);
            acro.getFields().add(field);
            if (field instanceof PDTextField) ((PDTextField) field).setValue("");
        }
    }

    /** The on (a cross) and off (empty) faces of a check box. */
    private static PDAppearanceDictionary checkAppearance(PDDocument doc, PDRectangle rect) throws IOException {
        PDRectangle bbox = new PDRectangle(rect.getWidth(), rect.getHeight());
        PDAppearanceStream on = new PDAppearanceStream(doc);
        on.setBBox(bbox);
        on.setResources(new PDResources());
        try (PDPageContentStream cs = new PDPageContentStream(doc, on)) {
            float m = Math.min(bbox.getWidth(), bbox.getHeight()) * 0.2f;
            cs.setLineWidth(1.2f);
            cs.moveTo(m, m);
            cs.lineTo(bbox.getWidth() - m, bbox.getHeight() - m);
            cs.moveTo(m, bbox.getHeight() - m);
            cs.lineTo(bbox.getWidth() - m, m);
            cs.stroke();
        }
        PDAppearanceStream off = new PDAppearanceStream(doc);
        off.setBBox(bbox);
        off.setResources(new PDResources());
        org.apache.pdfbox.cos.COSDictionary normal = new org.apache.pdfbox.cos.COSDictionary();
        normal.setItem(COSName.getPDFName("Yes"), on);
        normal.setItem(COSName.Off, off);
        PDAppearanceDictionary ap = new PDAppearanceDictionary();
        ap.setNormalAppearance(new PDAppearanceEntry(normal));
        return ap;
    }
}

package rivor.pdf.tools.security;

import java.awt.BasicStroke;
import java.awt.Shape;
import java.awt.geom.AffineTransform;
import java.awt.geom.Area;
import java.awt.geom.NoninvertibleTransformException;
import java.awt.geom.Path2D;
import java.awt.geom.PathIterator;
import java.awt.geom.Rectangle2D;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSFloat;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSNumber;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.text.PDFTextStripperByArea;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * The server's half of areas the user redacted by hand in the viewer. The viewer's engine has taken out the text
 * under each area and overwritten the image pixels under it; drawings that lie partly under an area, and annotations,
 * are left to this step. Every filled or stroked path of the page's content loses the part under the areas (the
 * outline of what stays is written in its place, with the same colour; a stroke becomes the filled outline of what
 * it drew), and every annotation an area touches is removed, a form field's widget with its place in the field tree.
 * Then no text may be left under any area (text the viewer's engine could not reach, inside a form object say): such
 * a file is refused rather than answered.
 */
public final class AreaRedaction {
    private AreaRedaction() {}

    static final int MAX_AREAS = 10_000;

    public static Result redactAreas(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Map<Integer, List<Rectangle2D>> areas = areas(form.required("areas"));
        Path out;
        Map<String, Integer> report;
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            report = redact(doc, areas);
            verifyNoText(doc, areas);
            out = Pdfs.save(doc, work);
        }
        return Result.pdf(out, Pdfs.pdfName(in)).withHeader(RedactTool.REPORT_HEADER, Json.write(report));
    }

    /**
     * Areas as a flat JSON list of numbers, five per area: the page (from 1), then x, y, width and height in points
     * from the top left corner of the page's crop box. Grouped by page.
     */
    static Map<Integer, List<Rectangle2D>> areas(String text) {
        List<String> numbers = Json.readTextList(text);
        if (numbers == null || numbers.isEmpty() || numbers.size() % 5 != 0) {
            throw ApiError.badRequest("areas must be a list of five numbers per area: page, x, y, width, height");
        }
        if (numbers.size() / 5 > MAX_AREAS) throw ApiError.badRequest("at most " + MAX_AREAS + " areas");
        Map<Integer, List<Rectangle2D>> out = new TreeMap<>();
        for (int i = 0; i < numbers.size(); i += 5) {
            double[] v = new double[5];
            for (int k = 0; k < 5; k++) {
                try {
                    v[k] = Double.parseDouble(numbers.get(i + k));
                } catch (NumberFormatException e) {
                    throw ApiError.badRequest("areas must hold numbers");
                }
                if (!Double.isFinite(v[k]) || Math.abs(v[k]) > 1e6) throw ApiError.badRequest("areas must hold finite numbers");
            }
            if (v[0] < 1 || v[0] != Math.rint(v[0]) || v[3] < 0 || v[4] < 0) {
                throw ApiError.badRequest("an area needs a page from 1 and a size that is not negative");
            }
            out.computeIfAbsent((int) v[0], k -> new ArrayList<>()).add(new Rectangle2D.Double(v[1], v[2], v[3], v[4]));
        }
        return out;
    }

    /** Cuts and removes what lies under the areas; answers what changed: "paths" and "annotations" with their counts. */
    static Map<String, Integer> redact(PDDocument doc, Map<Integer, List<Rectangle2D>> areas) throws IOException {
        int paths = 0;
        int annotations = 0;
        for (Map.Entry<Integer, List<Rectangle2D>> e : areas.entrySet()) {
            Limits.checkpoint();
            if (e.getKey() > doc.getNumberOfPages()) {
                throw ApiError.badRequest("an area lies on page " + e.getKey() + " of a document of " + doc.getNumberOfPages() + " pages");
            }
            PDPage page = doc.getPage(e.getKey() - 1);
            PDRectangle crop = page.getCropBox();
            Area boxes = new Area();
            for (Rectangle2D r : e.getValue()) {
                boxes.add(new Area(new Rectangle2D.Double(crop.getLowerLeftX() + r.getX(),
                        crop.getUpperRightY() - r.getY() - r.getHeight(), r.getWidth(), r.getHeight())));
            }
            if (boxes.isEmpty()) continue;
            paths += cutPaths(doc, page, boxes);
            annotations += removeAnnotations(doc, page, boxes);
        }
        Map<String, Integer> report = new LinkedHashMap<>();
        if (paths > 0) report.put("paths", paths);
        if (annotations > 0) report.put("annotations", annotations);
        return report;
    }

    /** Throws when text is still found under an area. */
    static void verifyNoText(PDDocument doc, Map<Integer, List<Rectangle2D>> areas) throws IOException {
        for (Map.Entry<Integer, List<Rectangle2D>> e : areas.entrySet()) {
            Limits.checkpoint();
            PDFTextStripperByArea stripper = new PDFTextStripperByArea();
            List<Rectangle2D> boxes = e.getValue();
            for (int i = 0; i < boxes.size(); i++) stripper.addRegion("area" + i, boxes.get(i));
            stripper.extractRegions(doc.getPage(e.getKey() - 1));
            for (int i = 0; i < boxes.size(); i++) {
                if (!stripper.getTextForRegion("area" + i).isBlank()) {
                    throw new ApiError(500, "redaction-incomplete", "Text remains under a redacted area on page " + e.getKey()
                            + ". No file was produced.");
                }
            }
        }
    }

    // --- paths ---

    private static final Set<String> FILLS = Set.of("f", "F", "f*", "B", "B*", "b", "b*");
    private static final Set<String> STROKES = Set.of("S", "s", "B", "B*", "b", "b*");
    private static final Set<String> CLOSING = Set.of("s", "b", "b*");
    private static final Set<String> EVEN_ODD = Set.of("f*", "B*", "b*");
    private static final Set<String> BUILDING = Set.of("m", "l", "c", "v", "y", "h", "re");
    private static final Map<String, String> AS_FILL_COLOUR = Map.of("CS", "cs", "SC", "sc", "SCN", "scn", "G", "g", "RG", "rg", "K", "k");

    /** What of the graphics state a stroke's outline needs. */
    private static final class State {
        AffineTransform ctm = new AffineTransform();
        float width = 1;
        int cap = BasicStroke.CAP_BUTT;
        int join = BasicStroke.JOIN_MITER;
        float miter = 10;
        float[] dash;
        float phase;
        /** The stroke colour's operators with their operands, as last set. */
        List<Object> strokeColour = List.of();

        State copy() {
            State s = new State();
            s.ctm = new AffineTransform(ctm);
            s.width = width;
            s.cap = cap;
            s.join = join;
            s.miter = miter;
            s.dash = dash;
            s.phase = phase;
            s.strokeColour = strokeColour;
            return s;
        }
    }

    /** Rewrites the page's content with every painted path cut by the boxes (page space); answers how many were cut. */
    static int cutPaths(PDDocument doc, PDPage page, Area boxes) throws IOException {
        PDFStreamParser parser = new PDFStreamParser(page);
        parser.parse();
        List<Object> tokens = parser.getTokens();
        List<Object> out = new ArrayList<>(tokens.size() + 64);
        List<Object> operands = new ArrayList<>();
        List<Object> building = new ArrayList<>();
        Deque<State> saved = new ArrayDeque<>();
        State gs = new State();
        Path2D.Double path = null;
        Operator clip = null;
        int cut = 0;
        for (Object t : tokens) {
            if (!(t instanceof Operator)) {
                operands.add(t);
                continue;
            }
            Operator op = (Operator) t;
            String name = op.getName();
            if (BUILDING.contains(name)) {
                if (path == null) path = new Path2D.Double();
                build(path, name, numbers(operands));
                building.addAll(operands);
                building.add(op);
            } else if (name.equals("W") || name.equals("W*")) {
                clip = op;
            } else if (FILLS.contains(name) || STROKES.contains(name) || name.equals("n")) {
                if (path != null && !name.equals("n") && paintCut(out, gs, path, name, boxes)) {
                    cut++;
                    if (clip != null) {
                        out.addAll(building);
                        out.add(clip);
                        out.add(Operator.getOperator("n"));
                    }
                } else {
                    out.addAll(building);
                    if (clip != null) out.add(clip);
                    out.addAll(operands);
                    out.add(op);
                }
                path = null;
                clip = null;
                building.clear();
            } else {
                // Anything else ends a path that was never painted; it is kept as it was.
                out.addAll(building);
                if (clip != null) out.add(clip);
                path = null;
                clip = null;
                building.clear();
                gs = track(gs, saved, name, operands);
                out.addAll(operands);
                out.add(op);
            }
            operands.clear();
        }
        out.addAll(building);
        out.addAll(operands);
        if (cut == 0) return 0;
        PDStream stream = new PDStream(doc);
        try (OutputStream os = stream.createOutputStream(COSName.FLATE_DECODE)) {
            new ContentStreamWriter(os).writeTokens(out);
        }
        page.setContents(stream);
        return cut;
    }

    private static State track(State gs, Deque<State> saved, String name, List<Object> operands) {
        float[] n = numbers(operands);
        switch (name) {
            case "q" -> saved.push(gs.copy());
            case "Q" -> {
                if (!saved.isEmpty()) return saved.pop();
            }
            case "cm" -> {
                if (n.length == 6) gs.ctm.concatenate(new AffineTransform(n[0], n[1], n[2], n[3], n[4], n[5]));
            }
            case "w" -> {
                if (n.length == 1) gs.width = Math.abs(n[0]);
            }
            case "J" -> {
                if (n.length == 1) gs.cap = n[0] == 1 ? BasicStroke.CAP_ROUND : n[0] == 2 ? BasicStroke.CAP_SQUARE : BasicStroke.CAP_BUTT;
            }
            case "j" -> {
                if (n.length == 1) gs.join = n[0] == 1 ? BasicStroke.JOIN_ROUND : n[0] == 2 ? BasicStroke.JOIN_BEVEL : BasicStroke.JOIN_MITER;
            }
            case "M" -> {
                if (n.length == 1) gs.miter = Math.max(1, n[0]);
            }
            case "d" -> dash(gs, operands);
            case "G", "RG", "K" -> gs.strokeColour = withOperator(operands, name);
            case "CS" -> gs.strokeColour = withOperator(operands, name);
            case "SC", "SCN" -> {
                List<Object> colour = new ArrayList<>();
                // A colour space set before stays with the colour.
                int cs = gs.strokeColour.indexOf(Operator.getOperator("CS"));
                if (cs >= 0) colour.addAll(gs.strokeColour.subList(0, cs + 1));
                colour.addAll(withOperator(operands, name));
                gs.strokeColour = colour;
            }
            default -> { }
        }
        return gs;
    }

    private static List<Object> withOperator(List<Object> operands, String name) {
        List<Object> out = new ArrayList<>(operands);
        out.add(Operator.getOperator(name));
        return out;
    }

    private static void dash(State gs, List<Object> operands) {
        gs.dash = null;
        if (operands.size() != 2 || !(operands.get(0) instanceof COSArray a) || !(operands.get(1) instanceof COSNumber p)) return;
        float[] d = new float[a.size()];
        float sum = 0;
        for (int i = 0; i < a.size(); i++) {
            if (!(a.getObject(i) instanceof COSNumber v) || v.floatValue() < 0) return;
            d[i] = v.floatValue();
            sum += d[i];
        }
        if (d.length > 0 && sum > 0) {
            gs.dash = d;
            gs.phase = Math.max(0, p.floatValue());
        }
    }

    private static float[] numbers(List<Object> operands) {
        float[] n = new float[operands.size()];
        for (int i = 0; i < n.length; i++) {
            if (!(operands.get(i) instanceof COSNumber v)) return new float[0];
            n[i] = v.floatValue();
        }
        return n;
    }

    private static void build(Path2D.Double path, String name, float[] n) {
        boolean started = path.getCurrentPoint() != null;
        switch (name) {
            case "m" -> {
                if (n.length == 2) path.moveTo(n[0], n[1]);
            }
            case "l" -> {
                if (n.length == 2 && started) path.lineTo(n[0], n[1]);
            }
            case "c" -> {
                if (n.length == 6 && started) path.curveTo(n[0], n[1], n[2], n[3], n[4], n[5]);
            }
            case "v" -> {
                if (n.length == 4 && started) {
                    var p = path.getCurrentPoint();
                    path.curveTo(p.getX(), p.getY(), n[0], n[1], n[2], n[3]);
                }
            }
            case "y" -> {
                if (n.length == 4 && started) path.curveTo(n[0], n[1], n[2], n[3], n[2], n[3]);
            }
            case "h" -> {
                if (started) path.closePath();
            }
            case "re" -> {
                if (n.length == 4) {
                    path.moveTo(n[0], n[1]);
                    path.lineTo(n[0] + n[2], n[1]);
                    path.lineTo(n[0] + n[2], n[1] + n[3]);
                    path.lineTo(n[0], n[1] + n[3]);
                    path.closePath();
                }
            }
            default -> { }
        }
    }

    /**
     * Writes the painting of `path` less the boxes when the painting reaches under them; answers false (nothing
     * written) when it does not.
     */
    private static boolean paintCut(List<Object> out, State gs, Path2D.Double path, String paint, Area boxes) {
        Area under;
        try {
            under = boxes.createTransformedArea(gs.ctm.createInverse());
        } catch (NoninvertibleTransformException e) {
            return false; // drawn flat: it covers nothing
        }
        Path2D.Double shape = new Path2D.Double(path);
        shape.setWindingRule(EVEN_ODD.contains(paint) ? Path2D.WIND_EVEN_ODD : Path2D.WIND_NON_ZERO);
        if (CLOSING.contains(paint)) shape.closePath();
        Area fill = FILLS.contains(paint) ? new Area(shape) : null;
        Area stroke = STROKES.contains(paint) ? new Area(stroke(gs).createStrokedShape(shape)) : null;
        if (!touches(fill, under) && !touches(stroke, under)) return false;
        if (fill != null) {
            fill.subtract(under);
            if (!fill.isEmpty()) emitFilled(out, fill);
        }
        if (stroke != null) {
            stroke.subtract(under);
            if (!stroke.isEmpty()) {
                out.add(Operator.getOperator("q"));
                List<Object> colour = gs.strokeColour.isEmpty() ? List.of(COSInteger.ZERO, Operator.getOperator("G")) : gs.strokeColour;
                for (Object o : colour) {
                    out.add(o instanceof Operator op ? Operator.getOperator(AS_FILL_COLOUR.getOrDefault(op.getName(), op.getName())) : o);
                }
                emitFilled(out, stroke);
                out.add(Operator.getOperator("Q"));
            }
        }
        return true;
    }

    private static boolean touches(Area painted, Area under) {
        if (painted == null || painted.isEmpty()) return false;
        Area both = new Area(painted);
        both.intersect(under);
        return !both.isEmpty();
    }

    private static BasicStroke stroke(State gs) {
        // A width of 0 is the thinnest line the device draws: about a third of a point on the page.
        double scale = Math.sqrt(Math.abs(gs.ctm.getDeterminant()));
        float width = gs.width > 0 ? gs.width : (float) (0.3 / (scale > 0 ? scale : 1));
        return gs.dash != null
                ? new BasicStroke(width, gs.cap, gs.join, gs.miter, gs.dash, gs.phase)
                : new BasicStroke(width, gs.cap, gs.join, gs.miter);
    }

    private static void emitFilled(List<Object> out, Shape shape) {
        PathIterator it = shape.getPathIterator(null);
        double[] c = new double[6];
        double x = 0;
        double y = 0;
        for (; !it.isDone(); it.next()) {
            switch (it.currentSegment(c)) {
                case PathIterator.SEG_MOVETO -> {
                    add(out, "m", c[0], c[1]);
                    x = c[0];
                    y = c[1];
                }
                case PathIterator.SEG_LINETO -> {
                    add(out, "l", c[0], c[1]);
                    x = c[0];
                    y = c[1];
                }
                case PathIterator.SEG_QUADTO -> {
                    add(out, "c", x + 2 * (c[0] - x) / 3, y + 2 * (c[1] - y) / 3,
                            c[2] + 2 * (c[0] - c[2]) / 3, c[3] + 2 * (c[1] - c[3]) / 3, c[2], c[3]);
                    x = c[2];
                    y = c[3];
                }
                case PathIterator.SEG_CUBICTO -> {
                    add(out, "c", c[0], c[1], c[2], c[3], c[4], c[5]);
                    x = c[4];
                    y = c[5];
                }
                default -> out.add(Operator.getOperator("h"));
            }
        }
        out.add(Operator.getOperator(it.getWindingRule() == PathIterator.WIND_EVEN_ODD ? "f*" : "f"));
    }

    private static void add(List<Object> out, String op, double... values) {
        for (double v : values) out.add(new COSFloat((float) v));
        out.add(Operator.getOperator(op));
    }

    // --- annotations ---

    /** Removes every annotation whose rectangle meets the boxes, widgets from the field tree too; answers how many. */
    static int removeAnnotations(PDDocument doc, PDPage page, Area boxes) throws IOException {
        List<PDAnnotation> kept = new ArrayList<>();
        Set<COSDictionary> removed = new java.util.HashSet<>();
        List<PDAnnotation> all = page.getAnnotations();
        for (PDAnnotation a : all) {
            PDRectangle r = a.getRectangle();
            boolean hit = r != null && boxes.intersects(Math.min(r.getLowerLeftX(), r.getUpperRightX()),
                    Math.min(r.getLowerLeftY(), r.getUpperRightY()), Math.max(Math.abs(r.getWidth()), 0.001),
                    Math.max(Math.abs(r.getHeight()), 0.001));
            if (hit) removed.add(a.getCOSObject());
        }
        if (removed.isEmpty()) return 0;
        for (PDAnnotation a : all) {
            COSDictionary d = a.getCOSObject();
            // A pop-up goes with the annotation it belongs to.
            COSBase parent = d.getDictionaryObject(COSName.PARENT);
            boolean popupOfRemoved = COSName.getPDFName("Popup").equals(d.getCOSName(COSName.SUBTYPE)) && parent instanceof COSDictionary p && removed.contains(p);
            if (removed.contains(d) || popupOfRemoved) {
                if (COSName.getPDFName("Widget").equals(d.getCOSName(COSName.SUBTYPE))) detachField(doc, d);
            } else {
                kept.add(a);
            }
        }
        page.setAnnotations(kept);
        return all.size() - kept.size();
    }

    /** Takes a widget (or an emptied field) out of its parent's kids, or out of the form's fields. */
    private static void detachField(PDDocument doc, COSDictionary node) {
        COSBase parent = node.getDictionaryObject(COSName.PARENT);
        if (parent instanceof COSDictionary p && p.getDictionaryObject(COSName.KIDS) instanceof COSArray kids) {
            kids.removeObject(node);
            if (kids.size() == 0) detachField(doc, p);
            return;
        }
        if (doc.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.ACRO_FORM) instanceof COSDictionary form
                && form.getDictionaryObject(COSName.FIELDS) instanceof COSArray fields) {
            fields.removeObject(node);
        }
    }
}

package rivor.pdf.tools.security;

import java.awt.Color;
import java.awt.geom.Point2D;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.regex.PatternSyntaxException;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSFloat;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSNumber;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDFontDescriptor;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.graphics.state.PDTextState;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.text.PDFTextStripper;
import org.apache.pdfbox.text.TextPosition;
import org.apache.pdfbox.util.Matrix;
import org.apache.pdfbox.util.Vector;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Automatic redaction: every occurrence of the given words or patterns is taken out of the page's content
 * (the glyphs are cut from the text operators, the text after them keeps its place) and its area is painted.
 * A page whose matches cannot be cut out of its own content (text inside form objects, say) is turned into an
 * image of itself, so no matched text survives in any case. The rest of the document (annotations, fields,
 * bookmarks, metadata and the like) loses the words too ({@link Elsewhere}), and the saved file is read back and
 * searched for them before it is answered ({@link RedactionCheck}).
 */
public final class RedactTool {
    static final int IMAGE_DPI = 150;

    private RedactTool() {}

    /** Header naming what the redaction changed outside the pages' content, as JSON: place → entries changed. */
    public static final String REPORT_HEADER = "X-Vantorel-Redacted-Elsewhere";

    public static Result autoRedact(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<Pattern> patterns = patterns(form);
        Color color = color(form.text("redactColor", "000000"));
        double padding = form.number("customPadding", 0.1);
        if (padding < 0 || padding > 10) throw ApiError.badRequest("customPadding must be 0 to 10");
        boolean toImage = form.bool("convertPDFToImage", false);
        Set<String> words = new LinkedHashSet<>();
        if (!form.bool("useRegex", false)) {
            for (String line : form.text("listOfText", "").split("\r?\n")) if (!line.isBlank()) words.add(line.trim());
        }
        Path out;
        Map<String, Integer> elsewhere;
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            elsewhere = redact(doc, patterns, color, (float) padding, toImage, words);
            out = Pdfs.save(doc, work);
        }
        RedactionCheck.verify(out, patterns, words, form.bool("wholeWordSearch", false));
        return Result.pdf(out, Pdfs.pdfName(in)).withHeader(REPORT_HEADER, Json.write(elsewhere));
    }

    static List<Pattern> patterns(Form form) {
        String list = form.text("listOfText", "");
        boolean regex = form.bool("useRegex", false);
        boolean whole = form.bool("wholeWordSearch", false);
        int flags = form.bool("caseSensitive", false) ? 0 : Pattern.CASE_INSENSITIVE | Pattern.UNICODE_CASE;
        List<Pattern> out = new ArrayList<>();
        for (String line : list.split("\r?\n")) {
            String word = line.trim();
            if (word.isEmpty()) continue;
            String body = regex ? word : Pattern.quote(word);
            if (whole) body = "(?<![\\p{L}\\p{N}_])(?:" + body + ")(?![\\p{L}\\p{N}_])";
            try {
                out.add(Pattern.compile(body, flags));
            } catch (PatternSyntaxException e) {
                throw ApiError.badRequest("Invalid pattern '" + word + "': " + e.getDescription());
            }
        }
        if (out.isEmpty()) throw ApiError.badRequest("listOfText must name at least one word to redact");
        return out;
    }

    static Color color(String hex) {
        String h = hex.startsWith("#") ? hex.substring(1) : hex;
        if (!h.matches("[0-9a-fA-F]{6}")) throw ApiError.badRequest("redactColor must be a colour like 000000");
        return new Color(Integer.parseInt(h, 16));
    }

    /**
     * Redacts the pages and everything else the document holds; {@code words} gains every text matched. Answers
     * what changed outside the pages' content, by place.
     */
    static Map<String, Integer> redact(PDDocument doc, List<Pattern> patterns, Color color, float padding, boolean toImage,
            Set<String> words) throws IOException {
        Elsewhere rest = new Elsewhere(patterns, words);
        rest.run(doc);
        PDFRenderer renderer = null;
        for (int i = 0; i < doc.getNumberOfPages(); i++) {
            Limits.checkpoint();
            PDPage page = doc.getPage(i);
            PageScan scan = PageScan.of(doc, i);
            List<Rectangle2D> boxes = new ArrayList<>();
            boolean cutAll = scan.cut(patterns, boxes, words);
            if (!boxes.isEmpty()) {
                if (cutAll) scan.rewrite(doc, page);
                paint(doc, page, boxes, color, padding);
            }
            // Whatever could not be cut (or was missed) goes with the page's vector content.
            boolean stillThere = !boxes.isEmpty() && (!cutAll || PageScan.of(doc, i).matches(patterns));
            if (toImage || stillThere) {
                if (renderer == null) renderer = Rendering.renderer(doc);
                toImage(doc, page, renderer.renderImageWithDPI(i, IMAGE_DPI, ImageType.RGB));
                // The picture shows the annotations and fields as they were drawn: nothing else stays on the page.
                if (toImage) page.getCOSObject().removeItem(COSName.ANNOTS);
            }
        }
        if (toImage) {
            COSDictionary root = doc.getDocumentCatalog().getCOSObject();
            root.removeItem(COSName.ACRO_FORM);
            root.removeItem(COSName.STRUCT_TREE_ROOT);
            root.removeItem(COSName.MARK_INFO);
        }
        return rest.changed;
    }

    private static void paint(PDDocument doc, PDPage page, List<Rectangle2D> boxes, Color color, float padding) throws IOException {
        try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
            cs.setNonStrokingColor(color);
            for (Rectangle2D r : boxes) {
                cs.addRect((float) r.getX() - padding, (float) r.getY() - padding,
                        (float) r.getWidth() + 2 * padding, (float) r.getHeight() + 2 * padding);
            }
            cs.fill();
        }
    }

    /** Replaces the page by a picture of it: nothing of its text or drawing operators is left. */
    private static void toImage(PDDocument doc, PDPage page, BufferedImage image) throws IOException {
        float w = image.getWidth() * 72f / IMAGE_DPI;
        float h = image.getHeight() * 72f / IMAGE_DPI;
        PDRectangle box = new PDRectangle(w, h);
        page.setRotation(0);
        page.setMediaBox(box);
        page.setCropBox(box);
        page.getCOSObject().removeItem(COSName.BLEED_BOX);
        page.getCOSObject().removeItem(COSName.TRIM_BOX);
        page.getCOSObject().removeItem(COSName.ART_BOX);
        page.setResources(new PDResources());
        PDImageXObject x = LosslessFactory.createFromImage(doc, image);
        page.setContents(new PDStream(doc));
        try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.OVERWRITE, true)) {
            cs.drawImage(x, 0, 0, w, h);
        }
    }

    /** One glyph as drawn by the page: where it sits, and where it lives in the content when it can be cut. */
    static final class Glyph {
        final int op;        // index of the page-level text operator, -1 when drawn by nested content
        final int string;    // which string of that operator (TJ arrays hold several)
        final int start, end; // its bytes in that string
        final float adjust;  // the TJ adjustment that keeps the text after it in place
        final Rectangle2D box;

        Glyph(int op, int string, int start, int end, float adjust, Rectangle2D box) {
            this.op = op;
            this.string = string;
            this.start = start;
            this.end = end;
            this.adjust = adjust;
            this.box = box;
        }
    }

    /** Reads one page's text with the glyph behind every character. */
    static final class PageScan extends PDFTextStripper {
        private static final java.util.Set<String> SHOW = java.util.Set.of("Tj", "TJ", "'", "\"");
        final StringBuilder text = new StringBuilder();
        final List<Glyph> byChar = new ArrayList<>();
        final List<Glyph> cuts = new ArrayList<>();
        private final Map<TextPosition, Glyph> glyphOf = new IdentityHashMap<>();
        private int depth;
        private int opIndex = -1;
        private String opName = "";
        private int stringOrdinal;
        private InputStream codes;
        private int codesLength;
        private Glyph current;

        private PageScan() throws IOException {
            setSortByPosition(false);
            setSuppressDuplicateOverlappingText(false);
        }

        static PageScan of(PDDocument doc, int index) throws IOException {
            PageScan s = new PageScan();
            s.setStartPage(index + 1);
            s.setEndPage(index + 1);
            s.getText(doc);
            return s;
        }

        /** Reads the text an appearance or other form object draws, as if it were a page of its own. */
        static PageScan ofForm(PDDocument doc, PDFormXObject form) throws IOException {
            PDRectangle bbox = form.getBBox();
            PDPage page = new PDPage(bbox != null ? bbox : PDRectangle.LETTER);
            page.setResources(form.getResources() != null ? form.getResources() : new PDResources());
            page.getCOSObject().setItem(COSName.CONTENTS, form.getCOSObject());
            // A scratch document holding only this page; closing it closes only what it made itself.
            try (PDDocument scratch = new PDDocument()) {
                scratch.addPage(page);
                PageScan s = new PageScan();
                s.getText(scratch);
                return s;
            }
        }

        boolean matches(List<Pattern> patterns) {
            for (Pattern p : patterns) if (p.matcher(text).find()) return true;
            return false;
        }

        /** Marks every matched glyph for cutting and collects the areas; false when a match cannot be cut. */
        boolean cut(List<Pattern> patterns, List<Rectangle2D> boxes, Set<String> matched) {
            boolean all = true;
            for (Pattern p : patterns) {
                Matcher m = p.matcher(text);
                while (m.find()) {
                    if (m.end() > m.start()) matched.add(m.group());
                    Rectangle2D area = null;
                    for (int c = m.start(); c < m.end(); c++) {
                        Glyph g = byChar.get(c);
                        if (g == null) continue;
                        if (g.op < 0) all = false;
                        else if (!cuts.contains(g)) cuts.add(g);
                        if (area == null) area = (Rectangle2D) g.box.clone();
                        else area.add(g.box);
                    }
                    if (area != null) boxes.add(area);
                    if (m.end() == m.start()) {
                        if (m.end() >= text.length()) break;
                        m.region(m.end() + 1, text.length());
                    }
                }
            }
            return all;
        }

        @Override
        protected void processOperator(Operator operator, List<COSBase> operands) throws IOException {
            if (depth == 0) {
                opIndex++;
                opName = operator.getName();
                stringOrdinal = 0;
            }
            depth++;
            try {
                super.processOperator(operator, operands);
            } finally {
                depth--;
            }
        }

        @Override
        protected void showText(byte[] string) throws IOException {
            codes = new ByteArrayInputStream(string);
            codesLength = string.length;
            try {
                super.showText(string);
            } finally {
                codes = null;
                stringOrdinal++;
            }
        }

        @Override
        protected void showGlyph(Matrix trm, PDFont font, int code, String unicode, Vector displacement) throws IOException {
            PDTextState ts = getGraphicsState().getTextState();
            PDFont f = font;
            int start = -1, end = -1;
            if (codes != null) {
                start = codesLength - codes.available();
                f.readCode(codes);
                end = codesLength - codes.available();
            }
            boolean top = SHOW.contains(opName) && start >= 0;
            float size = ts.getFontSize();
            float advance = f.isVertical() ? displacement.getY() : displacement.getX();
            float extra = ts.getCharacterSpacing() + (end - start == 1 && code == 32 ? ts.getWordSpacing() : 0);
            float adjust = size == 0 ? 0 : -(advance * size + extra) * 1000f / size;
            current = new Glyph(top ? opIndex : -1, stringOrdinal, start, end, adjust, box(trm, f, advance));
            try {
                super.showGlyph(trm, font, code, unicode, displacement);
            } finally {
                current = null;
            }
        }

        private static Rectangle2D box(Matrix trm, PDFont font, float advance) {
            float ascent = 0.9f, descent = -0.25f;
            PDFontDescriptor d = font.getFontDescriptor();
            if (d != null) {
                if (d.getAscent() > 0) ascent = Math.min(d.getAscent() / 1000f, 1.2f);
                if (d.getDescent() < 0) descent = Math.max(d.getDescent() / 1000f, -0.5f);
            }
            float w = advance == 0 ? 0.5f : advance;
            Rectangle2D r = null;
            for (float[] c : new float[][] {{0, descent}, {w, descent}, {0, ascent}, {w, ascent}}) {
                Point2D.Float p = trm.transformPoint(c[0], c[1]);
                if (r == null) r = new Rectangle2D.Float(p.x, p.y, 0, 0);
                else r.add(p);
            }
            return r;
        }

        @Override
        protected void processTextPosition(TextPosition text) {
            if (current != null) glyphOf.put(text, current);
            super.processTextPosition(text);
        }

        @Override
        protected void writeString(String ignored, List<TextPosition> positions) {
            for (TextPosition p : positions) {
                String u = p.getUnicode();
                if (u == null) continue;
                Glyph g = glyphOf.get(p);
                for (int i = 0; i < u.length(); i++) {
                    text.append(u.charAt(i));
                    byChar.add(g);
                }
            }
        }

        @Override
        protected void writeWordSeparator() {
            separator(' ');
        }

        @Override
        protected void writeLineSeparator() {
            separator('\n');
        }

        private void separator(char c) {
            if (text.length() > 0 && Character.isWhitespace(text.charAt(text.length() - 1))) return;
            text.append(c);
            byChar.add(null);
        }

        /** Writes the page's content again without the marked glyphs. */
        void rewrite(PDDocument doc, PDPage page) throws IOException {
            Map<Integer, Map<Integer, TreeMap<Integer, Glyph>>> byOp = new HashMap<>();
            for (Glyph g : cuts) {
                byOp.computeIfAbsent(g.op, k -> new HashMap<>()).computeIfAbsent(g.string, k -> new TreeMap<>()).put(g.start, g);
            }
            PDFStreamParser parser = new PDFStreamParser(page);
            parser.parse();
            List<Object> tokens = parser.getTokens();
            List<Object> out = new ArrayList<>(tokens.size() + 16);
            List<Object> operands = new ArrayList<>();
            int index = -1;
            for (Object t : tokens) {
                if (!(t instanceof Operator)) {
                    operands.add(t);
                    continue;
                }
                index++;
                Operator op = (Operator) t;
                Map<Integer, TreeMap<Integer, Glyph>> strings = byOp.get(index);
                if (strings == null) {
                    out.addAll(operands);
                    out.add(op);
                } else {
                    rewriteShow(op, operands, strings, out);
                }
                operands.clear();
            }
            out.addAll(operands);
            PDStream stream = new PDStream(doc);
            try (OutputStream os = stream.createOutputStream(COSName.FLATE_DECODE)) {
                new ContentStreamWriter(os).writeTokens(out);
            }
            page.setContents(stream);
        }

        private static void rewriteShow(Operator op, List<Object> operands, Map<Integer, TreeMap<Integer, Glyph>> strings, List<Object> out) {
            String name = op.getName();
            COSArray array = new COSArray();
            if (name.equals("TJ")) {
                int ordinal = 0;
                COSArray old = operands.isEmpty() || !(operands.get(operands.size() - 1) instanceof COSArray)
                        ? new COSArray() : (COSArray) operands.get(operands.size() - 1);
                for (COSBase b : old) {
                    if (b instanceof COSString) {
                        appendCut((COSString) b, strings.get(ordinal++), array);
                    } else if (b instanceof COSNumber) {
                        appendNumber(array, ((COSNumber) b).floatValue());
                    }
                }
            } else {
                Object last = operands.isEmpty() ? null : operands.get(operands.size() - 1);
                if (!(last instanceof COSString)) {
                    out.addAll(operands);
                    out.add(op);
                    return;
                }
                appendCut((COSString) last, strings.get(0), array);
                if (name.equals("\"") && operands.size() >= 3) {
                    out.add(operands.get(operands.size() - 3));
                    out.add(Operator.getOperator("Tw"));
                    out.add(operands.get(operands.size() - 2));
                    out.add(Operator.getOperator("Tc"));
                }
                if (!name.equals("Tj")) out.add(Operator.getOperator("T*"));
            }
            out.add(array);
            out.add(Operator.getOperator("TJ"));
        }

        private static void appendCut(COSString s, TreeMap<Integer, Glyph> cut, COSArray array) {
            byte[] bytes = s.getBytes();
            if (cut == null || cut.isEmpty()) {
                array.add(s);
                return;
            }
            int pos = 0;
            for (Glyph g : cut.values()) {
                if (g.start > pos) array.add(new COSString(java.util.Arrays.copyOfRange(bytes, pos, g.start)));
                appendNumber(array, g.adjust);
                pos = Math.max(pos, g.end);
            }
            if (pos < bytes.length) array.add(new COSString(java.util.Arrays.copyOfRange(bytes, pos, bytes.length)));
        }

        private static void appendNumber(COSArray array, float n) {
            if (array.size() > 0 && array.get(array.size() - 1) instanceof COSFloat) {
                float prev = ((COSFloat) array.get(array.size() - 1)).floatValue();
                array.set(array.size() - 1, new COSFloat(prev + n));
            } else {
                array.add(new COSFloat(n));
            }
        }
    }
}

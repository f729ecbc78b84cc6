package rivor.pdf.document;

import java.io.IOException;
import java.io.OutputStream;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSNumber;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDNumberTreeNode;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.documentinterchange.logicalstructure.PDStructureElement;
import org.apache.pdfbox.pdmodel.documentinterchange.logicalstructure.PDStructureTreeRoot;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink;
import org.apache.pdfbox.util.Matrix;

/**
 * Tags a document for assistive technology: every page's content is rewritten so that each piece of
 * text and each image sits in a marked-content sequence that a structure element points at, and
 * everything else (rules, fills, backgrounds) is marked as an artifact. Text is grouped into blocks
 * by font size and line distance; blocks set clearly larger than the body text become headings.
 * Images become figures with the descriptions given for them by key ("p<page>-img<n>").
 */
public final class Tagging {
    private Tagging() {}

    /** A picture drawn on a page: its key, its page (from 1) and its kind ("image" or "inline image"). */
    public record Figure(String key, int page, String kind) {}

    /** What tagging found: the figures, and those of them left without a description. */
    public record Outcome(List<Figure> figures, List<Figure> undescribed) {}

    /** Structure namespace of PDF 2.0, which the second accessibility profile asks elements to name. */
    public static final String PDF2_NAMESPACE = "http://iso.org/pdf2/ssn";

    private static final COSName MCID = COSName.getPDFName("MCID");
    private static final COSName ARTIFACT = COSName.getPDFName("Artifact");
    private static final COSName OC = COSName.getPDFName("OC");
    private static final COSName STRUCT_PARENTS = COSName.getPDFName("StructParents");
    private static final COSName STRUCT_PARENT = COSName.getPDFName("StructParent");
    private static final COSName TABS = COSName.getPDFName("Tabs");
    private static final COSName NS = COSName.getPDFName("NS");

    /** The figures of a document in the order tagging numbers them. */
    public static List<Figure> figures(PDDocument doc) throws IOException {
        List<Figure> out = new ArrayList<>();
        int pageNo = 0;
        for (PDPage page : doc.getPages()) {
            pageNo++;
            int n = 0;
            boolean inText = false;
            List<COSBase> operands = new ArrayList<>();
            for (Object t : tokens(page)) {
                if (!(t instanceof Operator)) {
                    operands.add((COSBase) t);
                    continue;
                }
                String op = ((Operator) t).getName();
                if (op.equals("BT")) inText = true;
                if (op.equals("ET")) inText = false;
                String kind = inText ? null : figureKind((Operator) t, operands, page.getResources());
                if (kind != null) out.add(new Figure(key(pageNo, ++n), pageNo, kind));
                operands.clear();
            }
        }
        return out;
    }

    static String key(int page, int n) {
        return "p" + page + "-img" + n;
    }

    /**
     * Tags the document in place. descriptions: figure key to its description. namespace: the
     * structure namespace elements name (null for none).
     */
    public static Outcome tag(PDDocument doc, Map<String, String> descriptions, String namespace) throws IOException {
        doc.getDocumentCatalog().getCOSObject().removeItem(COSName.STRUCT_TREE_ROOT);
        PDStructureTreeRoot root = new PDStructureTreeRoot();
        COSDictionary nsDict = null;
        if (namespace != null) {
            nsDict = new COSDictionary();
            nsDict.setItem(COSName.TYPE, COSName.getPDFName("Namespace"));
            nsDict.setString(COSName.getPDFName("NS"), namespace);
            COSArray all = new COSArray();
            all.add(nsDict);
            root.getCOSObject().setItem(COSName.getPDFName("Namespaces"), all);
        }
        PDStructureElement document = new PDStructureElement("Document", root);
        named(document, nsDict);
        root.appendKid(document);

        List<PageBlocks> pages = new ArrayList<>();
        Map<Long, Long> sizeWeight = new HashMap<>();
        int pageNo = 0;
        for (PDPage page : doc.getPages()) {
            pageNo++;
            PageBlocks pb = rewrite(doc, page, pageNo);
            pages.add(pb);
            for (Block b : pb.blocks) if (b.text) sizeWeight.merge(Math.round(b.size * 2), b.chars, Long::sum);
        }
        double body = sizeWeight.entrySet().stream().max(Map.Entry.comparingByValue()).map(e -> e.getKey() / 2.0).orElse(12.0);
        TreeMap<Long, Integer> headingLevels = new TreeMap<>(java.util.Comparator.reverseOrder());
        for (PageBlocks pb : pages) for (Block b : pb.blocks) if (b.text && b.size >= body * 1.25) headingLevels.put(Math.round(b.size * 2), 0);
        int level = 0;
        for (Map.Entry<Long, Integer> e : headingLevels.entrySet()) e.setValue(Math.min(6, ++level));

        Map<Integer, COSBase> parentTree = new LinkedHashMap<>();
        int nextKey = 0;
        List<Figure> figures = new ArrayList<>();
        List<Figure> undescribed = new ArrayList<>();
        for (PageBlocks pb : pages) {
            PDPage page = pb.page;
            int parentsKey = nextKey++;
            page.getCOSObject().setInt(STRUCT_PARENTS, parentsKey);
            page.getCOSObject().setItem(TABS, COSName.S);
            COSArray byMcid = new COSArray();
            for (Block b : pb.blocks) {
                String type;
                if (b.figure != null) {
                    type = "Figure";
                } else if (b.text && headingLevels.containsKey(Math.round(b.size * 2))) {
                    type = "H" + headingLevels.get(Math.round(b.size * 2));
                } else {
                    type = "P";
                }
                PDStructureElement el = new PDStructureElement(type, document);
                named(el, nsDict);
                el.setPage(page);
                COSArray kids = new COSArray();
                for (int mcid : b.mcids) {
                    kids.add(COSInteger.get(mcid));
                    while (byMcid.size() <= mcid) byMcid.add(null);
                    byMcid.set(mcid, el.getCOSObject());
                }
                el.getCOSObject().setItem(COSName.K, kids);
                if (b.figure != null) {
                    figures.add(b.figure);
                    String alt = descriptions.get(b.figure.key());
                    if (alt != null && !alt.isBlank()) el.setAlternateDescription(alt.strip());
                    else undescribed.add(b.figure);
                }
                document.appendKid(el);
            }
            parentTree.put(parentsKey, byMcid);
            for (PDAnnotation a : page.getAnnotations()) {
                String sub = a.getSubtype();
                if ("Popup".equals(sub) || a.isHidden()) {
                    a.getCOSObject().removeItem(STRUCT_PARENT);
                    continue;
                }
                String type = "Link".equals(sub) ? "Link" : "Widget".equals(sub) ? "Form" : "Annot";
                PDStructureElement el = new PDStructureElement(type, document);
                named(el, nsDict);
                el.setPage(page);
                COSDictionary objr = new COSDictionary();
                objr.setItem(COSName.TYPE, COSName.getPDFName("OBJR"));
                objr.setItem(COSName.getPDFName("Obj"), a.getCOSObject());
                objr.setItem(COSName.PG, page.getCOSObject());
                el.getCOSObject().setItem(COSName.K, objr);
                if (a instanceof PDAnnotationLink && (a.getContents() == null || a.getContents().isBlank())) {
                    // a link is described by where it leads
                    var action = ((PDAnnotationLink) a).getAction();
                    String uri = action instanceof org.apache.pdfbox.pdmodel.interactive.action.PDActionURI
                            ? ((org.apache.pdfbox.pdmodel.interactive.action.PDActionURI) action).getURI() : null;
                    a.setContents(uri != null && !uri.isBlank() ? uri : "Link");
                }
                if (a.getContents() != null && !a.getContents().isBlank()) el.setAlternateDescription(a.getContents());
                int k = nextKey++;
                a.getCOSObject().setInt(STRUCT_PARENT, k);
                parentTree.put(k, el.getCOSObject());
                document.appendKid(el);
            }
        }
        PDNumberTreeNode tree = new PDNumberTreeNode(PDStructureElement.class);
        COSArray nums = new COSArray();
        for (Map.Entry<Integer, COSBase> e : parentTree.entrySet()) {
            nums.add(COSInteger.get(e.getKey()));
            nums.add(e.getValue());
        }
        tree.getCOSObject().setItem(COSName.NUMS, nums);
        root.setParentTree(tree);
        root.setParentTreeNextKey(nextKey);
        doc.getDocumentCatalog().setStructureTreeRoot(root);
        COSDictionary markInfo = new COSDictionary();
        markInfo.setBoolean(COSName.getPDFName("Marked"), true);
        doc.getDocumentCatalog().getCOSObject().setItem(COSName.getPDFName("MarkInfo"), markInfo);
        return new Outcome(figures, undescribed);
    }

    private static void named(PDStructureElement el, COSDictionary ns) {
        if (ns != null) el.getCOSObject().setItem(NS, ns);
    }

    /** A run of content that becomes one structure element. */
    private static final class Block {
        final boolean text;
        final double size;
        final Figure figure;
        final List<Integer> mcids = new ArrayList<>();
        /** Bytes of text shown: the body size is the one most text is set in. */
        long chars;
        double lastY;

        Block(boolean text, double size, Figure figure) {
            this.text = text;
            this.size = size;
            this.figure = figure;
        }
    }

    private record PageBlocks(PDPage page, List<Block> blocks) {}

    private static List<Object> tokens(PDPage page) throws IOException {
        if (!page.hasContents()) return List.of();
        PDFStreamParser parser = new PDFStreamParser(page);
        parser.parse();
        return parser.getTokens();
    }

    private static final java.util.Set<String> SHOW = java.util.Set.of("Tj", "TJ", "'", "\"");
    private static final java.util.Set<String> PAINT = java.util.Set.of("S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh");

    /** The page's content stream rewritten with marked content, and the blocks it holds in content order. */
    private static PageBlocks rewrite(PDDocument doc, PDPage page, int pageNo) throws IOException {
        List<Object> in;
        try {
            in = tokens(page);
        } catch (IOException | RuntimeException e) {
            throw new IOException("the content of page " + pageNo + " cannot be read: " + e.getMessage(), e);
        }
        PDResources res = page.getResources();
        Writer w = new Writer();
        List<Block> blocks = new ArrayList<>();
        Deque<Boolean> marked = new ArrayDeque<>(); // the document's own marked content: kept (optional content) or dropped
        Deque<Matrix> ctmStack = new ArrayDeque<>();
        Matrix ctm = new Matrix();
        Matrix tm = new Matrix(), tlm = new Matrix();
        double fontSize = 12, leading = 0;
        boolean inText = false;
        Block current = null;
        int figuresOnPage = 0;
        List<COSBase> operands = new ArrayList<>();
        for (Object t : in) {
            if (!(t instanceof Operator)) {
                operands.add((COSBase) t);
                continue;
            }
            Operator op = (Operator) t;
            String name = op.getName();
            switch (name) {
                case "BDC": case "BMC": {
                    boolean keep = !operands.isEmpty() && OC.equals(operands.get(0));
                    marked.push(keep);
                    if (keep) {
                        w.close();
                        w.put(operands, op);
                    }
                    operands.clear();
                    continue;
                }
                case "EMC": {
                    boolean keep = !marked.isEmpty() && marked.pop();
                    if (keep) {
                        w.close();
                        w.put(operands, op);
                    }
                    operands.clear();
                    continue;
                }
                case "MP": case "DP":
                    operands.clear();
                    continue;
                case "q": ctmStack.push(ctm.clone()); break;
                case "Q":
                    if (ctmStack.isEmpty()) {
                        // a restore with nothing saved: readers complain of it, and it could close nothing of ours
                        operands.clear();
                        continue;
                    }
                    ctm = ctmStack.pop();
                    break;
                case "cm": if (operands.size() == 6) ctm = Matrix.concatenate(matrix(operands), ctm); break;
                case "BT":
                    w.close();
                    inText = true;
                    tm = new Matrix();
                    tlm = new Matrix();
                    break;
                case "ET":
                    w.close();
                    inText = false;
                    break;
                case "Tf": if (operands.size() == 2 && operands.get(1) instanceof COSNumber) fontSize = ((COSNumber) operands.get(1)).floatValue(); break;
                case "TL": if (operands.size() == 1) leading = num(operands, 0); break;
                case "Td": case "TD":
                    if (operands.size() == 2) {
                        if (name.equals("TD")) leading = -num(operands, 1);
                        tlm = Matrix.concatenate(Matrix.getTranslateInstance((float) num(operands, 0), (float) num(operands, 1)), tlm);
                        tm = tlm.clone();
                    }
                    break;
                case "Tm":
                    if (operands.size() == 6) {
                        tlm = matrix(operands);
                        tm = tlm.clone();
                    }
                    break;
                case "T*":
                    tlm = Matrix.concatenate(Matrix.getTranslateInstance(0, (float) -leading), tlm);
                    tm = tlm.clone();
                    break;
                default:
                    break;
            }
            if (SHOW.contains(name) && inText) {
                if (!name.equals("Tj") && !name.equals("TJ")) {
                    // ' and " move to the next line before showing
                    tlm = Matrix.concatenate(Matrix.getTranslateInstance(0, (float) -leading), tlm);
                    tm = tlm.clone();
                }
                Matrix trm = Matrix.concatenate(tm, ctm);
                double size = Math.abs(fontSize) * Math.sqrt(Math.abs(trm.getScaleX() * trm.getScaleY() - trm.getShearX() * trm.getShearY()));
                double y = trm.getTranslateY();
                if (current == null || !current.text || Math.abs(current.size - size) > Math.max(0.5, current.size * 0.15)
                        || Math.abs(y - current.lastY) > Math.max(size, current.size) * 1.9) {
                    current = new Block(true, size, null);
                    blocks.add(current);
                }
                current.lastY = y;
                current.chars += textLength(operands);
                w.openContent(current, "P");
                w.put(operands, op);
                operands.clear();
                continue;
            }
            if (!inText && (name.equals("Do") || name.equals("BI"))) {
                String kind = figureKind(op, operands, res);
                Block own = kind != null ? new Block(false, 0, new Figure(key(pageNo, ++figuresOnPage), pageNo, kind))
                        : name.equals("Do") && formShowsText(operands, res) ? new Block(true, 0, null) : null;
                if (own != null) {
                    // a picture, or a form that shows text: an element of its own, in its own sequence
                    blocks.add(own);
                    w.close();
                    w.openContent(own, kind != null ? "Figure" : "P");
                    w.put(operands, op);
                    w.close();
                    current = null;
                } else {
                    w.openArtifact();
                    w.put(operands, op);
                }
                operands.clear();
                continue;
            }
            if (!inText && PAINT.contains(name)) w.openArtifact();
            w.put(operands, op);
            operands.clear();
        }
        w.close();
        // close what the document left open, so the stream stays balanced
        while (!marked.isEmpty()) if (marked.pop()) w.put(List.of(), Operator.getOperator("EMC"));
        PDStream stream = new PDStream(doc);
        try (OutputStream out = stream.createOutputStream(COSName.FLATE_DECODE)) {
            new ContentStreamWriter(out).writeTokens(w.out);
        }
        page.setContents(stream);
        return new PageBlocks(page, blocks);
    }

    /** Writes tokens and the marked-content sequences around them. */
    private static final class Writer {
        final List<Object> out = new ArrayList<>();
        private Block open;
        private boolean artifact;
        private int nextMcid;

        void put(List<COSBase> operands, Operator op) {
            out.addAll(operands);
            out.add(op);
        }

        void close() {
            if (open != null || artifact) out.add(Operator.getOperator("EMC"));
            open = null;
            artifact = false;
        }

        void openArtifact() {
            if (artifact) return;
            close();
            out.add(ARTIFACT);
            out.add(Operator.getOperator("BMC"));
            artifact = true;
        }

        void openContent(Block b, String tag) {
            if (open == b) return;
            close();
            int mcid = nextMcid++;
            b.mcids.add(mcid);
            COSDictionary props = new COSDictionary();
            props.setInt(MCID, mcid);
            out.add(COSName.getPDFName(tag));
            out.add(props);
            out.add(Operator.getOperator("BDC"));
            open = b;
        }
    }

    /** "image" or "inline image" when the operator draws a picture, else null. */
    private static String figureKind(Operator op, List<COSBase> operands, PDResources res) {
        if (op.getName().equals("BI")) return "inline image";
        if (!op.getName().equals("Do")) return null;
        COSName name = lastName(operands);
        if (name == null) return null;
        try {
            return res != null && res.isImageXObject(name) ? "image" : null;
        } catch (RuntimeException e) {
            return null;
        }
    }

    private static COSName lastName(List<COSBase> operands) {
        return !operands.isEmpty() && operands.get(operands.size() - 1) instanceof COSName ? (COSName) operands.get(operands.size() - 1) : null;
    }

    /** Whether a form drawn by Do shows text or pictures (looked into a few levels deep). */
    private static boolean formShowsText(List<COSBase> operands, PDResources res) {
        COSName name = lastName(operands);
        if (name == null || res == null) return false;
        try {
            PDXObject x = res.getXObject(name);
            return x instanceof PDFormXObject && showsText((PDFormXObject) x, 3);
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static boolean showsText(PDFormXObject form, int depth) throws IOException {
        if (depth == 0) return false;
        PDFStreamParser parser = new PDFStreamParser(form);
        parser.parse();
        COSName last = null;
        for (Object t : parser.getTokens()) {
            if (t instanceof COSName) last = (COSName) t;
            if (!(t instanceof Operator)) continue;
            String n = ((Operator) t).getName();
            if (SHOW.contains(n) || n.equals("BI")) return true;
            if (n.equals("Do") && last != null && form.getResources() != null) {
                PDXObject x = form.getResources().getXObject(last);
                if (x instanceof PDImageXObject) return true;
                if (x instanceof PDFormXObject && showsText((PDFormXObject) x, depth - 1)) return true;
            }
        }
        return false;
    }

    private static long textLength(List<COSBase> operands) {
        long n = 0;
        for (COSBase o : operands) {
            if (o instanceof org.apache.pdfbox.cos.COSString) n += ((org.apache.pdfbox.cos.COSString) o).getBytes().length;
            if (o instanceof COSArray) for (COSBase e : (COSArray) o) if (e instanceof org.apache.pdfbox.cos.COSString) n += ((org.apache.pdfbox.cos.COSString) e).getBytes().length;
        }
        return n;
    }

    private static double num(List<COSBase> operands, int i) {
        return operands.get(i) instanceof COSNumber ? ((COSNumber) operands.get(i)).floatValue() : 0;
    }

    private static Matrix matrix(List<COSBase> o) {
        return new Matrix((float) num(o, 0), (float) num(o, 1), (float) num(o, 2), (float) num(o, 3), (float) num(o, 4), (float) num(o, 5));
    }
}

package rivor.pdf.testing;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import rivor.pdf.programs.Qpdf;

/**
 * Odd but real-world shaped PDFs, made in the test: object streams, gaps in object numbering,
 * an incremental update that changes the page tree, a page tree with a loop, streams that do not
 * decode or lack their end, forms with an unnamed field, and every standard encryption revision.
 */
public final class Corpus {
    /** One corpus document; damaged ones fail qpdf --check themselves. */
    public static final class Doc {
        public final String name;
        public final byte[] bytes;
        public final boolean damaged;
        public final String password; // null: not encrypted

        public Doc(String name, byte[] bytes, boolean damaged, String password) {
            this.name = name;
            this.bytes = bytes;
            this.damaged = damaged;
            this.password = password;
        }
    }

    private Corpus() {}

    public static List<Doc> build(Path scratch) throws Exception {
        Files.createDirectories(scratch);
        List<Doc> out = new ArrayList<>();
        byte[] plain = Fixtures.pdf(3, "C");
        out.add(new Doc("object-streams", qpdf(scratch, plain, "--object-streams=generate"), false, null));
        out.add(new Doc("numbering-gaps", gaps(), false, null));
        out.add(new Doc("incremental-update", incremental(), false, null));
        out.add(new Doc("unnamed-field", form(true), false, null));
        out.add(new Doc("page-tree-loop", loop(), true, null));
        out.add(new Doc("broken-stream", brokenStream(), true, null));
        out.add(new Doc("missing-endstream", missingEndstream(), true, null));
        String[][] crypt = { // revision, key length, options of the key length
            {"r2", "40"},
            {"r3", "128", "--use-aes=n"},
            {"r4", "128", "--use-aes=y"},
            {"r5", "256", "--force-R5"},
            {"r6", "256"},
        };
        for (String[] c : crypt) {
            List<String> args = new ArrayList<>(List.of("--allow-weak-crypto", "--encrypt", "user", "owner", c[1]));
            for (int i = 2; i < c.length; i++) args.add(c[i]);
            args.add("--");
            out.add(new Doc("encrypted-" + c[0], qpdf(scratch, plain, args.toArray(new String[0])), false, "user"));
        }
        return out;
    }

    /** Runs qpdf over a document and answers the result. */
    public static byte[] qpdf(Path scratch, byte[] in, String... args) throws Exception {
        Path src = Files.createTempFile(scratch, "in", ".pdf");
        Path dst = Files.createTempFile(scratch, "out", ".pdf");
        Files.write(src, in);
        List<String> cmd = new ArrayList<>(List.of(src.toString()));
        cmd.addAll(List.of(args));
        cmd.add(dst.toString());
        StringBuilder log = new StringBuilder();
        if (runQpdf(scratch, cmd, log) != 0) throw new IllegalStateException("qpdf " + cmd + ": " + log);
        return Files.readAllBytes(dst);
    }

    /**
     * qpdf with its arguments in an argument file (passwords, even test ones, stay off command lines);
     * its words are added to log, its exit code answered.
     */
    static int runQpdf(Path scratch, List<String> args, StringBuilder log) throws Exception {
        Path argFile = Files.createTempFile(scratch, "qpdf", ".args");
        try {
            Files.write(argFile, args, StandardCharsets.UTF_8);
            Process p = new ProcessBuilder("qpdf", "@" + argFile).redirectErrorStream(true).start();
            log.append(new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8));
            return p.waitFor();
        } finally {
            Files.deleteIfExists(argFile);
        }
    }

    /** The first "Syntax Error" poppler reports while reading the document's text, or null. */
    public static String popplerSyntaxError(Path scratch, byte[] pdf) throws Exception {
        Path f = Files.createTempFile(scratch, "poppler", ".pdf");
        try {
            Files.write(f, pdf);
            Process p = new ProcessBuilder("pdftotext", f.toString(), "/dev/null").redirectErrorStream(true).start();
            String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            p.waitFor();
            for (String line : log.split("\n")) if (line.startsWith("Syntax Error")) return line;
            return null;
        } finally {
            Files.deleteIfExists(f);
        }
    }

    /** qpdf --check of a document: null when clean, else its complaints. */
    public static String check(Path scratch, byte[] pdf, String password) throws Exception {
        StringBuilder log = new StringBuilder();
        return runCheck(scratch, pdf, password, log) == 0 ? null : log.toString().trim();
    }

    /** The exit code of qpdf --check: 0 clean, 3 warnings only (a valid file), 2 errors. */
    public static int checkExit(Path scratch, byte[] pdf, String password) throws Exception {
        return runCheck(scratch, pdf, password, new StringBuilder());
    }

    /** The exit code of qpdf --check, with its complaints added to log (one run for both). */
    public static int checkExit(Path scratch, byte[] pdf, String password, StringBuilder log) throws Exception {
        return runCheck(scratch, pdf, password, log);
    }

    private static int runCheck(Path scratch, byte[] pdf, String password, StringBuilder log) throws Exception {
        Path f = Files.createTempFile(scratch, "check", ".pdf");
        try {
            Files.write(f, pdf);
            List<String> args = new ArrayList<>(List.of("--check", f.toString()));
            Qpdf.addPassword(args, password);
            return runQpdf(scratch, args, log);
        } finally {
            Files.deleteIfExists(f);
        }
    }

    /** Two pages whose objects are numbered with wide gaps. */
    static byte[] gaps() {
        Raw r = tree(4, "9 0 R 31 0 R", 2);
        r.obj(9, page(4, 12));
        r.obj(12, content("Page 1"));
        r.obj(31, page(4, 40));
        r.obj(40, content("Page 2"));
        return r.write(1);
    }

    /** One page, then an update that adds two more pages through a new intermediate node. */
    static byte[] incremental() {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(3, page(2, 4));
        r.obj(4, content("Page 1"));
        byte[] base = r.write(1);
        Raw u = new Raw();
        u.obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>");
        u.obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 9 0 R] /Count 2 >>");
        u.obj(7, page(6, 8));
        u.obj(8, content("Page 2"));
        u.obj(9, page(6, 10));
        u.obj(10, content("Page 3"));
        return u.append(base, 1, 18);
    }

    /** An intermediate node whose kids lead back to the root. */
    static byte[] loop() {
        Raw r = tree(2, "3 0 R 5 0 R", 3);
        r.obj(3, page(2, 4));
        r.obj(4, content("Page 1"));
        r.obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 2 0 R] /Count 2 >>");
        r.obj(6, page(5, 7));
        r.obj(7, content("Page 2"));
        return r.write(1);
    }

    /** A page whose content claims to be deflated but is not. */
    public static byte[] brokenStream() {
        Raw r = twoPageBase();
        r.obj(7, "<< /Length 24 /Filter /FlateDecode >>\nstream\nthis is not deflate data\nendstream");
        return r.write(1);
    }

    /** A content stream with a wrong length and no end keyword. */
    static byte[] missingEndstream() {
        Raw r = twoPageBase();
        r.obj(7, "<< /Length 4000 >>\nstream\nBT /F1 24 Tf 72 700 Td (Page 2) Tj ET\n");
        return r.write(1);
    }

    private static Raw twoPageBase() {
        Raw r = tree(2, "3 0 R 6 0 R", 2);
        r.obj(3, page(2, 4));
        r.obj(4, content("Page 1"));
        r.obj(6, page(2, 7));
        return r;
    }

    /** Two pages, a form on the first with a named text field and, when asked, a second one without a name. */
    public static byte[] form(boolean withUnnamed) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            doc.addPage(new PDPage(PDRectangle.A4));
            PDAcroForm acro = new PDAcroForm(doc);
            doc.getDocumentCatalog().setAcroForm(acro);
            PDResources dr = new PDResources();
            dr.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
            acro.setDefaultResources(dr);
            acro.setDefaultAppearance("/Helv 10 Tf 0 g");
            List<org.apache.pdfbox.pdmodel.interactive.form.PDField> fields = new ArrayList<>();
            for (int i = 0; i < (withUnnamed ? 2 : 1); i++) {
                PDTextField f = new PDTextField(acro);
                f.setPartialName("name");
                PDAnnotationWidget w = f.getWidgets().get(0);
                w.setRectangle(new PDRectangle(72, 700 - 40 * i, 200, 20));
                w.setPage(page);
                page.getAnnotations().add(w);
                if (i == 1) f.getCOSObject().removeItem(COSName.T);
                fields.add(f);
            }
            acro.setFields(fields);
            return Fixtures.bytes(doc);
        }
    }

    /** Two pages whose cross-reference table points a few bytes off: qpdf warns and rebuilds it, a valid file. */
    public static byte[] staleXref() {
        Raw r = twoPageBase();
        r.obj(7, content("Page 2"));
        String s = new String(r.write(1), StandardCharsets.ISO_8859_1);
        int table = s.lastIndexOf("xref\n0 ");
        String entries = s.substring(table).replaceAll("(\\d{10}) 00000 n", "0000000003 00000 n");
        return (s.substring(0, table) + entries).getBytes(StandardCharsets.ISO_8859_1);
    }

    /**
     * A form whose field "parent" has two kids: a named field and, beside it, a widget without a name
     * (which therefore counts as a field with an inherited name). Merging two of them failed on the
     * nameless one.
     */
    public static byte[] inheritedNameForm() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            org.apache.pdfbox.cos.COSDictionary parent = new org.apache.pdfbox.cos.COSDictionary();
            parent.setString(COSName.T, "parent");
            parent.setItem(COSName.FT, COSName.getPDFName("Tx"));
            org.apache.pdfbox.cos.COSArray kids = new org.apache.pdfbox.cos.COSArray();
            org.apache.pdfbox.cos.COSArray annots = new org.apache.pdfbox.cos.COSArray();
            for (int i = 0; i < 2; i++) {
                org.apache.pdfbox.cos.COSDictionary w = new org.apache.pdfbox.cos.COSDictionary();
                if (i == 0) w.setString(COSName.T, "child");
                w.setItem(COSName.PARENT, parent);
                w.setItem(COSName.TYPE, COSName.ANNOT);
                w.setItem(COSName.SUBTYPE, COSName.getPDFName("Widget"));
                w.setItem(COSName.RECT, new PDRectangle(72, 700 - 40 * i, 200, 20).getCOSArray());
                w.setItem(COSName.P, page.getCOSObject());
                kids.add(w);
                annots.add(w);
            }
            parent.setItem(COSName.KIDS, kids);
            page.getCOSObject().setItem(COSName.ANNOTS, annots);
            org.apache.pdfbox.cos.COSDictionary acro = new org.apache.pdfbox.cos.COSDictionary();
            org.apache.pdfbox.cos.COSArray fields = new org.apache.pdfbox.cos.COSArray();
            fields.add(parent);
            acro.setItem(COSName.FIELDS, fields);
            doc.getDocumentCatalog().getCOSObject().setItem(COSName.ACRO_FORM, acro);
            return Fixtures.bytes(doc);
        }
    }

    /**
     * Two pages whose page tree root gives its /Count as a reference to a string: qpdf reads the pages
     * through /Kids, the PDF library finds none.
     */
    public static byte[] countNotANumber() {
        Raw r = tree(2, "3 0 R 4 0 R", 2);
        r.obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9 0 R >>");
        r.obj(3, page(2, 5));
        r.obj(4, page(2, 6));
        r.obj(5, content("Page 1"));
        r.obj(6, content("Page 2"));
        r.obj(9, "(two)");
        return r.write(1);
    }

    /**
     * One page whose page tree root gives a /Count of 9999999999, beyond any document and any int: qpdf's
     * check finds nothing wrong, poppler finds no page.
     */
    public static byte[] countOutOfRange() {
        return onePage(2, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>", "Counted wrong");
    }

    /**
     * One page named by the catalog as its page tree, its real root beside it: qpdf warns and corrects,
     * poppler recovers, the PDF library reads one page and qpdf's count none.
     */
    public static byte[] pagesRootIsAPage() {
        return onePage(1, "<< /Type /Catalog /Pages 3 0 R >>", "Root is a page");
    }

    /** One page (object 3, its text in object 4) with the catalog (1) or the page tree root (2) written as given. */
    private static byte[] onePage(int replaced, String body, String text) {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(replaced, body);
        r.obj(3, page(2, 4));
        r.obj(4, content(text));
        return r.write(1);
    }

    /** The value of {@link #restoreAcrossMarkers}' password field, which its appearance shows as asterisks. */
    public static final String FORM_SECRET = "Sesame-4417";

    /**
     * A form that asks readers to draw its fields (/NeedAppearances): a text field showing value and a password
     * field (named "Secret", its value {@link #FORM_SECRET} shown as asterisks), both with an appearance that
     * saves the graphics state inside its marked content and restores it after. Drawn anew by the PDF library,
     * such an appearance kept a restore with nothing to restore, and the password came out in the clear.
     */
    public static byte[] restoreAcrossMarkers(String value) {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R] /NeedAppearances true "
                + "/DA (/F1 12 Tf 0 g) /DR << /Font << /F1 17 0 R >> >> >> >>");
        r.obj(3, page(2, 4).replace("/Type /Page ", "/Type /Page /Annots [5 0 R 7 0 R] "));
        r.obj(4, content("Form"));
        String[][] fields = {{"Text", "0", value, value}, {"Secret", "8192", FORM_SECRET, "*".repeat(FORM_SECRET.length())}};
        for (int i = 0; i < fields.length; i++) {
            String[] f = fields[i];
            r.obj(5 + 2 * i, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + f[0] + ") /Ff " + f[1] + " /V (" + f[2]
                    + ") /F 4 /P 3 0 R /Rect [72 " + (600 - 40 * i) + " 372 " + (612 - 40 * i)
                    + "] /DA (/F1 12 Tf 0 g) /AP << /N " + (6 + 2 * i) + " 0 R >> >>");
            String ap = "q 1 0 0 1 0 0 cm Q\n/Tx BMC\nq\n0 g\nBT /F1 12 Tf 2 2 Td (" + f[3] + ") Tj ET\nEMC\nQ";
            r.obj(6 + 2 * i, "<< /Type /XObject /Subtype /Form /BBox [0 0 300 12] /Resources << /Font << /F1 17 0 R >> >> "
                    + "/Length " + ap.length() + " >>\nstream\n" + ap + "\nendstream");
        }
        return r.write(1);
    }

    /** A catalog whose page tree root is missing: a document without pages. */
    public static byte[] withoutPageTree() {
        Raw r = new Raw();
        r.obj(1, "<< /Type /Catalog /Pages 5 0 R >>");
        r.obj(2, content("Lost"));
        return r.write(1);
    }

    /** What {@link #hardToDraw} draws before its readable text. */
    public static final Map<String, String> HARD_TO_DRAW = Map.of(
            "font-without-descendant", "BT /F2 24 Tf 72 760 Td <0041> Tj ET",
            "type3-glyph-drawing-itself", "BT /F3 24 Tf 72 720 Td (a) Tj ET",
            "image-with-huge-mask", "q 100 0 0 100 72 500 cm /Im1 Do Q");

    /**
     * One page whose content draws through a resource the PDF library cannot read or could not finish
     * (one of {@link #HARD_TO_DRAW}: a composite font without its descendant, a Type 3 font whose glyph
     * draws itself, an image whose soft mask is far too large to expand, 9000 x 9000), then readable text.
     */
    public static byte[] hardToDraw(String what) {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << "
                + "/F1 17 0 R /F2 20 0 R /F3 21 0 R >> /XObject << /Im1 23 0 R >> >> >>");
        r.obj(4, stream(HARD_TO_DRAW.get(what) + " BT /F1 24 Tf 72 700 Td (Readable) Tj ET"));
        r.obj(20, "<< /Type /Font /Subtype /Type0 /BaseFont /Lost /Encoding /Identity-H >>");
        r.obj(21, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                + "/CharProcs << /a 22 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
                + "/LastChar 97 /Widths [1000] /Resources << /Font << /F3 21 0 R >> >> >>");
        r.obj(22, stream("1000 0 d0 0 0 500 500 re f BT /F3 1 Tf (a) Tj ET"));
        r.obj(23, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                + "/SMask 24 0 R /Length 4 >>\nstream\n\u0000\u00ff\u00ff\u0000\nendstream");
        int side = 9000;
        byte[] mask = new byte[side / 8 * side];
        java.util.Arrays.fill(mask, (byte) 0xff);
        java.util.zip.Deflater z = new java.util.zip.Deflater(9);
        z.setInput(mask);
        z.finish();
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        byte[] buf = new byte[65536];
        while (!z.finished()) packed.write(buf, 0, z.deflate(buf));
        r.obj(24, "<< /Type /XObject /Subtype /Image /Width " + side + " /Height " + side + " /ColorSpace /DeviceGray "
                + "/BitsPerComponent 1 /Filter /FlateDecode /Length " + packed.size() + " >>\nstream\n"
                + new String(packed.toByteArray(), StandardCharsets.ISO_8859_1) + "\nendstream");
        return r.write(1);
    }

    /**
     * Three pages with boxes that leave nothing to show: a media box without an area, an empty crop box,
     * and a crop box wholly outside the media box (viewers show a Letter page or the media box).
     */
    public static byte[] emptyBoxes() {
        Raw r = tree(2, "3 0 R 4 0 R 5 0 R", 3);
        String[] boxes = {"/MediaBox [0 0 0 0]", "/MediaBox [0 0 800 600] /CropBox [0 0 0 0]",
            "/MediaBox [0 0 600 800] /CropBox [600 800 1000 1000]"};
        for (int i = 0; i < 3; i++) {
            r.obj(3 + i, "<< /Type /Page /Parent 2 0 R " + boxes[i] + " /Contents " + (6 + i)
                    + " 0 R /Resources << /Font << /F1 17 0 R >> >> >>");
            r.obj(6 + i, content("Box " + (i + 1)));
        }
        return r.write(1);
    }

    /**
     * One page that opens on a jump to an empty destination (the merge once failed on it) and carries
     * empty additional actions of its own (the merge once wrote them where poppler does not read them).
     */
    public static byte[] emptyOpenDestination() {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /GoTo /D [] >> >>");
        r.obj(3, page(2, 4).replace("/Type /Page ", "/Type /Page /AA << >> "));
        r.obj(4, content("Opens nowhere"));
        return r.write(1);
    }

    static String stream(String s) {
        return "<< /Length " + s.length() + " >>\nstream\n" + s + "\nendstream";
    }

    /**
     * One page drawing an image whose JPEG data is no JPEG: qpdf warns about the input, and crashes checking
     * a copy of it locked with a password (the check of the decrypted copy then decides).
     */
    public static byte[] undecodableJpeg() {
        Raw r = tree(2, "3 0 R", 1);
        r.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << "
                + "/Im1 5 0 R >> >> >>");
        r.obj(4, stream("q 100 0 0 100 72 500 cm /Im1 Do Q"));
        r.obj(5, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                + "/Filter /DCTDecode /Length 8 >>\nstream\n12345678\nendstream");
        return r.write(1);
    }

    /** A catalog (object 1), its page tree root and the font (object 17) the pages use. */
    static Raw tree(int pages, String kids, int count) {
        Raw r = new Raw();
        r.obj(1, "<< /Type /Catalog /Pages " + pages + " 0 R >>");
        r.obj(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>");
        r.obj(17, FONT);
        return r;
    }

    static final String FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

    static String page(int parent, int content) {
        return "<< /Type /Page /Parent " + parent + " 0 R /MediaBox [0 0 595 842] /Contents " + content
                + " 0 R /Resources << /Font << /F1 17 0 R >> >> >>";
    }

    static String content(String text) {
        String s = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
        return "<< /Length " + s.length() + " >>\nstream\n" + s + "\nendstream";
    }

    /** Writes objects by number with a classic cross-reference table, as a whole file or as an update. */
    static final class Raw {
        private final Map<Integer, String> objects = new TreeMap<>();

        void obj(int number, String body) {
            objects.put(number, body);
        }

        byte[] write(int root) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            put(out, "%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n");
            int size = ((TreeMap<Integer, String>) objects).lastKey() + 1;
            finish(out, root, size, -1);
            return out.toByteArray();
        }

        /** An incremental update after base whose last startxref is found by search. */
        byte[] append(byte[] base, int root, int size) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            out.writeBytes(base);
            String s = new String(base, StandardCharsets.ISO_8859_1);
            int i = s.lastIndexOf("startxref");
            long prev = Long.parseLong(s.substring(i + 9).trim().split("\\s+")[0]);
            finish(out, root, size, prev);
            return out.toByteArray();
        }

        private void finish(ByteArrayOutputStream out, int root, int size, long prev) {
            Map<Integer, Integer> offsets = new LinkedHashMap<>();
            for (Map.Entry<Integer, String> e : objects.entrySet()) {
                offsets.put(e.getKey(), out.size());
                put(out, e.getKey() + " 0 obj\n" + e.getValue() + "\nendobj\n");
            }
            int xref = out.size();
            StringBuilder sb = new StringBuilder("xref\n");
            if (prev < 0) {
                // one section with free entries for the gaps
                sb.append("0 ").append(size).append('\n');
                for (int n = 0; n < size; n++) {
                    Integer off = offsets.get(n);
                    sb.append(off == null ? String.format("%010d %05d f\r\n", 0, n == 0 ? 65535 : 0)
                            : String.format("%010d 00000 n\r\n", off));
                }
            } else {
                for (Map.Entry<Integer, Integer> e : offsets.entrySet()) {
                    sb.append(e.getKey()).append(" 1\n").append(String.format("%010d 00000 n\r\n", e.getValue()));
                }
            }
            sb.append("trailer\n<< /Size ").append(size).append(" /Root ").append(root).append(" 0 R");
            if (prev >= 0) sb.append(" /Prev ").append(prev);
            sb.append(" >>\nstartxref\n").append(xref).append("\n%%EOF\n");
            put(out, sb.toString());
        }

        private static void put(ByteArrayOutputStream out, String s) {
            out.writeBytes(s.getBytes(StandardCharsets.ISO_8859_1));
        }
    }
}

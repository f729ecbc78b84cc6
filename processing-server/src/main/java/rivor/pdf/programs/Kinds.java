package rivor.pdf.programs;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Enumeration;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Work;

/**
 * What an upload is, decided from its content: the leading bytes of the formats that have a signature,
 * the entries of ZIP containers, and for text the absence of binary bytes. An upload's own extension is
 * only a claim; converters hand a program a file named by the kind found here, so a program never
 * chooses how to read an upload from a name the client picked (an e-book converter runs a file named
 * ".recipe" as Python).
 */
public final class Kinds {
    /** Kinds found from content. */
    public static final String PDF = "pdf", PNG = "png", JPEG = "jpeg", GIF = "gif", BMP = "bmp", TIFF = "tiff",
            WEBP = "webp", ZIP = "zip", EPUB = "epub", OOXML = "ooxml", ODF = "odf", SXW = "sxw", OLE2 = "ole2",
            RTF = "rtf", RAR = "rar", SEVEN_ZIP = "7z", MOBI = "mobi", PALM = "pdb", LIT = "lit", LRF = "lrf",
            TCR = "tcr", SNB = "snb", WORDPERFECT = "wpd", TEXT = "text", BINARY = "binary";

    private static final int HEAD = 64 * 1024;

    /** Pictures by extension. */
    public static final Map<String, Set<String>> PICTURES = Map.of(
            "png", Set.of(PNG), "jpg", Set.of(JPEG), "jpeg", Set.of(JPEG), "gif", Set.of(GIF), "bmp", Set.of(BMP),
            "tif", Set.of(TIFF), "tiff", Set.of(TIFF), "webp", Set.of(WEBP));

    /** E-books by extension, as Calibre reads them (never a recipe, which is a Python program). */
    public static final Map<String, Set<String>> EBOOKS = Map.of(
            "epub", Set.of(EPUB), "mobi", Set.of(MOBI), "azw", Set.of(MOBI), "azw3", Set.of(MOBI), "prc", Set.of(MOBI),
            "fb2", Set.of(TEXT), "pdb", Set.of(PALM, MOBI), "lit", Set.of(LIT), "lrf", Set.of(LRF), "tcr", Set.of(TCR));

    /**
     * Office documents and text by extension, as LibreOffice reads them. Documents run no macros (the
     * private profile forbids them), and only the kinds listed here reach LibreOffice at all.
     */
    public static final Map<String, Set<String>> OFFICE = Map.ofEntries(
            Map.entry("doc", Set.of(OLE2, RTF)), Map.entry("dot", Set.of(OLE2)), Map.entry("xls", Set.of(OLE2)),
            Map.entry("xlt", Set.of(OLE2)), Map.entry("ppt", Set.of(OLE2)), Map.entry("pps", Set.of(OLE2)),
            Map.entry("pot", Set.of(OLE2)), Map.entry("vsd", Set.of(OLE2)),
            Map.entry("docx", Set.of(OOXML)), Map.entry("dotx", Set.of(OOXML)), Map.entry("docm", Set.of(OOXML)),
            Map.entry("xlsx", Set.of(OOXML)), Map.entry("xltx", Set.of(OOXML)), Map.entry("xlsm", Set.of(OOXML)),
            Map.entry("pptx", Set.of(OOXML)), Map.entry("ppsx", Set.of(OOXML)), Map.entry("potx", Set.of(OOXML)),
            Map.entry("vsdx", Set.of(OOXML)),
            Map.entry("odt", Set.of(ODF)), Map.entry("ott", Set.of(ODF)), Map.entry("ods", Set.of(ODF)),
            Map.entry("ots", Set.of(ODF)), Map.entry("odp", Set.of(ODF)), Map.entry("otp", Set.of(ODF)),
            Map.entry("odg", Set.of(ODF)), Map.entry("otg", Set.of(ODF)),
            Map.entry("sxw", Set.of(SXW)), Map.entry("sxc", Set.of(SXW)), Map.entry("sxi", Set.of(SXW)),
            Map.entry("sxd", Set.of(SXW)), Map.entry("stw", Set.of(SXW)), Map.entry("stc", Set.of(SXW)),
            Map.entry("sti", Set.of(SXW)), Map.entry("std", Set.of(SXW)),
            Map.entry("rtf", Set.of(RTF)), Map.entry("wpd", Set.of(WORDPERFECT)),
            Map.entry("txt", Set.of(TEXT)), Map.entry("text", Set.of(TEXT)), Map.entry("csv", Set.of(TEXT)),
            Map.entry("tsv", Set.of(TEXT)), Map.entry("fods", Set.of(TEXT)), Map.entry("fodt", Set.of(TEXT)),
            Map.entry("fodp", Set.of(TEXT)), Map.entry("fodg", Set.of(TEXT)));

    /** Web pages: a page, or a ZIP of a site. */
    public static final Map<String, Set<String>> WEB = Map.of(
            "html", Set.of(TEXT), "htm", Set.of(TEXT), "xhtml", Set.of(TEXT), "zip", Set.of(ZIP));

    /** Markdown, or a ZIP holding it with its pictures. */
    public static final Map<String, Set<String>> MARKDOWN = Map.of(
            "md", Set.of(TEXT), "markdown", Set.of(TEXT), "txt", Set.of(TEXT), "zip", Set.of(ZIP));

    public static final Map<String, Set<String>> MAIL = Map.of("eml", Set.of(TEXT), "msg", Set.of(OLE2));
    public static final Map<String, Set<String>> DRAWINGS = Map.of("svg", Set.of(TEXT));
    public static final Map<String, Set<String>> COMIC_ZIP = Map.of("cbz", Set.of(ZIP), "zip", Set.of(ZIP));
    public static final Map<String, Set<String>> COMIC_RAR = Map.of("cbr", Set.of(RAR, ZIP, SEVEN_ZIP), "rar", Set.of(RAR));

    /** The extension that names a kind for a file that came without one. */
    public static final Map<String, String> NAME_OF_KIND = Map.ofEntries(
            Map.entry(PDF, "pdf"), Map.entry(PNG, "png"), Map.entry(JPEG, "jpg"), Map.entry(GIF, "gif"),
            Map.entry(BMP, "bmp"), Map.entry(TIFF, "tiff"), Map.entry(WEBP, "webp"), Map.entry(EPUB, "epub"),
            Map.entry(MOBI, "mobi"), Map.entry(RTF, "rtf"), Map.entry(ODF, "odt"), Map.entry(OOXML, "docx"),
            Map.entry(OLE2, "doc"), Map.entry(TEXT, "txt"), Map.entry(RAR, "cbr"), Map.entry(LIT, "lit"),
            Map.entry(WORDPERFECT, "wpd"));

    private Kinds() {}

    /**
     * The extension under which a program may read the upload: its own, when the table lists that
     * extension and the content is of a kind the table allows for it. Anything else is refused before a
     * program sees it: an extension the table does not list with 415, content that is not what the
     * extension says with the invalid-file answer.
     */
    public static String accepted(Form.Upload u, Map<String, Set<String>> table, String what) throws IOException {
        String ext = u.extension();
        Set<String> kinds = table.get(ext);
        if (kinds == null) {
            throw new ApiError(415, "unsupported-file-type", u.name + " is not " + what + " this server converts (accepted: ."
                    + String.join(", .", new TreeSet<>(table.keySet())) + ")");
        }
        String found = of(u.path);
        if (!kinds.contains(found)) {
            throw ApiError.invalidFile(u.name, "its content is not " + what + " of the kind its name says (." + ext + ")",
                    List.of());
        }
        if (table == EBOOKS && ext.equals("fb2") && !markup(u.path, "FictionBook")) {
            throw ApiError.invalidFile(u.name, "its content is not an FB2 e-book", List.of());
        }
        if (table == DRAWINGS && !markup(u.path, "svg")) {
            throw ApiError.invalidFile(u.name, "its content is not an SVG drawing", List.of());
        }
        return ext;
    }

    /** The kind of the file, from its content. */
    public static String of(Path file) throws IOException {
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(HEAD);
        }
        if (starts(head, 0, "%PDF-")) return PDF;
        if (starts(head, 0, "\u0089PNG\r\n\u001a\n")) return PNG;
        if (head.length > 3 && (head[0] & 0xff) == 0xff && (head[1] & 0xff) == 0xd8 && (head[2] & 0xff) == 0xff) return JPEG;
        if (starts(head, 0, "GIF87a") || starts(head, 0, "GIF89a")) return GIF;
        if (starts(head, 0, "BM") && head.length > 26 && Set.of(12, 40, 52, 56, 64, 108, 124).contains(head[14] & 0xff)
                && head[15] == 0 && head[16] == 0 && head[17] == 0) {
            return BMP;
        }
        if (starts(head, 0, "II*\u0000") || starts(head, 0, "MM\u0000*")) return TIFF;
        if (starts(head, 0, "RIFF") && starts(head, 8, "WEBP")) return WEBP;
        if (starts(head, 0, "PK\u0003\u0004") || starts(head, 0, "PK\u0005\u0006")) return zipKind(file);
        if (starts(head, 0, "\u00d0\u00cf\u0011\u00e0\u00a1\u00b1\u001a\u00e1")) return OLE2;
        if (starts(head, 0, "{\\rtf")) return RTF;
        if (starts(head, 0, "Rar!\u001a\u0007")) return RAR;
        if (starts(head, 0, "7z\u00bc\u00af\u0027\u001c")) return SEVEN_ZIP;
        if (starts(head, 0, "ITOLITLS")) return LIT;
        if (starts(head, 0, "L\u0000R\u0000F\u0000")) return LRF;
        if (starts(head, 0, "!!8-Bit!!")) return TCR;
        if (starts(head, 0, "SNBP000B")) return SNB;
        if (starts(head, 0, "\u00ffWPC")) return WORDPERFECT;
        if (head.length >= 68 && (starts(head, 60, "BOOKMOBI"))) return MOBI;
        if (head.length >= 68 && palm(head)) return PALM;
        if (starts(head, 0, "\u00ff\u00fe") || starts(head, 0, "\u00fe\u00ff")) return TEXT; // UTF-16 with its mark
        return text(head) ? TEXT : BINARY;
    }

    /**
     * A PDF as Ghostscript must get it: starting with its header. Ghostscript runs any other file as
     * PostScript, a program, and PDF readers accept bytes before the header; such a file is handed over
     * from its header on (readers find the objects again). Answers the file to give Ghostscript.
     */
    public static Path pdfFromHeader(Path pdf, String name, Work work) throws IOException {
        byte[] head;
        try (InputStream in = Files.newInputStream(pdf)) {
            head = in.readNBytes(1024);
        }
        if (starts(head, 0, "%PDF-")) return pdf;
        int at = new String(head, StandardCharsets.ISO_8859_1).indexOf("%PDF-");
        if (at < 0) throw ApiError.invalidFile(name, "not a PDF file", List.of());
        Path out = work.newFile(".pdf");
        try (InputStream in = Files.newInputStream(pdf)) {
            in.skipNBytes(at);
            Files.copy(in, out);
        }
        return out;
    }

    /** A ZIP's kind by its entries: an EPUB, an Office Open XML or OpenDocument file, or another ZIP. */
    private static String zipKind(Path file) {
        try (ZipFile z = new ZipFile(file.toFile())) {
            String mimetype = null;
            ZipEntry m = z.getEntry("mimetype");
            if (m != null && m.getSize() < 200) {
                try (InputStream in = z.getInputStream(m)) {
                    mimetype = new String(in.readNBytes(200), StandardCharsets.US_ASCII).trim();
                }
            }
            if ("application/epub+zip".equals(mimetype)) return EPUB;
            if (mimetype != null && mimetype.startsWith("application/vnd.oasis.opendocument.")) return ODF;
            if (mimetype != null && mimetype.startsWith("application/vnd.sun.xml.")) return SXW;
            if (z.getEntry("[Content_Types].xml") != null) return OOXML;
            Enumeration<? extends ZipEntry> e = z.entries();
            return e.hasMoreElements() ? ZIP : BINARY;
        } catch (IOException | RuntimeException e) {
            return BINARY;
        }
    }

    /** A Palm database (an e-book's container): a type and creator of four letters each at offset 60. */
    private static boolean palm(byte[] h) {
        for (int i = 60; i < 68; i++) if (h[i] < 0x20 || h[i] > 0x7e) return false;
        String type = new String(h, 60, 8, StandardCharsets.US_ASCII);
        return type.equals("TEXtREAd") || type.equals("PNRdPPrs") || type.equals("DataPlkr") || type.equals("ToGoToGo")
                || type.startsWith("PDct") || type.equals("BVokBDIC") || type.equals("DB99DBOS") || type.equals("vIMGView")
                || type.equals("PPrsNoRI") || type.equals("ToRaTRPw") || type.equals("zTXTGPlm") || type.equals("TEXtTlDc");
    }

    /** Text: no NUL and few other control bytes in what was read. */
    static boolean text(byte[] head) {
        if (head.length == 0) return false;
        int odd = 0;
        for (byte b : head) {
            int c = b & 0xff;
            if (c == 0) return false;
            if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1b) odd++;
        }
        return odd * 100 <= head.length;
    }

    /** Text that opens like XML or HTML with the given element name somewhere near its start. */
    public static boolean markup(Path file, String element) throws IOException {
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(HEAD);
        }
        if (!text(head)) return false;
        String s = new String(head, StandardCharsets.UTF_8).toLowerCase(Locale.ROOT);
        return s.contains("<" + element.toLowerCase(Locale.ROOT));
    }

    private static boolean starts(byte[] b, int at, String sig) {
        if (b.length < at + sig.length()) return false;
        for (int i = 0; i < sig.length(); i++) if ((b[at + i] & 0xff) != sig.charAt(i)) return false;
        return true;
    }
}

package rivor.pdf.document;

import java.io.IOException;
import java.nio.file.Path;
import java.util.List;
import org.apache.pdfbox.io.MemoryUsageSetting;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException;
import rivor.pdf.Settings;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Work;

/** Opening inputs and saving results, with the error answers the interface recognises. */
public final class Pdfs {
    static final long MAIN_MEMORY_BYTES = 64L * 1024 * 1024;

    private Pdfs() {}

    /** Main memory first, then a scratch file in the work folder; both together capped, so a stream that
     *  decodes to far more than it stores (a compression bomb) ends the request instead of filling the disk. */
    public static MemoryUsageSetting memory(Work work) {
        return MemoryUsageSetting.setupMixed(MAIN_MEMORY_BYTES, work.settings.maxDecodedBytes).setTempDir(work.dir.toFile());
    }

    /** PDFBox's word for a document whose decoded data went past {@link #memory}'s cap. */
    public static boolean overDecodeBudget(Throwable e) {
        for (Throwable t = e; t != null; t = t.getCause()) {
            String m = t.getMessage();
            if (m != null && m.contains("Maximum allowed scratch file memory exceeded")) return true;
        }
        return false;
    }

    public static ApiError decodeBudgetError(Settings settings) {
        return new ApiError(413, "too-large", "The document's compressed content expands to more than this server "
                + "works on in one request (" + Names.formatBytes(settings.maxDecodedBytes) + ")");
    }

    /** Opens an input that must not be encrypted (the regular tools). */
    public static PDDocument open(Form.Upload u, Work work, List<String> ids) {
        PDDocument doc = openWithPassword(u, null, work, ids);
        if (doc.isEncrypted()) {
            closeQuietly(doc);
            throw encrypted(u, ids);
        }
        return doc;
    }

    /** The answer for an encrypted input to a tool that needs it unencrypted. */
    public static ApiError encrypted(Form.Upload u, List<String> ids) {
        return new ApiError(400, "pdf-encrypted", "The PDF contains an encryption dictionary (" + u.name
                + "); remove its password or restrictions with the Remove Password tool first", ids);
    }

    /** Opens an input with an optional password; encrypted documents stay encrypted in memory. */
    public static PDDocument openWithPassword(Form.Upload u, String password, Work work, List<String> ids) {
        if (!looksLikePdf(u.path)) {
            throw ApiError.invalidFile(u.name, "not a PDF file", ids);
        }
        try {
            PDDocument doc = PDDocument.load(u.path.toFile(), password == null ? "" : password, memory(work));
            if (pageCountUnreadable(doc)) {
                closeQuietly(doc);
                // a tool would see no pages and silently do nothing: damage, which a repaired copy mends
                throw ApiError.invalidFile(u.name, "its page count cannot be read", ids);
            }
            return doc;
        } catch (InvalidPasswordException e) {
            throw ApiError.password(u.name, ids);
        } catch (IOException e) {
            if (lockedAgainst(u, password, work)) throw ApiError.password(u.name, ids);
            throw ApiError.invalidFile(u.name, e.getMessage(), ids);
        }
    }

    /**
     * A page tree the library would misread: a root with kids whose /Count it does not read as a number
     * of pages, a /Count beyond the number of objects in the file (each page is one), or a catalog whose
     * /Pages is a page itself rather than the root of a tree. Viewers recover from each; a repaired copy
     * (its pages taken into a new tree) is what the tools work on.
     */
    static boolean pageCountUnreadable(PDDocument doc) {
        org.apache.pdfbox.cos.COSBase pages = doc.getDocumentCatalog().getCOSObject()
                .getDictionaryObject(org.apache.pdfbox.cos.COSName.PAGES);
        if (!(pages instanceof org.apache.pdfbox.cos.COSDictionary)) return false;
        org.apache.pdfbox.cos.COSDictionary root = (org.apache.pdfbox.cos.COSDictionary) pages;
        if (org.apache.pdfbox.cos.COSName.PAGE.equals(root.getCOSName(org.apache.pdfbox.cos.COSName.TYPE))
                && !(root.getDictionaryObject(org.apache.pdfbox.cos.COSName.KIDS) instanceof org.apache.pdfbox.cos.COSArray)) {
            return true;
        }
        org.apache.pdfbox.cos.COSBase kids = root.getDictionaryObject(org.apache.pdfbox.cos.COSName.KIDS);
        if (!(kids instanceof org.apache.pdfbox.cos.COSArray) || ((org.apache.pdfbox.cos.COSArray) kids).size() == 0) return false;
        if (doc.getNumberOfPages() == 0) return true;
        org.apache.pdfbox.cos.COSBase count = root.getDictionaryObject(org.apache.pdfbox.cos.COSName.COUNT);
        long declared = count instanceof org.apache.pdfbox.cos.COSNumber ? ((org.apache.pdfbox.cos.COSNumber) count).longValue() : 0;
        int objects = doc.getDocument().getXrefTable().size();
        return declared > Integer.MAX_VALUE || objects > 0 && declared > objects;
    }

    /** Whether qpdf finds the file locked by a password the request did not give (asked only when reading failed). */
    static boolean lockedAgainst(Form.Upload u, String password, Work work) {
        try {
            return rivor.pdf.programs.Qpdf.lockedAgainst(u.path, password, work);
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    /** A PDF header within the first KiB, as readers accept it. */
    public static boolean looksLikePdf(Path p) {
        try (var in = java.nio.file.Files.newInputStream(p)) {
            byte[] head = in.readNBytes(1024);
            String s = new String(head, java.nio.charset.StandardCharsets.ISO_8859_1);
            // a header, or (as qpdf and the viewers also accept) objects from the start without one
            return s.contains("%PDF-") || s.startsWith("%") && s.contains(" 0 obj");
        } catch (IOException e) {
            return false;
        }
    }

    public static Path save(PDDocument doc, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        saveTo(doc, out);
        return out;
    }

    /**
     * Writes with a classic cross-reference table: the cross-reference streams written for inputs
     * that had one leave the stream itself out of its index (a wrong /Size for checkers). Form field
     * appearances the library drew anew are mended first (see Appearances).
     */
    public static void saveTo(PDDocument doc, Path out) throws IOException {
        Appearances.mend(doc);
        doc.getDocument().setIsXRefStream(false);
        doc.save(out.toFile());
    }

    public static void closeQuietly(PDDocument doc) {
        if (doc == null) return;
        try {
            doc.close();
        } catch (IOException ignored) {
            // nothing to keep
        }
    }

    /** "name.pdf" of an input kept as the result's name (results pair with their input). */
    public static String pdfName(Form.Upload u) {
        return Names.base(u.name) + ".pdf";
    }
}

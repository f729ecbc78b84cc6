package rivor.pdf.document;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.ArrayList;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import rivor.pdf.http.Log;

/**
 * Form field appearances kept in balance. When the PDF library draws a field's appearance anew (a form
 * that asks readers to draw its fields is opened, a field is filled), it replaces what lies between the
 * field's marked-content markers and keeps what lies around them. A form whose appearance saves the
 * graphics state inside the markers and restores it after them then ends with a restore that has
 * nothing to restore, which readers report as an error. Each such appearance is mended: a restore
 * without its save is left out, a save left open is closed at the end.
 */
public final class Appearances {
    /** Appearances larger than this are not a field's own drawing: left as they are. */
    static final int MAX_BYTES = 1024 * 1024;

    private Appearances() {}

    /** Mends the appearances of every widget on the document's pages; answers how many were mended. */
    public static int balance(PDDocument doc) {
        if (!(doc.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.ACRO_FORM) instanceof COSDictionary)) {
            return 0; // the library draws appearances only for form fields
        }
        Set<COSStream> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        int mended = 0;
        try {
            for (PDPage page : doc.getPages()) {
                COSBase annots = page.getCOSObject().getDictionaryObject(COSName.ANNOTS);
                if (!(annots instanceof COSArray)) continue;
                for (COSBase a : (COSArray) annots) {
                    COSBase d = direct(a);
                    if (!(d instanceof COSDictionary)) continue;
                    COSDictionary widget = (COSDictionary) d;
                    if (!COSName.WIDGET.equals(widget.getCOSName(COSName.SUBTYPE))) continue;
                    for (COSStream s : streams(widget)) {
                        if (seen.add(s) && balance(s)) mended++;
                    }
                }
            }
        } catch (RuntimeException e) {
            // a page tree the library cannot walk: what was mended so far stays
            Log.warn("Form appearances could not all be looked at: " + e);
        }
        return mended;
    }

    /** The normal, rollover and down appearances of a widget, each one stream or one per state. */
    static List<COSStream> streams(COSDictionary widget) {
        List<COSStream> out = new ArrayList<>();
        COSBase ap = widget.getDictionaryObject(COSName.AP);
        if (!(ap instanceof COSDictionary)) return out;
        for (COSName kind : new COSName[] {COSName.N, COSName.R, COSName.D}) {
            COSBase entry = ((COSDictionary) ap).getDictionaryObject(kind);
            if (entry instanceof COSStream) {
                out.add((COSStream) entry);
            } else if (entry instanceof COSDictionary) {
                for (COSBase state : ((COSDictionary) entry).getValues()) {
                    COSBase s = direct(state);
                    if (s instanceof COSStream) out.add((COSStream) s);
                }
            }
        }
        return out;
    }

    private static COSBase direct(COSBase b) {
        return b instanceof COSObject ? ((COSObject) b).getObject() : b;
    }

    /**
     * Puts one content stream's saves and restores in balance; answers whether it had to be written anew.
     * A stream that does not decode or parse is left as it is.
     */
    static boolean balance(COSStream stream) {
        byte[] bytes;
        List<Object> tokens;
        try (InputStream in = stream.createInputStream()) {
            bytes = in.readNBytes(MAX_BYTES + 1);
            if (bytes.length > MAX_BYTES) return false;
            PDFStreamParser parser = new PDFStreamParser(bytes);
            parser.parse();
            tokens = parser.getTokens();
        } catch (IOException | RuntimeException e) {
            return false;
        }
        List<Object> kept = new ArrayList<>(tokens.size() + 2);
        int depth = 0;
        boolean dropped = false;
        for (Object t : tokens) {
            if (t instanceof Operator) {
                String name = ((Operator) t).getName();
                if (name.equals("q")) {
                    depth++;
                } else if (name.equals("Q")) {
                    if (depth == 0) {
                        dropped = true;
                        continue;
                    }
                    depth--;
                }
            }
            kept.add(t);
        }
        if (!dropped && depth == 0) return false;
        for (; depth > 0; depth--) kept.add(Operator.getOperator("Q"));
        java.io.ByteArrayOutputStream written = new java.io.ByteArrayOutputStream(bytes.length + 8);
        try {
            new ContentStreamWriter(written).writeTokens(kept);
            try (OutputStream out = stream.createOutputStream(COSName.FLATE_DECODE)) {
                written.writeTo(out);
            }
        } catch (IOException e) {
            Log.warn("A form appearance could not be written anew: " + e.getMessage());
            return false;
        }
        return true;
    }
}

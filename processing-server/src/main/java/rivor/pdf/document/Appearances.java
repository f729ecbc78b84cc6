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
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import rivor.pdf.http.Log;

/**
 * Form field appearances as the PDF library draws them anew (a form that asks readers to draw its
 * fields is opened, a field is filled), mended where it draws them wrong:
 * <ul>
 * <li>it replaces what lies between a field's marked-content markers and keeps what lies around them,
 * so a form whose appearance saves the graphics state inside the markers and restores it after them
 * ends with a restore that has nothing to restore, which readers report as an error: a restore
 * without its save is left out, a save left open is closed at the end;</li>
 * <li>it draws a password field's value as it stands, where readers show one asterisk per character:
 * the text a password field's appearance shows is written as asterisks.</li>
 * </ul>
 */
public final class Appearances {
    /** Appearances larger than this are not a field's own drawing: left as they are. */
    static final int MAX_BYTES = 1024 * 1024;

    private Appearances() {}

    /** Mends the appearances of every widget on the document's pages; answers how many were mended. */
    public static int mend(PDDocument doc) {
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
                    boolean password = isPassword(widget);
                    for (COSStream s : streams(widget)) {
                        if (seen.add(s) && mend(s, password)) mended++;
                    }
                }
            }
        } catch (RuntimeException e) {
            // a page tree the library cannot walk: what was mended so far stays
            Log.warn("Form appearances could not all be looked at: " + e);
        }
        return mended;
    }

    /** Field flag of a text field whose value is a password. */
    static final int PASSWORD_FLAG = 1 << 13;

    /** Whether the widget belongs to a text field flagged as a password (its type and flags may be inherited). */
    static boolean isPassword(COSDictionary widget) {
        COSBase type = null, flags = null;
        COSDictionary d = widget;
        for (int depth = 0; d != null && depth < 32 && (type == null || flags == null); depth++) {
            if (type == null) type = d.getDictionaryObject(COSName.FT);
            if (flags == null) flags = d.getDictionaryObject(COSName.FF);
            COSBase parent = d.getDictionaryObject(COSName.PARENT);
            d = parent instanceof COSDictionary ? (COSDictionary) parent : null;
        }
        return COSName.TX.equals(type) && flags instanceof org.apache.pdfbox.cos.COSNumber
                && (((org.apache.pdfbox.cos.COSNumber) flags).intValue() & PASSWORD_FLAG) != 0;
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

    /** The operators that show text: their last operand is a string, or an array of strings and shifts. */
    static final Set<String> SHOWS_TEXT = Set.of("Tj", "'", "\"", "TJ");

    /** The operand at i as asterisks, one per character code; answers whether anything else was there. */
    private static boolean masked(List<Object> tokens, int i) {
        Object operand = tokens.get(i);
        if (operand instanceof COSString) {
            byte[] shown = ((COSString) operand).getBytes();
            byte[] stars = new byte[shown.length];
            java.util.Arrays.fill(stars, (byte) '*');
            if (java.util.Arrays.equals(shown, stars)) return false;
            tokens.set(i, new COSString(stars));
            return true;
        }
        if (!(operand instanceof COSArray)) return false;
        COSArray parts = (COSArray) operand;
        List<Object> items = new ArrayList<>();
        for (COSBase b : parts) items.add(b);
        boolean changed = false;
        for (int k = 0; k < items.size(); k++) changed |= masked(items, k);
        if (changed) {
            COSArray stars = new COSArray();
            for (Object b : items) stars.add((COSBase) b);
            tokens.set(i, stars);
        }
        return changed;
    }

    private static COSBase direct(COSBase b) {
        return b instanceof COSObject ? ((COSObject) b).getObject() : b;
    }

    /**
     * Puts one appearance's saves and restores in balance and, for a password field, shows its text as
     * asterisks; answers whether it had to be written anew. One that does not decode or parse is left as it is.
     */
    static boolean mend(COSStream stream, boolean password) {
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
        boolean changed = false;
        for (Object t : tokens) {
            if (t instanceof Operator) {
                String name = ((Operator) t).getName();
                if (name.equals("q")) {
                    depth++;
                } else if (name.equals("Q")) {
                    if (depth == 0) {
                        changed = true;
                        continue;
                    }
                    depth--;
                } else if (password && SHOWS_TEXT.contains(name) && !kept.isEmpty()) {
                    changed |= masked(kept, kept.size() - 1);
                }
            }
            kept.add(t);
        }
        if (!changed && depth == 0) return false;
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

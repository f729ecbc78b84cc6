package rivor.pdf.tools.security;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Collections;
import java.util.Deque;
import java.util.IdentityHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Pattern;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.io.MemoryUsageSetting;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDFontFactory;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Limits;

/**
 * The check every redacted file passes before it is answered: read back from disk, its pages' and annotations'
 * text, every string of every object (as bytes, PDFDocEncoding, UTF-16BE and UTF-8), the strings inside every
 * content stream, its XML and other text streams hold no match of any redacted pattern, and no string holds a
 * redacted word in the multi-byte encoding of one of the file's fonts. A file that fails is refused, not sent.
 */
final class RedactionCheck {
    private static final Set<String> FONT_PROGRAMS = Set.of("FontFile", "FontFile2", "FontFile3", "Thumb", "ICCBased");
    private static final Set<String> CONTENT_KEYS = Set.of("Contents", "CharProcs");

    private final List<Pattern> patterns;
    private final Set<String> words;
    private final boolean wholeWord;
    private final List<byte[]> encoded = new ArrayList<>();
    private final Set<String> found = new LinkedHashSet<>();

    private RedactionCheck(List<Pattern> patterns, Set<String> words, boolean wholeWord) {
        this.patterns = patterns;
        this.words = words;
        this.wholeWord = wholeWord;
    }

    /** Throws when the file at {@code pdf} still holds a redacted word; {@code words} are the texts matched and listed. */
    static void verify(Path pdf, List<Pattern> patterns, Set<String> words, boolean wholeWord) throws IOException {
        RedactionCheck c = new RedactionCheck(patterns, words, wholeWord);
        try (PDDocument doc = PDDocument.load(pdf.toFile(), MemoryUsageSetting.setupTempFileOnly())) {
            c.run(doc);
        }
        if (!c.found.isEmpty()) {
            throw new ApiError(500, "redaction-incomplete", "Redaction could not remove every copy of the redacted words (still in: "
                    + String.join(", ", c.found) + "). No file was produced.");
        }
    }

    /** What the check finds in a document, for tests and the corpus script. */
    static Set<String> leftovers(PDDocument doc, List<Pattern> patterns, Set<String> words, boolean wholeWord) throws IOException {
        RedactionCheck c = new RedactionCheck(patterns, words, wholeWord);
        c.run(doc);
        return c.found;
    }

    private void run(PDDocument doc) throws IOException {
        for (int i = 0; i < doc.getNumberOfPages(); i++) {
            Limits.checkpoint();
            if (RedactTool.PageScan.of(doc, i).matches(patterns)) found.add("page " + (i + 1) + " text");
            PDPage page = doc.getPage(i);
            for (PDAnnotation a : page.getAnnotations()) {
                if (a.getAppearance() == null || a.getAppearance().getNormalAppearance() == null) continue;
                var n = a.getAppearance().getNormalAppearance();
                Collection<PDAppearanceStream> streams = n.isStream() ? List.of(n.getAppearanceStream()) : n.getSubDictionary().values();
                for (PDAppearanceStream s : streams) {
                    if (s != null && RedactTool.PageScan.ofForm(doc, s).matches(patterns)) found.add("annotation on page " + (i + 1));
                }
            }
        }
        walk(doc.getDocument().getTrailer());
    }

    private void walk(COSDictionary trailer) throws IOException {
        Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        Deque<Object[]> todo = new ArrayDeque<>();
        todo.add(new Object[] {trailer, "trailer"});
        List<Object[]> streams = new ArrayList<>();
        while (!todo.isEmpty()) {
            Object[] next = todo.poll();
            COSBase b = (COSBase) next[0];
            String key = (String) next[1];
            if (b instanceof COSObject) b = ((COSObject) b).getObject();
            if (b == null || !seen.add(b)) continue;
            Limits.checkpoint();
            if (b instanceof COSString) {
                string(((COSString) b), "object " + key);
            } else if (b instanceof COSArray) {
                for (COSBase v : (COSArray) b) if (v != null) todo.add(new Object[] {v, key});
            } else if (b instanceof COSDictionary) {
                COSDictionary d = (COSDictionary) b;
                if (COSName.FONT.equals(d.getCOSName(COSName.TYPE))) font(d);
                if (b instanceof COSStream) streams.add(new Object[] {b, key});
                for (Map.Entry<COSName, COSBase> e : d.entrySet()) {
                    String k = e.getKey().getName();
                    if (k.equals("ID") || k.equals("Encrypt") || FONT_PROGRAMS.contains(k)) continue;
                    if (e.getValue() != null) todo.add(new Object[] {e.getValue(), CONTENT_KEYS.contains(k) ? "Contents" : k});
                }
            }
        }
        // Streams last: the fonts' encodings are known by then.
        for (Object[] s : streams) stream((COSStream) s[0], (String) s[1]);
    }

    private void font(COSDictionary d) {
        try {
            PDFont f = PDFontFactory.createFont(d);
            for (String w : words) {
                try {
                    byte[] e = f.encode(w);
                    if (e.length >= 2 && !java.util.Arrays.equals(e, w.getBytes(StandardCharsets.ISO_8859_1))) encoded.add(e);
                } catch (IOException | RuntimeException ignored) {
                    // the font cannot show the word: nothing to look for
                }
            }
        } catch (IOException | RuntimeException ignored) {
            // an unreadable font shows nothing
        }
    }

    private void stream(COSStream s, String key) throws IOException {
        Limits.checkpoint();
        COSName subtype = s.getCOSName(COSName.SUBTYPE);
        if (COSName.IMAGE.equals(subtype) || s.containsKey(COSName.LENGTH1) || s.containsKey(COSName.N)
                || COSName.getPDFName("CMap").equals(s.getCOSName(COSName.TYPE))) return;
        boolean content = COSName.FORM.equals(subtype) || key.equals("Contents") || s.containsKey(COSName.PATTERN_TYPE)
                || key.equals("CharProcs");
        if (content) {
            try {
                PDFStreamParser p = new PDFStreamParser(raw(s));
                p.parse();
                for (Object t : p.getTokens()) tokens(t, "content stream");
            } catch (IOException e) {
                text(raw(s), "content stream");
            }
        } else if (Elsewhere.isXml(s) || key.equals("Metadata")) {
            // only its text and attribute values: the names of its elements are not the document's words
            byte[] b = raw(s);
            StringBuilder values = new StringBuilder();
            Elsewhere.xmlValues(new String(b, Elsewhere.charset(b)), v -> {
                values.append(v).append('\n');
                return v;
            });
            if (matches(values.toString())) found.add("XML metadata");
        } else {
            text(raw(s), "stream " + key);
        }
    }

    private void tokens(Object t, String where) {
        if (t instanceof COSString) string((COSString) t, where);
        else if (t instanceof COSArray) for (COSBase v : (COSArray) t) tokens(v, where);
        else if (t instanceof COSDictionary) for (COSBase v : ((COSDictionary) t).getValues()) tokens(v, where);
    }

    private static byte[] raw(COSStream s) throws IOException {
        try (InputStream in = s.createInputStream()) {
            return in.readAllBytes();
        }
    }

    private void string(COSString s, String where) {
        byte[] b = s.getBytes();
        text(b, where);
        if (matches(s.getString())) found.add(where);
        if (!wholeWord) {
            for (byte[] e : encoded) if (indexOf(b, e) >= 0) found.add(where + " (font encoding)");
        }
    }

    private void text(byte[] b, String where) {
        List<Charset> sets = new ArrayList<>(List.of(StandardCharsets.ISO_8859_1, StandardCharsets.UTF_8, Elsewhere.charset(b)));
        if (b.length % 2 == 0) sets.add(StandardCharsets.UTF_16BE);
        for (Charset c : sets) {
            if (matches(new String(b, c))) {
                found.add(where);
                return;
            }
        }
    }

    private boolean matches(String text) {
        for (Pattern p : patterns) if (p.matcher(text).find()) return true;
        return false;
    }

    private static int indexOf(byte[] hay, byte[] needle) {
        outer:
        for (int i = 0; i + needle.length <= hay.length; i++) {
            for (int j = 0; j < needle.length; j++) if (hay[i + j] != needle[j]) continue outer;
            return i;
        }
        return -1;
    }
}

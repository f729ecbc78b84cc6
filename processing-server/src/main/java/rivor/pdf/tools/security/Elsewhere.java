package rivor.pdf.tools.security;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Deque;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationMarkup;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceEntry;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import rivor.pdf.http.Limits;

/**
 * Takes the redacted words out of everything a document holds besides its pages' content: annotations (their
 * texts, rich text and appearances), form fields (values, defaults, appearances), bookmarks, the document
 * information, XMP metadata, page labels, named destinations, embedded file names and descriptions, layer names,
 * the structure tree's alternate texts. Counts what it changed by place.
 */
final class Elsewhere {
    /** Keys whose strings are not the document's text but its machinery. */
    private static final Set<String> MACHINERY = Set.of("DA", "ID", "Encrypt", "O", "U", "OE", "UE", "Perms", "ByteRange");
    private static final Set<String> FONT_TYPES = Set.of("Font", "FontDescriptor");

    private final List<Pattern> patterns;
    /** Every text the patterns matched, as found, for the check afterwards. */
    final Set<String> matched;
    /** Place → number of changed entries. */
    final Map<String, Integer> changed = new TreeMap<>();
    private final Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());

    Elsewhere(List<Pattern> patterns, Set<String> matched) {
        this.patterns = patterns;
        this.matched = matched;
    }

    void run(PDDocument doc) throws IOException {
        fields(doc);
        for (PDPage page : doc.getPages()) {
            for (PDAnnotation a : page.getAnnotations()) annotation(doc, a);
        }
        walk(doc);
    }

    /** The text with every match cut out, or null when nothing matched. */
    String cut(String text) {
        if (text == null) return null;
        String out = text;
        boolean any = false;
        for (Pattern p : patterns) {
            Matcher m = p.matcher(out);
            StringBuilder b = new StringBuilder();
            int last = 0;
            boolean hit = false;
            while (m.find()) {
                if (m.end() == m.start()) continue;
                hit = true;
                matched.add(m.group());
                b.append(out, last, m.start());
                last = m.end();
            }
            if (hit) {
                b.append(out, last, out.length());
                out = b.toString();
                any = true;
            }
        }
        return any ? out : null;
    }

    private void count(String place) {
        changed.merge(place, 1, Integer::sum);
    }

    /** Text fields get their value cut and their appearance made again; other fields keep theirs unless it shows a word. */
    private void fields(PDDocument doc) throws IOException {
        PDAcroForm form = doc.getDocumentCatalog().getAcroForm();
        if (form == null) return;
        for (PDField f : form.getFieldTree()) {
            Limits.checkpoint();
            boolean redo = false;
            if (f instanceof PDTextField) {
                PDTextField t = (PDTextField) f;
                String v = cut(t.getValue());
                if (v != null) {
                    count("formFields");
                    try {
                        t.setValue(v);
                    } catch (IOException | RuntimeException e) {
                        t.getCOSObject().setItem(COSName.V, new COSString(v));
                        redo = true;
                    }
                }
            }
            for (PDAnnotationWidget w : f.getWidgets()) {
                if (showsWord(doc, w)) redo = true;
            }
            if (redo) {
                for (PDAnnotationWidget w : f.getWidgets()) w.getCOSObject().removeItem(COSName.AP);
                form.setNeedAppearances(true);
            }
        }
    }

    private void annotation(PDDocument doc, PDAnnotation a) throws IOException {
        Limits.checkpoint();
        COSDictionary d = a.getCOSObject();
        if (a instanceof PDAnnotationWidget) return; // done with its field
        boolean hit = false;
        for (String key : new String[] {"Contents", "T", "Subj"}) {
            COSBase v = d.getDictionaryObject(key);
            if (v instanceof COSString) {
                String c = cut(((COSString) v).getString());
                if (c != null) {
                    d.setItem(key, new COSString(c));
                    hit = true;
                }
            }
        }
        COSBase rc = d.getDictionaryObject(COSName.RC);
        if (rc != null && cut(text(rc)) != null) {
            d.removeItem(COSName.RC);
            hit = true;
        }
        if (hit || showsWord(doc, a)) {
            d.removeItem(COSName.AP);
            if (a instanceof PDAnnotationMarkup) {
                try {
                    a.constructAppearances(doc);
                } catch (RuntimeException e) {
                    d.removeItem(COSName.AP);
                }
            }
            count("annotations");
        }
    }

    /** True when one of the annotation's appearances draws a matched word. */
    private boolean showsWord(PDDocument doc, PDAnnotation a) throws IOException {
        PDAppearanceDictionary ap = a.getAppearance();
        if (ap == null) return false;
        for (PDAppearanceEntry e : new PDAppearanceEntry[] {ap.getNormalAppearance(), ap.getRolloverAppearance(), ap.getDownAppearance()}) {
            if (e == null) continue;
            List<PDAppearanceStream> streams = new ArrayList<>();
            if (e.isStream()) streams.add(e.getAppearanceStream());
            else for (PDAppearanceStream s : e.getSubDictionary().values()) streams.add(s);
            for (PDAppearanceStream s : streams) {
                if (s != null && cut(RedactTool.PageScan.ofForm(doc, s).text.toString()) != null) return true;
            }
        }
        return false;
    }

    static String text(COSBase b) throws IOException {
        if (b instanceof COSString) return ((COSString) b).getString();
        if (b instanceof COSStream) {
            try (InputStream in = ((COSStream) b).createInputStream()) {
                return decode(in.readAllBytes());
            }
        }
        return null;
    }

    /** Text of a stream by its byte order mark, UTF-8 without one. */
    static String decode(byte[] b) {
        return new String(b, charset(b));
    }

    static Charset charset(byte[] b) {
        if (b.length >= 2 && (b[0] & 0xff) == 0xfe && (b[1] & 0xff) == 0xff) return StandardCharsets.UTF_16BE;
        if (b.length >= 2 && (b[0] & 0xff) == 0xff && (b[1] & 0xff) == 0xfe) return StandardCharsets.UTF_16LE;
        return StandardCharsets.UTF_8;
    }

    /** Where an entry of the catalogue (or the trailer) sends the strings below it, for the report. */
    private static String place(String key) {
        switch (key) {
            case "Info": return "documentInformation";
            case "Outlines": return "bookmarks";
            case "PageLabels": return "pageLabels";
            case "Dests": return "namedDestinations";
            case "EmbeddedFiles": return "embeddedFiles";
            case "OCProperties": return "layers";
            case "AcroForm": return "formFields";
            case "Metadata": return "metadata";
            case "StructTreeRoot": return "structure";
            case "Annots": return "annotations";
            default: return null;
        }
    }

    /** Visits every object reachable from the trailer once and cuts the words from its strings and XML streams. */
    private void walk(PDDocument doc) throws IOException {
        Deque<Object[]> todo = new ArrayDeque<>();
        COSDictionary trailer = doc.getDocument().getTrailer();
        COSDictionary root = doc.getDocumentCatalog().getCOSObject();
        for (String k : new String[] {"Outlines", "PageLabels", "Names", "Dests", "OCProperties", "AcroForm", "Metadata", "StructTreeRoot", "Pages"}) {
            COSBase v = root.getItem(k);
            if (v != null) todo.addLast(new Object[] {v, k.equals("Names") || k.equals("Pages") ? "other" : place(k)});
        }
        COSBase info = trailer.getItem(COSName.INFO);
        if (info != null) todo.addFirst(new Object[] {info, "documentInformation"});
        todo.addLast(new Object[] {root, "other"});
        while (!todo.isEmpty()) {
            Object[] next = todo.pollFirst();
            COSBase b = (COSBase) next[0];
            String where = (String) next[1];
            if (b instanceof COSObject) b = ((COSObject) b).getObject();
            if (b == null || !seen.add(b)) continue;
            Limits.checkpoint();
            if (b instanceof COSArray) {
                COSArray a = (COSArray) b;
                for (int i = 0; i < a.size(); i++) {
                    COSBase v = a.get(i);
                    if (v instanceof COSString) {
                        String c = cut(((COSString) v).getString());
                        if (c != null) {
                            a.set(i, new COSString(c));
                            count(where);
                        }
                    } else if (v != null) {
                        todo.addLast(new Object[] {v, where});
                    }
                }
            } else if (b instanceof COSDictionary) {
                COSDictionary d = (COSDictionary) b;
                COSName type = d.getCOSName(COSName.TYPE);
                if (b instanceof COSStream && isXml(d)) xml((COSStream) b);
                COSBase meta = d.getDictionaryObject(COSName.METADATA);
                if (meta instanceof COSStream && seen.add(meta)) xml((COSStream) meta); // XMP by where it hangs
                if (type != null && FONT_TYPES.contains(type.getName())) {
                    // a font's own strings are its machinery; its descriptor may still carry XMP
                    for (String k : new String[] {"FontDescriptor", "DescendantFonts"}) {
                        COSBase v = d.getItem(k);
                        if (v != null) todo.addLast(new Object[] {v, where});
                    }
                    continue;
                }
                for (Map.Entry<COSName, COSBase> e : new ArrayList<>(d.entrySet())) {
                    String key = e.getKey().getName();
                    if (MACHINERY.contains(key) || (key.equals("Contents") && COSName.SIG.equals(type))) continue;
                    COSBase v = e.getValue();
                    String inner = "other".equals(where) && place(key) != null ? place(key) : where;
                    if (v instanceof COSString) {
                        String c = cut(((COSString) v).getString());
                        if (c != null) {
                            d.setItem(e.getKey(), new COSString(c));
                            count(inner);
                        }
                    } else if (v != null && !key.equals("Parent") && !key.equals("P")) {
                        todo.addLast(new Object[] {v, inner});
                    }
                }
            }
        }
    }

    private static final Pattern TAG = Pattern.compile("<[^>]*>");
    private static final Pattern ATTRIBUTE = Pattern.compile("(\\s([\\w:.-]+)\\s*=\\s*)(\"[^\"]*\"|'[^']*')");

    /**
     * The XML with the words cut from its text and attribute values only: element and attribute names and
     * namespaces stay, so the metadata stays well-formed whatever the words are. Null when nothing matched.
     */
    String cutXml(String xml) {
        boolean[] any = {false};
        String out = xmlValues(xml, v -> {
            String c = cut(v);
            if (c == null) return v;
            any[0] = true;
            return c;
        });
        return any[0] ? out : null;
    }

    /** Rewrites each text run and attribute value of {@code xml} (not names, namespaces or instructions) by {@code f}. */
    static String xmlValues(String xml, java.util.function.UnaryOperator<String> f) {
        StringBuilder out = new StringBuilder(xml.length());
        Matcher m = TAG.matcher(xml);
        int last = 0;
        while (m.find()) {
            out.append(f.apply(xml.substring(last, m.start())));
            String tag = m.group();
            if (tag.startsWith("<?") || tag.startsWith("<!")) {
                out.append(tag);
            } else {
                Matcher a = ATTRIBUTE.matcher(tag);
                StringBuilder t = new StringBuilder();
                int at = 0;
                while (a.find()) {
                    String value = a.group(3);
                    t.append(tag, at, a.start()).append(a.group(1));
                    if (a.group(2).startsWith("xmlns")) t.append(value);
                    else t.append(value.charAt(0)).append(f.apply(value.substring(1, value.length() - 1))).append(value.charAt(0));
                    at = a.end();
                }
                out.append(t).append(tag, at, tag.length());
            }
            last = m.end();
        }
        out.append(f.apply(xml.substring(last)));
        return out.toString();
    }

    static boolean isXml(COSDictionary d) {
        return COSName.METADATA.equals(d.getCOSName(COSName.TYPE)) || COSName.getPDFName("XML").equals(d.getCOSName(COSName.SUBTYPE));
    }

    private void xml(COSStream s) throws IOException {
        byte[] raw;
        try (InputStream in = s.createInputStream()) {
            raw = in.readAllBytes();
        }
        Charset cs = charset(raw);
        String c = cutXml(new String(raw, cs));
        if (c == null) return;
        try (OutputStream out = s.createOutputStream()) {
            out.write(c.getBytes(cs));
        }
        count("metadata");
    }
}

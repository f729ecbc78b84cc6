package rivor.pdf.document;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The standards a document claims in its XMP metadata (PDF/A part and conformance, PDF/UA part), each checked against
 * the basic requirements the document's structure lets us see. This is no full validation: a claim counts as met when
 * nothing we can see contradicts it.
 */
public final class Compliance {
    private Compliance() {}

    /** What the report already knows about the document. */
    public record Facts(boolean encrypted, boolean allFontsEmbedded, boolean hasOutputIntent, boolean hasJavaScript,
            boolean hasStructureTree, boolean marked, boolean hasTitle) {}

    /** The claimed value of an XMP property, written as an attribute or as an element; null when absent. */
    static String property(String xmp, String name) {
        if (xmp == null) return null;
        String q = Pattern.quote(name);
        Matcher m = Pattern.compile(q + "\\s*=\\s*[\"']([^\"']*)[\"']").matcher(xmp);
        if (m.find()) return m.group(1).trim();
        m = Pattern.compile("<" + q + ">\\s*([^<]*?)\\s*</" + q + ">").matcher(xmp);
        return m.find() ? m.group(1).trim() : null;
    }

    /** The claim entries, "pdfa-2b" style names; "not-pdfa" when no PDF/A part is claimed. */
    public static List<Object> entries(String xmp, Facts f) {
        List<Object> out = new ArrayList<>();
        String part = property(xmp, "pdfaid:part");
        if (part != null && part.matches("\\d+")) {
            String level = property(xmp, "pdfaid:conformance");
            level = level == null ? "" : level.toLowerCase(java.util.Locale.ROOT);
            List<String> problems = new ArrayList<>();
            if (f.encrypted()) problems.add("encrypted");
            if (!f.allFontsEmbedded()) problems.add("fonts not embedded");
            if (!f.hasOutputIntent()) problems.add("no output intent");
            if (f.hasJavaScript()) problems.add("contains JavaScript");
            if ("a".equals(level) && !f.hasStructureTree()) problems.add("no structure tree");
            out.add(entry("pdfa-" + part + level, problems));
        } else {
            out.add(entry("not-pdfa", List.of("no PDF/A claim")));
        }
        String ua = property(xmp, "pdfuaid:part");
        if (ua != null && ua.matches("\\d+")) {
            List<String> problems = new ArrayList<>();
            if (!f.hasStructureTree()) problems.add("no structure tree");
            if (!f.marked()) problems.add("not marked as tagged");
            if (!f.hasTitle()) problems.add("no title");
            out.add(entry("pdf-ua-" + ua, problems));
        }
        return out;
    }

    private static Map<String, Object> entry(String standard, List<String> problems) {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("Standard", standard);
        m.put("Compliant", problems.isEmpty() && !"not-pdfa".equals(standard));
        m.put("Problems", problems);
        return m;
    }

    /** The "Compliancy" section: the claims in words and whether they hold. */
    public static Map<String, Object> section(String xmp, List<Object> entries) {
        Map<String, Object> m = new LinkedHashMap<>();
        boolean pdfa = false, pdfua = false;
        for (Object o : entries) {
            Map<?, ?> e = (Map<?, ?>) o;
            String s = String.valueOf(e.get("Standard"));
            if (s.startsWith("pdfa-")) pdfa = Boolean.TRUE.equals(e.get("Compliant"));
            if (s.startsWith("pdf-ua-")) pdfua = Boolean.TRUE.equals(e.get("Compliant"));
        }
        String part = property(xmp, "pdfaid:part");
        String level = property(xmp, "pdfaid:conformance");
        m.put("PDF/A Claimed", part == null ? null : "PDF/A-" + part + (level == null ? "" : level.toUpperCase(java.util.Locale.ROOT)));
        m.put("IsPDF/ACompliant", pdfa);
        String ua = property(xmp, "pdfuaid:part");
        m.put("PDF/UA Claimed", ua == null ? null : "PDF/UA-" + ua);
        m.put("IsPDF/UACompliant", pdfua);
        return m;
    }
}

package rivor.pdf.tools.convert;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Pattern;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDMetadata;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDType3Font;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.interactive.viewerpreferences.PDViewerPreferences;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Tagging;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * Accessible PDF: the document tagged (structure tree, marked content, language, title shown as the
 * window title), its fonts embedded, and its conformance to the universal-accessibility part 1 or 2
 * recorded in its metadata. The report lists what a person has to add: descriptions of pictures.
 */
public final class AccessibleConvert {
    private AccessibleConvert() {}

    /** What the converted document still lacks, as JSON {figuresWithoutDescription, fontsNotEmbedded}. */
    public static final String REPORT_HEADER = "X-Vantorel-Accessibility";

    private static final Pattern LANGUAGE = Pattern.compile("[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*");

    /** fileInput; profile ua1 or ua2; language; overrideLanguage; title; embedFonts; altText: lines of figure key "=" description. */
    public static Result pdfToUa(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String profile = profile(form);
        String language = form.text("language", "en-GB").strip();
        if (!LANGUAGE.matcher(language).matches()) throw ApiError.badRequest("language must be a language tag such as en-GB, not '" + language + "'");
        boolean override = form.bool("overrideLanguage", false);
        String title = form.text("title", "").strip();
        boolean embed = form.bool("embedFonts", true);
        Map<String, String> descriptions = descriptions(form.text("altText", ""));

        // Tagging rewrites every page's content: a content stream that does not decode is dropped on the way,
        // which the answer owns up to as a repair.
        if (!rivor.pdf.programs.Qpdf.examine(in.path, form.text("password"), work).brokenContents.isEmpty()) work.repaired.add(in.name);
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            // Ghostscript's copy keeps neither the language nor the title: they are read first
            String lang = doc.getDocumentCatalog().getLanguage();
            String docTitle = !title.isEmpty() ? title : doc.getDocumentInformation().getTitle();
            if (embed && !notEmbedded(doc).isEmpty()) {
                Path embedded = embedFonts(doc, in.name, work);
                Pdfs.closeQuietly(doc);
                doc = Pdfs.open(new Form.Upload(in.field, in.name, in.contentType, embedded, Files.size(embedded)), work, List.of());
            }
            boolean second = profile.equals("ua2");
            // content that cannot be read fails the run, so that the damaged input is repaired and tried again
            Tagging.Outcome outcome = Tagging.tag(doc, descriptions, second ? Tagging.PDF2_NAMESPACE : null);
            doc.getDocumentCatalog().setLanguage(override || lang == null || lang.isBlank() ? language : lang);
            if (docTitle == null || docTitle.isBlank()) docTitle = Names.base(in.name);
            doc.getDocumentInformation().setTitle(docTitle);
            doc.getDocumentInformation().setModificationDate(Calendar.getInstance());
            PDViewerPreferences prefs = doc.getDocumentCatalog().getViewerPreferences();
            if (prefs == null) prefs = new PDViewerPreferences(new org.apache.pdfbox.cos.COSDictionary());
            prefs.setDisplayDocTitle(true);
            doc.getDocumentCatalog().setViewerPreferences(prefs);
            if (second) {
                doc.setVersion(2.0f);
                doc.getDocument().setVersion(2.0f); // the header too, not only the catalog
            }
            writeMetadata(doc, docTitle, doc.getDocumentCatalog().getLanguage(), second);
            List<String> missingFonts = new ArrayList<>(notEmbedded(doc));
            doc.setAllSecurityToBeRemoved(true);
            Path out = Pdfs.save(doc, work);
            List<String> undescribed = new ArrayList<>();
            for (Tagging.Figure f : outcome.undescribed()) undescribed.add(f.key());
            return Result.pdf(out, Pdfs.pdfName(in)).withHeader(REPORT_HEADER, Json.object()
                    .put("figuresWithoutDescription", undescribed).put("fontsNotEmbedded", missingFonts).toString());
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    /** The pictures a person should describe before the document is tagged, and what else stands in the way. */
    public static Result report(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String profile = profile(form);
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            List<Object> figures = new ArrayList<>();
            for (Tagging.Figure f : Tagging.figures(doc)) {
                figures.add(Json.object().put("key", f.key()).put("page", f.page()).put("kind", f.kind()));
            }
            var catalog = doc.getDocumentCatalog();
            boolean tagged = catalog.getStructureTreeRoot() != null && catalog.getMarkInfo() != null && catalog.getMarkInfo().isMarked();
            return Result.json(Json.object()
                    .put("profile", profile)
                    .put("pages", doc.getNumberOfPages())
                    .put("tagged", tagged)
                    .put("language", catalog.getLanguage())
                    .put("title", doc.getDocumentInformation().getTitle())
                    .put("fontsNotEmbedded", new ArrayList<>(notEmbedded(doc)))
                    .put("figuresNeedingDescription", figures));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    /**
     * Makes an accessible PDF/A level (1a, 2a, 3a): the archived copy Ghostscript wrote (at level b)
     * tagged, its conformance raised to A. The input's language is kept.
     */
    static void raiseToAccessible(Path archived, Form.Upload in, Work work) throws IOException {
        String lang = null;
        try (PDDocument original = Pdfs.open(in, work, List.of())) {
            lang = original.getDocumentCatalog().getLanguage();
        }
        PDDocument doc = Pdfs.open(new Form.Upload(in.field, in.name, "application/pdf", archived, Files.size(archived)), work, List.of());
        try {
            Tagging.tag(doc, Map.of(), null);
            if (lang != null && !lang.isBlank()) doc.getDocumentCatalog().setLanguage(lang);
            PDMetadata meta = doc.getDocumentCatalog().getMetadata();
            if (meta == null) throw new ApiError(500, "convert-failed", "Ghostscript wrote no archival metadata for " + in.name);
            String xmp = new String(meta.toByteArray(), StandardCharsets.UTF_8)
                    .replaceAll("(pdfaid:conformance\\s*=\\s*['\"])B(['\"])", "$1A$2")
                    .replaceAll("(<pdfaid:conformance>)B(</pdfaid:conformance>)", "$1A$2");
            doc.getDocumentCatalog().setMetadata(new PDMetadata(doc, new ByteArrayInputStream(xmp.getBytes(StandardCharsets.UTF_8))));
            Pdfs.saveTo(doc, archived);
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    private static String profile(Form form) {
        String profile = form.text("profile", "ua1").strip().toLowerCase(java.util.Locale.ROOT);
        if (!profile.equals("ua1") && !profile.equals("ua2")) throw ApiError.badRequest("profile must be ua1 or ua2, not '" + profile + "'");
        return profile;
    }

    /** Lines of key "=" description; lines without "=", or with an empty key or description, are skipped. */
    static Map<String, String> descriptions(String text) {
        Map<String, String> out = new LinkedHashMap<>();
        for (String line : text.split("\\R")) {
            int eq = line.indexOf('=');
            if (eq < 0) continue;
            String key = line.substring(0, eq).strip(), value = line.substring(eq + 1).strip();
            if (!key.isEmpty() && !value.isEmpty()) out.put(key, value);
        }
        return out;
    }

    /** Names of the fonts the pages use (forms included) that the file does not carry. */
    static Set<String> notEmbedded(PDDocument doc) {
        Set<String> out = new LinkedHashSet<>();
        Set<Object> seen = new java.util.HashSet<>();
        for (PDPage page : doc.getPages()) fonts(page.getResources(), out, seen, 4);
        return out;
    }

    private static void fonts(PDResources res, Set<String> out, Set<Object> seen, int depth) {
        if (res == null || depth == 0 || !seen.add(res.getCOSObject())) return;
        for (COSName n : res.getFontNames()) {
            try {
                PDFont f = res.getFont(n);
                if (f != null && !(f instanceof PDType3Font) && !f.isEmbedded()) out.add(f.getName() == null ? n.getName() : f.getName());
            } catch (IOException | RuntimeException e) {
                out.add(n.getName());
            }
        }
        for (COSName n : res.getXObjectNames()) {
            try {
                PDXObject x = res.getXObject(n);
                if (x instanceof PDFormXObject) fonts(((PDFormXObject) x).getResources(), out, seen, depth - 1);
            } catch (IOException | RuntimeException e) {
                // an unreadable form draws nothing
            }
        }
    }

    /** The document rewritten by Ghostscript with every font embedded (as subsets). */
    private static Path embedFonts(PDDocument doc, String name, Work work) throws IOException {
        Programs.require("gs");
        Path plain = Pdfs.save(doc, work);
        Path out = work.newFile(".pdf");
        List<String> cmd = List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dEmbedAllFonts=true",
                "-dSubsetFonts=true", "-dCompatibilityLevel=1.7", "-sOutputFile=" + out.toString().replace("%", "%%"),
                // the default settings never embed the 14 standard fonts; here they must be
                "-c", "<< /NeverEmbed [ ] >> setdistillerparams", "-f", Kinds.pdfFromHeader(plain, name, work).toString());
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, log, work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            String why = Proc.tail(log).trim();
            throw new ApiError(500, "convert-failed", "Ghostscript could not embed the fonts of " + name + (why.isEmpty() ? "" : ": " + why));
        }
        return out;
    }

    private static String xml(String s) {
        return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;")
                .replaceAll("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F]", "");
    }

    /** The metadata: title, language, and the accessibility part (with its revision for part 2). */
    private static void writeMetadata(PDDocument doc, String title, String lang, boolean second) throws IOException {
        String xmp = "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                + "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                + " xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
                + "<dc:format>application/pdf</dc:format>\n"
                + "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml(title) + "</rdf:li></rdf:Alt></dc:title>\n"
                + (lang == null || lang.isBlank() ? "" : "<dc:language><rdf:Bag><rdf:li>" + xml(lang) + "</rdf:li></rdf:Bag></dc:language>\n")
                + "<pdfuaid:part>" + (second ? 2 : 1) + "</pdfuaid:part>\n"
                + (second ? "<pdfuaid:rev>2024</pdfuaid:rev>\n" : "")
                + "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        doc.getDocumentCatalog().setMetadata(new PDMetadata(doc, new ByteArrayInputStream(xmp.getBytes(StandardCharsets.UTF_8))));
    }
}

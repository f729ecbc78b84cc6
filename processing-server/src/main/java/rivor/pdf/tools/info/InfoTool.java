package rivor.pdf.tools.info;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDDocumentInformation;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDMetadata;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification;
import org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile;
import org.apache.pdfbox.pdmodel.common.filespecification.PDFileSpecification;
import org.apache.pdfbox.pdmodel.encryption.AccessPermission;
import org.apache.pdfbox.pdmodel.encryption.PDEncryption;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.graphics.optionalcontent.PDOptionalContentProperties;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationFileAttachment;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineNode;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.text.PDFTextStripper;
import rivor.pdf.document.Compliance;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/** The report of get-info-on-pdf: one JSON object of sections. */
public final class InfoTool {
    private InfoTool() {}

    public static Result info(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        try (PDDocument doc = Pdfs.openWithPassword(in, form.text("password", ""), work, List.of())) {
            return Result.jsonFile(report(doc, in), Names.base(in.name) + ".json");
        }
    }

    static Map<String, Object> report(PDDocument doc, Form.Upload in) throws IOException {
        Map<String, Object> out = new LinkedHashMap<>();
        PDDocumentInformation info = doc.getDocumentInformation();
        PDDocumentCatalog cat = doc.getDocumentCatalog();

        Map<String, Object> meta = new LinkedHashMap<>();
        meta.put("Title", info.getTitle());
        meta.put("Author", info.getAuthor());
        meta.put("Subject", info.getSubject());
        meta.put("Keywords", info.getKeywords());
        meta.put("Producer", info.getProducer());
        meta.put("Creator", info.getCreator());
        meta.put("CreationDate", iso(info.getCreationDate()));
        meta.put("ModificationDate", iso(info.getModificationDate()));
        out.put("Metadata", meta);

        int images = 0;
        boolean allFontsEmbedded = true;
        List<Object> attachments = new ArrayList<>();
        PDFTextStripper stripper = new PDFTextStripper();
        int index = 0;
        Map<String, Object> pages = new LinkedHashMap<>();
        for (PDPage page : doc.getPages()) {
            Limits.checkpoint();
            index++;
            Map<String, Object> p = pageInfo(doc, page, index, stripper, attachments);
            images += ((List<?>) p.get("Images")).size();
            for (Object f : (List<?>) p.get("Fonts")) {
                if (!Boolean.TRUE.equals(((Map<?, ?>) f).get("IsEmbedded"))) allFontsEmbedded = false;
            }
            pages.put("Page " + index, p);
        }

        Map<String, Object> basic = new LinkedHashMap<>();
        basic.put("Number of pages", doc.getNumberOfPages());
        basic.put("FileSizeInBytes", in.size);
        basic.put("Language", cat.getLanguage());
        basic.put("TotalImages", images);
        out.put("BasicInfo", basic);

        Map<String, Object> docInfo = new LinkedHashMap<>();
        docInfo.put("PDF version", String.valueOf(doc.getVersion()));
        docInfo.put("Trapped", info.getTrapped());
        docInfo.put("Page Mode", cat.getPageMode() == null ? null : cat.getPageMode().stringValue());
        out.put("DocumentInfo", docInfo);

        String xmp = xmp(cat);
        List<String> scripts = javaScriptNames(cat);
        Compliance.Facts facts = new Compliance.Facts(doc.isEncrypted(), allFontsEmbedded,
                !cat.getOutputIntents().isEmpty(), !scripts.isEmpty(), cat.getStructureTreeRoot() != null,
                cat.getMarkInfo() != null && cat.getMarkInfo().isMarked(), info.getTitle() != null && !info.getTitle().isBlank());
        List<Object> compliance = Compliance.entries(xmp, facts);
        out.put("Compliancy", Compliance.section(xmp, compliance));

        Map<String, Object> enc = new LinkedHashMap<>();
        enc.put("IsEncrypted", doc.isEncrypted());
        PDEncryption e = doc.getEncryption();
        if (e != null) {
            enc.put("EncryptionAlgorithm", e.getFilter() + " V" + e.getVersion() + " R" + e.getRevision());
            enc.put("KeyLength", e.getLength());
        }
        out.put("Encryption", enc);

        AccessPermission ap = doc.getCurrentAccessPermission();
        Map<String, Object> perms = new LinkedHashMap<>();
        perms.put("Document Assembly", allowed(ap.canAssembleDocument()));
        perms.put("Extracting Content", allowed(ap.canExtractContent()));
        perms.put("Extracting for accessibility", allowed(ap.canExtractForAccessibility()));
        perms.put("Form Filling", allowed(ap.canFillInForm()));
        perms.put("Modifying", allowed(ap.canModify()));
        perms.put("Modifying annotations", allowed(ap.canModifyAnnotations()));
        perms.put("Printing", allowed(ap.canPrint()));
        perms.put("Printing faithful", allowed(ap.canPrintFaithful()));
        out.put("Permissions", perms);
        int restricted = 0;
        for (Object v : perms.values()) if (!"Allowed".equals(v)) restricted++;

        Map<String, Object> other = new LinkedHashMap<>();
        other.put("EmbeddedFiles", embeddedFiles(cat));
        other.put("Attachments", attachments);
        other.put("JavaScript", scripts);
        List<String> layers = new ArrayList<>();
        PDOptionalContentProperties oc = cat.getOCProperties();
        if (oc != null) for (String g : oc.getGroupNames()) layers.add(g);
        other.put("Layers", layers);
        other.put("StructureTree", cat.getStructureTreeRoot() != null);
        other.put("XMPMetadata", xmp);
        out.put("Other", other);

        Map<String, Object> fields = new LinkedHashMap<>();
        PDAcroForm acro = cat.getAcroForm();
        if (acro != null) {
            for (PDField f : acro.getFieldTree()) {
                if (f.getFullyQualifiedName() != null) fields.put(f.getFullyQualifiedName(), f.getValueAsString());
            }
        }
        out.put("FormFields", fields);
        out.put("Bookmarks/Outline/TOC", outline(doc, cat.getDocumentOutline()));
        out.put("PerPageInfo", pages);

        Map<String, Object> summary = new LinkedHashMap<>();
        summary.put("encrypted", doc.isEncrypted());
        summary.put("restrictedPermissionsCount", restricted);
        summary.put("Compliance", compliance);
        out.put("SummaryData", summary);
        return out;
    }

    private static String allowed(boolean b) {
        return b ? "Allowed" : "Not Allowed";
    }

    private static Map<String, Object> pageInfo(PDDocument doc, PDPage page, int index, PDFTextStripper stripper,
            List<Object> attachments) throws IOException {
        Map<String, Object> p = new LinkedHashMap<>();
        PDRectangle media = page.getMediaBox();
        Map<String, Object> size = new LinkedHashMap<>();
        size.put("Width", media.getWidth());
        size.put("Height", media.getHeight());
        size.put("Standard Size", standardSize(media));
        p.put("Size", size);
        p.put("Rotation", page.getRotation());
        boolean sideways = page.getRotation() % 180 != 0;
        boolean landscape = sideways ? media.getHeight() > media.getWidth() : media.getWidth() > media.getHeight();
        p.put("Page Orientation", landscape ? "Landscape" : "Portrait");
        p.put("MediaBox", box(media));
        p.put("CropBox", box(page.getCropBox()));
        p.put("BleedBox", box(page.getBleedBox()));
        p.put("TrimBox", box(page.getTrimBox()));
        p.put("ArtBox", box(page.getArtBox()));
        stripper.setStartPage(index);
        stripper.setEndPage(index);
        String text;
        try {
            text = stripper.getText(doc);
        } catch (IOException | RuntimeException e) {
            if (Pdfs.overDecodeBudget(e)) throw e;
            text = "";
        }
        p.put("Text Characters Count", text.replaceAll("\\s", "").length());
        List<Object> fonts = new ArrayList<>();
        List<Object> imageList = new ArrayList<>();
        int imgs = 0, forms = 0, other = 0;
        PDResources res = page.getResources();
        if (res != null) {
            for (COSName n : res.getFontNames()) {
                try {
                    PDFont f = res.getFont(n);
                    if (f != null) fonts.add(Json.object().put("Name", f.getName()).put("IsEmbedded", f.isEmbedded()).map());
                } catch (IOException ignored) {
                    // a damaged font entry is left out of the report
                }
            }
            for (COSName n : res.getXObjectNames()) {
                try {
                    PDXObject x = res.getXObject(n);
                    if (x instanceof PDImageXObject img) {
                        imgs++;
                        imageList.add(imageInfo(n.getName(), img));
                    } else if (x instanceof PDFormXObject) forms++;
                    else other++;
                } catch (IOException ignored) {
                    other++;
                }
            }
        }
        p.put("Fonts", fonts);
        p.put("Images", imageList);
        int links = 0, annots = 0, media3 = 0;
        for (PDAnnotation a : page.getAnnotations()) {
            annots++;
            if (a instanceof PDAnnotationLink) links++;
            if (a instanceof PDAnnotationFileAttachment fa) attachments.add(attachmentInfo(fa, index));
            String st = a.getSubtype();
            if ("Movie".equals(st) || "Sound".equals(st) || "Screen".equals(st) || "RichMedia".equals(st)) media3++;
        }
        p.put("Links", links);
        p.put("Annotations", annots);
        p.put("Multimedia", media3);
        Map<String, Object> xo = new LinkedHashMap<>();
        xo.put("Image", imgs);
        xo.put("Form", forms);
        xo.put("Other", other);
        p.put("XObjectCounts", xo);
        return p;
    }

    private static Map<String, Object> imageInfo(String name, PDImageXObject img) {
        Map<String, Object> m = new LinkedHashMap<>();
        m.put("Name", name);
        m.put("Width", img.getWidth());
        m.put("Height", img.getHeight());
        m.put("BitsPerComponent", img.getBitsPerComponent());
        String space;
        try {
            space = img.getColorSpace() == null ? null : img.getColorSpace().getName();
        } catch (IOException | RuntimeException e) {
            space = null;
        }
        m.put("ColorSpace", space);
        return m;
    }

    /** A file attached to a page through an annotation: its name, page and the embedded file's facts. */
    private static Map<String, Object> attachmentInfo(PDAnnotationFileAttachment a, int page) {
        Map<String, Object> m = new LinkedHashMap<>();
        PDFileSpecification spec = null;
        try {
            spec = a.getFile();
        } catch (IOException | RuntimeException ignored) {
            // an unreadable file entry is reported without its facts
        }
        m.put("Name", spec == null ? null : spec.getFile());
        m.put("Page", page);
        m.put("Description", a.getContents());
        if (spec instanceof PDComplexFileSpecification c) putFileFacts(m, c);
        return m;
    }

    private static void putFileFacts(Map<String, Object> m, PDComplexFileSpecification spec) {
        PDEmbeddedFile ef = spec.getEmbeddedFileUnicode() != null ? spec.getEmbeddedFileUnicode() : spec.getEmbeddedFile();
        if (ef == null) return;
        m.put("FileSize", ef.getSize() > 0 ? ef.getSize() : ef.getCOSObject().getLength());
        m.put("MimeType", ef.getSubtype());
        try {
            m.put("CreationDate", iso(ef.getCreationDate()));
            m.put("ModificationDate", iso(ef.getModDate()));
        } catch (IOException | RuntimeException ignored) {
            // dates that cannot be read stay out
        }
    }

    private static String standardSize(PDRectangle r) {
        float w = Math.min(r.getWidth(), r.getHeight()), h = Math.max(r.getWidth(), r.getHeight());
        if (Math.abs(w - 595.28f) < 2 && Math.abs(h - 841.89f) < 2) return "A4";
        if (Math.abs(w - 612) < 2 && Math.abs(h - 792) < 2) return "Letter";
        if (Math.abs(w - 612) < 2 && Math.abs(h - 1008) < 2) return "Legal";
        if (Math.abs(w - 841.89f) < 2 && Math.abs(h - 1190.55f) < 2) return "A3";
        if (Math.abs(w - 419.53f) < 2 && Math.abs(h - 595.28f) < 2) return "A5";
        return "Custom";
    }

    private static Map<String, Object> box(PDRectangle r) {
        if (r == null) return null;
        Map<String, Object> b = new LinkedHashMap<>();
        b.put("x", r.getLowerLeftX());
        b.put("y", r.getLowerLeftY());
        b.put("width", r.getWidth());
        b.put("height", r.getHeight());
        return b;
    }

    /** Outline entries reported at most; a document with more gets the first ones. */
    static final int MAX_OUTLINE_ITEMS = 10_000;
    static final int MAX_TREE_DEPTH = 32;

    /**
     * The outline as a tree. Items are followed by hand, each at most once, so items that point back
     * at each other (as siblings or as children) end the walk instead of repeating it forever.
     */
    static List<Object> outline(PDDocument doc, PDOutlineNode root) {
        Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        Map<COSDictionary, Integer> pageNumbers = new IdentityHashMap<>();
        int n = 0;
        for (PDPage p : doc.getPages()) pageNumbers.putIfAbsent(p.getCOSObject(), ++n);
        return outline(doc, root, 0, seen, pageNumbers, new int[] {0});
    }

    private static List<Object> outline(PDDocument doc, PDOutlineNode node, int depth, Set<COSBase> seen,
            Map<COSDictionary, Integer> pageNumbers, int[] count) {
        List<Object> out = new ArrayList<>();
        if (node == null || depth > MAX_TREE_DEPTH) return out;
        for (PDOutlineItem item = node.getFirstChild(); item != null; item = item.getNextSibling()) {
            if (!seen.add(item.getCOSObject()) || ++count[0] > MAX_OUTLINE_ITEMS) break;
            Limits.checkpoint();
            Map<String, Object> m = new LinkedHashMap<>();
            m.put("Title", item.getTitle());
            Integer page = null;
            try {
                PDPage p = item.findDestinationPage(doc);
                if (p != null) page = pageNumbers.get(p.getCOSObject());
            } catch (IOException | RuntimeException ignored) {
                // a broken destination has no page
            }
            m.put("PageNumber", page);
            m.put("Children", outline(doc, item, depth + 1, seen, pageNumbers, count));
            out.add(m);
        }
        return out;
    }

    private static List<Object> embeddedFiles(PDDocumentCatalog cat) throws IOException {
        List<Object> out = new ArrayList<>();
        PDDocumentNameDictionary names = cat.getNames();
        if (names == null) return out;
        PDEmbeddedFilesNameTreeNode ef = names.getEmbeddedFiles();
        if (ef == null) return out;
        collect(ef, out, 0, Collections.newSetFromMap(new IdentityHashMap<>()));
        return out;
    }

    /** Names of the tree, each node visited once (kids that point back up are skipped). */
    private static void collect(PDEmbeddedFilesNameTreeNode node, List<Object> out, int depth, Set<COSBase> seen)
            throws IOException {
        if (depth > MAX_TREE_DEPTH || !seen.add(node.getCOSObject()) || out.size() > MAX_OUTLINE_ITEMS) return;
        Limits.checkpoint();
        if (node.getNames() != null) {
            for (Map.Entry<String, PDComplexFileSpecification> e : node.getNames().entrySet()) {
                Map<String, Object> m = new LinkedHashMap<>();
                String file = e.getValue() == null ? null : e.getValue().getFilename();
                m.put("Name", file == null || file.isEmpty() ? e.getKey() : file);
                if (e.getValue() != null) putFileFacts(m, e.getValue());
                out.add(m);
            }
        }
        if (node.getKids() != null) {
            for (var kid : node.getKids()) collect((PDEmbeddedFilesNameTreeNode) kid, out, depth + 1, seen);
        }
    }

    private static List<String> javaScriptNames(PDDocumentCatalog cat) throws IOException {
        List<String> out = new ArrayList<>();
        PDDocumentNameDictionary names = cat.getNames();
        if (names != null && names.getJavaScript() != null && names.getJavaScript().getNames() != null) {
            out.addAll(names.getJavaScript().getNames().keySet());
        }
        return out;
    }

    private static String xmp(PDDocumentCatalog cat) {
        PDMetadata m = cat.getMetadata();
        if (m == null) return null;
        try (InputStream in = m.exportXMPMetadata()) {
            return new String(in.readNBytes(1 << 20), StandardCharsets.UTF_8);
        } catch (IOException e) {
            return null;
        }
    }

    private static String iso(Calendar c) {
        return c == null ? null : c.toInstant().toString();
    }
}

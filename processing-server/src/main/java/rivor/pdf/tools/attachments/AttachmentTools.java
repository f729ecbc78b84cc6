package rivor.pdf.tools.attachments;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode;
import org.apache.pdfbox.pdmodel.common.PDNameTreeNode;
import org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification;
import org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.convert.ArchivalConvert;

/**
 * The files embedded in a PDF (its embedded-files name tree): list, add, rename, delete, extract one or
 * all, and several changes in one request. Changed documents are written with a flat name tree; on request
 * they come back as PDF/A-3b with the attachments as associated files.
 */
public final class AttachmentTools {
    private static final ObjectMapper JSON = new ObjectMapper();

    private AttachmentTools() {}

    /** One embedded file: its name in the tree and its file specification. */
    private static final class Attachment {
        final String key;
        final PDComplexFileSpecification spec;

        Attachment(String key, PDComplexFileSpecification spec) {
            this.key = key;
            this.spec = spec;
        }

        /** The name the user sees: the embedded file's own name (its /UF or /F entry), else its key in the tree. */
        String name() {
            String n = spec.getFileUnicode();
            if (n == null || n.isBlank()) n = spec.getFilename();
            return n == null || n.isBlank() ? key : n;
        }

        PDEmbeddedFile file() {
            PDEmbeddedFile f = spec.getEmbeddedFileUnicode();
            return f != null ? f : spec.getEmbeddedFile();
        }
    }

    // --- the endpoints ---

    public static Result list(Form form, Work work) throws IOException {
        PDDocument doc = Pdfs.open(form.singleFile(), work, List.of());
        try {
            List<Object> out = new ArrayList<>();
            for (Attachment a : read(doc)) {
                PDEmbeddedFile f = a.file();
                long size = f == null ? 0 : f.getSize() > 0 ? f.getSize() : f.getLength();
                String type = f == null || f.getSubtype() == null ? "application/octet-stream" : f.getSubtype();
                out.add(Json.object().put("filename", a.name()).put("size", size).put("contentType", type));
            }
            return Result.json(out);
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    public static Result add(Form form, Work work) throws IOException {
        List<Form.Upload> files = form.files("attachments");
        if (files.isEmpty()) throw ApiError.missingField("attachments");
        return change(form, work, List.of(), List.of(), files);
    }

    public static Result rename(Form form, Work work) throws IOException {
        String[] r = {form.required("attachmentName"), form.required("newName")};
        return change(form, work, List.<String[]>of(r), List.of(), List.of());
    }

    public static Result delete(Form form, Work work) throws IOException {
        return change(form, work, List.of(), List.of(form.required("attachmentName")), List.of());
    }

    /** "opsJson": {renames: [{oldName, newName}], deletions: [names]}, plus files to add under "attachments". */
    public static Result batch(Form form, Work work) throws IOException {
        String ops = form.text("opsJson", "{}");
        List<String[]> renames = new ArrayList<>();
        List<String> deletions = new ArrayList<>();
        JsonNode root;
        try {
            root = JSON.readTree(ops);
        } catch (IOException e) {
            throw ApiError.badRequest("opsJson is not valid JSON: " + e.getMessage());
        }
        if (root == null || !root.isObject()) throw ApiError.badRequest("opsJson must be a JSON object");
        JsonNode rn = root.path("renames");
        if (!rn.isMissingNode() && !rn.isArray()) throw ApiError.badRequest("opsJson renames must be a list");
        for (JsonNode n : rn) {
            String oldName = n.path("oldName").asText("");
            String newName = n.path("newName").asText("");
            if (oldName.isEmpty() || newName.isEmpty()) throw ApiError.badRequest("Each rename needs oldName and newName");
            renames.add(new String[] {oldName, newName});
        }
        JsonNode dl = root.path("deletions");
        if (!dl.isMissingNode() && !dl.isArray()) throw ApiError.badRequest("opsJson deletions must be a list");
        for (JsonNode n : dl) {
            if (!n.isTextual() || n.asText().isEmpty()) throw ApiError.badRequest("Each deletion must be a name");
            deletions.add(n.asText());
        }
        List<Form.Upload> files = form.files("attachments");
        if (renames.isEmpty() && deletions.isEmpty() && files.isEmpty()) {
            throw ApiError.badRequest("Nothing to change: no renames, deletions or attachments");
        }
        return change(form, work, renames, deletions, files);
    }

    /** Every embedded file in one ZIP archive, named after the input. */
    public static Result extractAll(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            List<Attachment> all = read(doc);
            if (all.isEmpty()) throw ApiError.badRequest("The PDF has no attachments");
            Path zip = work.newFile(".zip");
            Set<String> used = new HashSet<>();
            try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
                for (Attachment a : all) {
                    PDEmbeddedFile f = a.file();
                    if (f == null) continue;
                    z.putNextEntry(new ZipEntry(unique(entryName(a.name()), used)));
                    try (InputStream s = f.createInputStream()) {
                        copy(s, z);
                    }
                    z.closeEntry();
                }
            }
            return Result.file(zip, Names.base(in.name) + "_attachments.zip", "application/zip");
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    public static Result extractOne(Form form, Work work) throws IOException {
        String name = form.required("attachmentName");
        PDDocument doc = Pdfs.open(form.singleFile(), work, List.of());
        try {
            Attachment a = find(read(doc), name);
            if (a == null || a.file() == null) throw notFound(name);
            Path out = work.newFile(".bin");
            try (InputStream s = a.file().createInputStream(); OutputStream o = Files.newOutputStream(out)) {
                copy(s, o);
            }
            String type = a.file().getSubtype() == null ? "application/octet-stream" : a.file().getSubtype();
            return Result.file(out, Names.clean(a.name()), type);
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    // --- changing the tree ---

    private static Result change(Form form, Work work, List<String[]> renames, List<String> deletions, List<Form.Upload> adds)
            throws IOException {
        boolean archival = form.bool("convertToPdfA3b", false);
        Form.Upload in = form.singleFile();
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            List<Attachment> all = read(doc);
            for (String[] r : renames) {
                Attachment a = find(all, r[0]);
                if (a == null) throw notFound(r[0]);
                String newName = r[1].trim();
                if (newName.isEmpty()) throw ApiError.badRequest("The new name of '" + r[0] + "' is empty");
                Attachment other = findExact(all, newName);
                if (other != null && other != a) throw duplicate(newName);
                all.set(all.indexOf(a), renamed(a, newName));
            }
            for (String d : deletions) {
                Attachment a = find(all, d);
                if (a == null) throw notFound(d);
                all.remove(a);
            }
            for (Form.Upload u : adds) {
                String name = Names.clean(u.name);
                if (findExact(all, name) != null) throw duplicate(name);
                all.add(embed(doc, u, name));
            }
            if (archival) return Result.pdf(archived(in, all, work), Pdfs.pdfName(in));
            write(doc, all);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    /**
     * PDF/A-3b with the attachments as associated files: Ghostscript rewrites the document (and drops
     * what is embedded), then every attachment is embedded anew with the type and date the level asks
     * for, listed in the catalog's /AF with its relationship to the document.
     */
    private static Path archived(Form.Upload in, List<Attachment> all, Work work) throws IOException {
        Path pdfa = ArchivalConvert.archive(in, "pdfa-3b", false, work);
        try (PDDocument target = PDDocument.load(pdfa.toFile(), Pdfs.memory(work))) {
            List<Attachment> copies = new ArrayList<>();
            COSArray associated = new COSArray();
            for (Attachment a : all) {
                PDEmbeddedFile from = a.file();
                if (from == null) continue;
                Path bytes = work.newFile(".bin");
                try (InputStream s = from.createInputStream(); OutputStream o = Files.newOutputStream(bytes)) {
                    copy(s, o);
                }
                String type = from.getSubtype() == null || from.getSubtype().isBlank() ? "application/octet-stream" : from.getSubtype();
                Attachment c = embed(target, new Form.Upload("attachments", a.name(), type, bytes, Files.size(bytes)), a.name());
                Calendar modified = from.getModDate();
                if (modified != null) c.spec.getEmbeddedFile().setModDate(modified);
                if (a.spec.getFileDescription() != null) c.spec.setFileDescription(a.spec.getFileDescription());
                c.spec.getCOSObject().setItem(COSName.getPDFName("AFRelationship"), COSName.getPDFName("Unspecified"));
                copies.add(new Attachment(a.key, c.spec));
                associated.add(c.spec);
            }
            write(target, copies);
            target.getDocumentCatalog().getCOSObject().setItem(COSName.getPDFName("AF"), associated.size() == 0 ? null : associated);
            return Pdfs.save(target, work);
        }
    }

    private static Attachment renamed(Attachment a, String newName) {
        a.spec.setFile(newName);
        a.spec.setFileUnicode(newName);
        return new Attachment(newName, a.spec);
    }

    private static Attachment embed(PDDocument doc, Form.Upload u, String name) throws IOException {
        PDEmbeddedFile ef;
        try (InputStream s = Files.newInputStream(u.path)) {
            ef = new PDEmbeddedFile(doc, s);
        }
        String type = u.contentType == null || u.contentType.isBlank() ? "application/octet-stream" : u.contentType;
        ef.setSubtype(type);
        ef.setSize((int) Math.min(Integer.MAX_VALUE, u.size));
        Calendar now = Calendar.getInstance();
        ef.setCreationDate(now);
        ef.setModDate(now);
        PDComplexFileSpecification fs = new PDComplexFileSpecification();
        fs.setFile(name);
        fs.setFileUnicode(name);
        fs.setEmbeddedFile(ef);
        fs.setEmbeddedFileUnicode(ef);
        return new Attachment(name, fs);
    }

    /** Every embedded file, leaves of the name tree in order. */
    static List<Attachment> read(PDDocument doc) throws IOException {
        List<Attachment> out = new ArrayList<>();
        PDDocumentNameDictionary names = doc.getDocumentCatalog().getNames();
        if (names == null || names.getEmbeddedFiles() == null) return out;
        collect(names.getEmbeddedFiles(), out, 0);
        return out;
    }

    private static void collect(PDNameTreeNode<PDComplexFileSpecification> node, List<Attachment> out, int depth) throws IOException {
        if (depth > 32) throw ApiError.badRequest("The attachment list of this PDF is nested too deeply");
        Map<String, PDComplexFileSpecification> leaves = node.getNames();
        if (leaves != null) {
            for (Map.Entry<String, PDComplexFileSpecification> e : leaves.entrySet()) {
                if (e.getValue() != null) out.add(new Attachment(e.getKey(), e.getValue()));
            }
        }
        if (node.getKids() != null) {
            for (PDNameTreeNode<PDComplexFileSpecification> kid : node.getKids()) collect(kid, out, depth + 1);
        }
    }

    /** Writes the attachments back as one flat name tree (keys sorted, as name trees require). */
    private static void write(PDDocument doc, List<Attachment> all) {
        PDDocumentCatalog catalog = doc.getDocumentCatalog();
        PDDocumentNameDictionary names = catalog.getNames();
        if (names == null) names = new PDDocumentNameDictionary(catalog);
        if (all.isEmpty()) {
            names.setEmbeddedFiles(null);
        } else {
            Map<String, PDComplexFileSpecification> map = new TreeMap<>();
            for (Attachment a : all) map.put(a.key, a.spec);
            PDEmbeddedFilesNameTreeNode tree = new PDEmbeddedFilesNameTreeNode();
            tree.setNames(map);
            names.setEmbeddedFiles(tree);
        }
        catalog.setNames(names);
    }

    /** By exact name first (shown name or tree key), then ignoring case. */
    private static Attachment find(List<Attachment> all, String name) {
        Attachment exact = findExact(all, name);
        if (exact != null) return exact;
        for (Attachment a : all) {
            if (a.name().equalsIgnoreCase(name) || a.key.equalsIgnoreCase(name)) return a;
        }
        return null;
    }

    /** A name that is taken: attachment names are compared without regard to case. */
    private static Attachment findExact(List<Attachment> all, String name) {
        for (Attachment a : all) if (a.name().equals(name) || a.key.equals(name)) return a;
        for (Attachment a : all) if (a.name().toLowerCase(Locale.ROOT).equals(name.toLowerCase(Locale.ROOT))) return a;
        return null;
    }

    private static ApiError notFound(String name) {
        return ApiError.badRequest("The PDF has no attachment named '" + name + "'");
    }

    private static ApiError duplicate(String name) {
        return ApiError.badRequest("An attachment named '" + name + "' already exists");
    }

    /** A ZIP entry name that stays inside the folder it is unpacked into. */
    static String entryName(String name) {
        List<String> parts = new ArrayList<>();
        for (String p : name.replace('\\', '/').split("/")) {
            String c = Names.clean(p);
            if (!p.isBlank() && !p.equals(".") && !p.equals("..")) parts.add(c);
        }
        return parts.isEmpty() ? "attachment" : String.join("/", parts);
    }

    private static String unique(String name, Set<String> used) {
        String n = name;
        for (int i = 2; !used.add(n.toLowerCase(Locale.ROOT)); i++) {
            n = Names.base(name) + " (" + i + ")" + (Names.extension(name).isEmpty() ? "" : "." + Names.extension(name));
        }
        return n;
    }

    private static void copy(InputStream in, OutputStream out) throws IOException {
        byte[] buf = new byte[64 * 1024];
        for (int r; (r = in.read(buf)) > 0; ) {
            out.write(buf, 0, r);
            Limits.checkpoint();
        }
    }
}

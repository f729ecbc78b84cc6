package rivor.pdf.tools.pages;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDEmbeddedFilesNameTreeNode;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.filespecification.PDComplexFileSpecification;
import org.apache.pdfbox.pdmodel.common.filespecification.PDEmbeddedFile;
import org.apache.pdfbox.pdmodel.font.PDFont;
import rivor.pdf.document.Fonts;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/** Tools that bring several documents together: overlays and portfolios. */
public final class CombineTools {
    private CombineTools() {}

    /** The overlay page (file, page; 0-based) each base page gets, for each mode. */
    public static List<int[]> overlayPlan(String mode, int basePages, int[] overlayPages, int[] counts) {
        List<int[]> plan = new ArrayList<>();
        int files = overlayPages.length;
        switch (mode) {
            case "SequentialOverlay": { // the overlay files' pages one after another, from the start again when used up
                int total = 0;
                for (int p : overlayPages) total += p;
                for (int i = 0; i < basePages; i++) {
                    int k = i % total;
                    int f = 0;
                    while (k >= overlayPages[f]) k -= overlayPages[f++];
                    plan.add(new int[] {f, k});
                }
                return plan;
            }
            case "InterleavedOverlay": // the files take turns, each going through its own pages
                for (int i = 0; i < basePages; i++) {
                    int f = i % files;
                    plan.add(new int[] {f, (i / files) % overlayPages[f]});
                }
                return plan;
            case "FixedRepeatOverlay": { // each file over its count of pages in a row, then the next file
                int f = 0;
                int used = 0;
                for (int i = 0; i < basePages; i++) {
                    while (used >= counts[f]) {
                        f = (f + 1) % files;
                        used = 0;
                    }
                    plan.add(new int[] {f, used % overlayPages[f]});
                    used++;
                }
                return plan;
            }
            default:
                throw ApiError.badRequest("Unknown overlayMode '" + mode + "'");
        }
    }

    public static Result overlay(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<Form.Upload> overlays = form.files("overlayFiles");
        if (overlays.isEmpty()) throw ApiError.missingField("overlayFiles");
        String mode = form.text("overlayMode", "SequentialOverlay");
        int position = form.integer("overlayPosition", 0);
        if (position != 0 && position != 1) throw ApiError.badRequest("overlayPosition must be 0 (foreground) or 1 (background)");
        int[] counts = new int[overlays.size()];
        if (mode.equals("FixedRepeatOverlay")) {
            List<String> raw = new ArrayList<>();
            for (String v : form.texts().getOrDefault("counts", List.of())) {
                for (String part : v.split(",")) if (!part.isBlank()) raw.add(part.trim());
            }
            if (raw.size() != overlays.size()) throw ApiError.badRequest("counts needs one number per overlay file");
            for (int i = 0; i < counts.length; i++) {
                try {
                    counts[i] = Integer.parseInt(raw.get(i));
                } catch (NumberFormatException e) {
                    counts[i] = 0;
                }
                if (counts[i] < 1) throw ApiError.badRequest("Each count must be a whole number of at least 1");
            }
        }
        int n = PageTools.pageCount(in, work);
        PDDocument base = Pdfs.open(in, work, List.of());
        List<PDDocument> sources = new ArrayList<>();
        try {
            int[] pages = new int[overlays.size()];
            List<Sheets.Importer> importers = new ArrayList<>();
            for (int i = 0; i < overlays.size(); i++) {
                Form.Upload u = overlays.get(i);
                PageTools.pageCount(u, work);
                PDDocument d = Pdfs.open(u, work, List.of());
                sources.add(d);
                pages[i] = d.getNumberOfPages();
                importers.add(new Sheets.Importer(base, d));
            }
            List<int[]> plan = overlayPlan(mode, n, pages, counts);
            Map<String, Sheets.Drawing> drawings = new TreeMap<>();
            for (int i = 0; i < n; i++) {
                int[] pick = plan.get(i);
                String key = pick[0] + ":" + pick[1];
                Sheets.Drawing d = drawings.get(key);
                if (d == null) {
                    d = importers.get(pick[0]).page(pick[1]);
                    drawings.put(key, d);
                }
                PDPage page = base.getPage(i);
                PDRectangle box = page.getCropBox();
                PDPageContentStream.AppendMode where = position == 0 ? PDPageContentStream.AppendMode.APPEND
                        : PDPageContentStream.AppendMode.PREPEND;
                try (PDPageContentStream cs = new PDPageContentStream(base, page, where, true, position == 0)) {
                    Sheets.place(cs, d, box.getLowerLeftX(), box.getLowerLeftY(), 1);
                }
            }
            return Result.pdf(Pdfs.save(base, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(base);
            for (PDDocument d : sources) Pdfs.closeQuietly(d);
        }
    }

    // ---- portfolio

    public static Result portfolio(Form form, Work work) throws IOException {
        List<Form.Upload> files = form.files("files", "fileInput");
        if (files.isEmpty()) throw ApiError.missingField("files");
        String title = form.text("coverTitle", "Portfolio");
        PDDocument doc = new PDDocument(Pdfs.memory(work));
        try {
            PDPage cover = new PDPage(PDRectangle.A4);
            doc.addPage(cover);
            Map<String, PDComplexFileSpecification> entries = new TreeMap<>();
            for (Form.Upload u : files) {
                if (u.size == 0) throw ApiError.invalidFile(u.name, "the file is empty", List.of());
                String name = u.name;
                for (int k = 2; entries.containsKey(name); k++) name = Names.base(u.name) + " (" + k + ")." + u.extension();
                PDEmbeddedFile ef;
                try (InputStream s = Files.newInputStream(u.path)) {
                    ef = new PDEmbeddedFile(doc, s);
                }
                ef.setSubtype(u.contentType == null || u.contentType.isBlank() ? "application/octet-stream" : u.contentType);
                ef.setSize((int) Math.min(Integer.MAX_VALUE, u.size));
                ef.setModDate(Calendar.getInstance());
                PDComplexFileSpecification spec = new PDComplexFileSpecification();
                spec.setFile(name);
                spec.setFileUnicode(name);
                spec.setEmbeddedFile(ef);
                spec.setEmbeddedFileUnicode(ef);
                entries.put(name, spec);
            }
            PDEmbeddedFilesNameTreeNode tree = new PDEmbeddedFilesNameTreeNode();
            tree.setNames(entries);
            PDDocumentNameDictionary names = new PDDocumentNameDictionary(doc.getDocumentCatalog());
            names.setEmbeddedFiles(tree);
            doc.getDocumentCatalog().setNames(names);
            COSDictionary collection = new COSDictionary();
            collection.setItem(COSName.TYPE, COSName.getPDFName("Collection"));
            collection.setItem(COSName.getPDFName("View"), COSName.getPDFName("D"));
            doc.getDocumentCatalog().getCOSObject().setItem(COSName.getPDFName("Collection"), collection);
            doc.getDocumentInformation().setTitle(title);
            writeCover(doc, cover, title, new ArrayList<>(entries.keySet()));
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(files.get(0)));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    private static void writeCover(PDDocument doc, PDPage cover, String title, List<String> names) throws IOException {
        String all = title + "\n" + String.join("\n", names);
        PDFont font;
        try {
            font = Fonts.forText(doc, "roman", all);
        } catch (ApiError e) {
            font = org.apache.pdfbox.pdmodel.font.PDType1Font.HELVETICA; // what it cannot show becomes "?"
        }
        try (PDPageContentStream cs = new PDPageContentStream(doc, cover)) {
            cs.beginText();
            cs.setFont(font, 24);
            cs.newLineAtOffset(72, 760);
            cs.showText(Fonts.encodable(font, title));
            cs.setFont(font, 12);
            cs.setLeading(18);
            cs.newLine();
            cs.newLine();
            int shown = 0;
            for (String name : names) {
                if (++shown > 36) {
                    cs.showText("... (" + (names.size() - 36) + ")");
                    break;
                }
                cs.showText("- " + Fonts.encodable(font, name));
                cs.newLine();
            }
            cs.endText();
        }
    }
}

package rivor.pdf;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.multipdf.PDFMergerUtility;
import org.apache.pdfbox.multipdf.Splitter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageTree;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageFitDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;

/** Tools that combine, cut, turn and reorder pages. */
final class PageTools {
    static final Set<String> MERGE_IMAGE_EXTENSIONS =
            Set.of("png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "svg", "psd");

    private PageTools() {}

    static Result rotate(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int angle = form.integer("angle", 0);
        if (angle % 90 != 0) throw ApiError.badRequest("The angle must be a multiple of 90 degrees, got " + angle);
        int turn = ((angle % 360) + 360) % 360;
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            for (PDPage page : doc.getPages()) {
                page.setRotation((((page.getRotation() + turn) % 360) + 360) % 360);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    static Result removePages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String list = form.required("pageNumbers");
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int count = doc.getNumberOfPages();
            Set<Integer> remove = PageList.parseSet(list, count);
            if (remove.size() >= count) throw ApiError.badRequest("Removing these pages would leave the document without pages");
            List<Integer> keep = new ArrayList<>();
            for (int p = 1; p <= count; p++) if (!remove.contains(p)) keep.add(p);
            reorder(doc, keep);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    static Result rearrange(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String mode = form.text("customMode", "").toUpperCase(Locale.ROOT);
        String list = form.text("pageNumbers", "");
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int n = doc.getNumberOfPages();
            List<Integer> order = newOrder(mode.isEmpty() || mode.equals("CUSTOM") ? "CUSTOM" : mode, list, n);
            if (order.isEmpty()) throw ApiError.badRequest("The page selection leaves no pages");
            reorder(doc, order);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** The new page order (1-based numbers, repeats allowed) for a rearrange mode. */
    static List<Integer> newOrder(String mode, String list, int n) {
        List<Integer> out = new ArrayList<>();
        switch (mode) {
            case "CUSTOM":
                if (list.isBlank()) throw ApiError.missingField("pageNumbers");
                return PageList.parse(list, n);
            case "REVERSE_ORDER":
                for (int p = n; p >= 1; p--) out.add(p);
                return out;
            case "DUPLEX_SORT": // fronts 1..k then backs in reverse: 1, n, 2, n-1, ...
                for (int i = 1, j = n; i <= j; i++, j--) {
                    out.add(i);
                    if (i != j) out.add(j);
                }
                return out;
            case "BOOKLET_SORT": { // saddle stitch: n, 1, 2, n-1, n-2, 3, 4, n-3, ...
                int total = (n + 3) / 4 * 4;
                for (int i = 0; i < total / 2; i += 2) {
                    addIfPage(out, total - i, n);
                    addIfPage(out, i + 1, n);
                    addIfPage(out, i + 2, n);
                    addIfPage(out, total - i - 1, n);
                }
                return out;
            }
            case "SIDE_STITCH_BOOKLET_SORT": // each sheet of four: 4, 1, 2, 3
                for (int base = 0; base < n; base += 4) {
                    addIfPage(out, base + 4, n);
                    addIfPage(out, base + 1, n);
                    addIfPage(out, base + 2, n);
                    addIfPage(out, base + 3, n);
                }
                return out;
            case "ODD_EVEN_SPLIT":
                for (int p = 1; p <= n; p += 2) out.add(p);
                for (int p = 2; p <= n; p += 2) out.add(p);
                return out;
            case "ODD_EVEN_MERGE": { // first half holds the odd pages, second half the even ones
                int half = (n + 1) / 2;
                for (int i = 1; i <= half; i++) {
                    out.add(i);
                    if (half + i <= n) out.add(half + i);
                }
                return out;
            }
            case "DUPLICATE": {
                if (list.isBlank()) throw ApiError.missingField("pageNumbers");
                int copies;
                try {
                    copies = Integer.parseInt(list.trim());
                } catch (NumberFormatException e) {
                    throw ApiError.badRequest("For DUPLICATE, pageNumbers is the number of copies of each page");
                }
                if (copies < 1 || copies > 100) throw ApiError.badRequest("The number of copies must be 1 to 100");
                for (int p = 1; p <= n; p++) for (int c = 0; c < copies; c++) out.add(p);
                return out;
            }
            case "REMOVE_FIRST":
                for (int p = 2; p <= n; p++) out.add(p);
                return out;
            case "REMOVE_LAST":
                for (int p = 1; p < n; p++) out.add(p);
                return out;
            case "REMOVE_FIRST_AND_LAST":
                for (int p = 2; p < n; p++) out.add(p);
                return out;
            default:
                throw ApiError.badRequest("Unknown customMode '" + mode + "'");
        }
    }

    private static void addIfPage(List<Integer> out, int p, int n) {
        if (p >= 1 && p <= n) out.add(p);
    }

    /** Rebuilds the page tree in the given order (1-based, repeats become copies sharing content). */
    static void reorder(PDDocument doc, List<Integer> order) {
        PDPageTree tree = doc.getPages();
        List<PDPage> pages = new ArrayList<>();
        for (PDPage p : tree) {
            materialize(p);
            pages.add(p);
        }
        for (int i = pages.size() - 1; i >= 0; i--) tree.remove(i);
        Set<Integer> used = new HashSet<>();
        for (int number : order) {
            PDPage page = pages.get(number - 1);
            if (!used.add(number)) {
                COSDictionary copy = new COSDictionary(page.getCOSObject());
                copy.removeItem(COSName.PARENT);
                page = new PDPage(copy);
            }
            tree.add(page);
        }
    }

    /** Copies attributes a page inherits from its page-tree parents onto the page itself. */
    static void materialize(PDPage page) {
        COSDictionary d = page.getCOSObject();
        for (COSName key : new COSName[] {COSName.RESOURCES, COSName.MEDIA_BOX, COSName.CROP_BOX, COSName.ROTATE}) {
            if (d.containsKey(key)) continue;
            COSBase v = PDPageTree.getInheritableAttribute(d, key);
            if (v != null) d.setItem(key, v);
        }
        if (!d.containsKey(COSName.MEDIA_BOX)) page.setMediaBox(PDRectangle.LETTER);
    }

    static Result splitPages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String list = form.required("pageNumbers");
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int n = doc.getNumberOfPages();
            Set<Integer> after = PageList.parseSet(list, n);
            Splitter splitter = new Splitter() {
                @Override
                protected boolean splitAtPage(int previousPage) {
                    return after.contains(previousPage);
                }
            };
            splitter.setMemoryUsageSetting(Pdfs.memory(work));
            List<PDDocument> parts = splitter.split(doc);
            String base = Names.base(in.name);
            Path zip = work.newFile(".zip");
            try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
                int i = 0;
                for (PDDocument part : parts) {
                    i++;
                    z.putNextEntry(new ZipEntry(base + "_" + i + ".pdf"));
                    part.save(new NonClosing(z));
                    part.close();
                    z.closeEntry();
                }
            }
            return Result.file(zip, base + ".zip", "application/zip");
        }
    }

    static Result merge(Form form, Work work) throws IOException {
        List<Form.Upload> inputs = form.files("fileInput");
        if (inputs.isEmpty()) throw ApiError.missingField("fileInput");
        String sort = form.text("sortType", "orderProvided");
        List<Integer> order = new ArrayList<>();
        for (int i = 0; i < inputs.size(); i++) order.add(i);
        switch (sort) {
            case "orderProvided":
                break;
            case "byFileName":
                order.sort(Comparator.comparing(i -> inputs.get(i).name, NaturalOrder.INSTANCE));
                break;
            default:
                throw ApiError.badRequest("Unknown sortType '" + sort + "'");
        }
        boolean removeSignatures = form.bool("removeCertSign", false);
        boolean toc = form.bool("generateToc", false);

        List<PDDocument> sources = new ArrayList<>();
        PDDocument dest = new PDDocument(Pdfs.memory(work));
        try {
            PDFMergerUtility merger = new PDFMergerUtility();
            List<int[]> starts = new ArrayList<>(); // input index, first page index in the result
            for (int i : order) {
                Form.Upload u = inputs.get(i);
                List<String> ids = form.clientIdOf(i);
                PDDocument src;
                if (MERGE_IMAGE_EXTENSIONS.contains(u.extension()) && !Pdfs.looksLikePdf(u.path)) {
                    src = ConvertTools.imageDocument(List.of(u), "maintainAspectRatio", "color", false, work, ids);
                } else {
                    src = Pdfs.open(u, work, ids);
                }
                sources.add(src);
                starts.add(new int[] {i, dest.getNumberOfPages()});
                merger.appendDocument(dest, src);
            }
            if (removeSignatures) removeSignatureFields(dest);
            if (toc) addFileOutline(dest, inputs, starts);
            Path out = Pdfs.save(dest, work);
            return Result.pdf(out, Pdfs.pdfName(inputs.get(order.get(0))));
        } finally {
            Pdfs.closeQuietly(dest);
            for (PDDocument s : sources) Pdfs.closeQuietly(s);
        }
    }

    static void removeSignatureFields(PDDocument doc) throws IOException {
        PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
        if (acro == null) return;
        List<PDField> keep = new ArrayList<>();
        Set<COSDictionary> widgets = new HashSet<>();
        for (PDField f : acro.getFields()) {
            if (f instanceof PDSignatureField) {
                for (PDAnnotationWidget w : f.getWidgets()) widgets.add(w.getCOSObject());
            } else {
                keep.add(f);
            }
        }
        if (widgets.isEmpty()) return;
        acro.setFields(keep);
        for (PDPage page : doc.getPages()) {
            List<PDAnnotation> annots = page.getAnnotations();
            annots.removeIf(a -> widgets.contains(a.getCOSObject()));
            page.setAnnotations(annots);
        }
    }

    private static void addFileOutline(PDDocument doc, List<Form.Upload> inputs, List<int[]> starts) {
        PDDocumentOutline outline = doc.getDocumentCatalog().getDocumentOutline();
        if (outline == null) {
            outline = new PDDocumentOutline();
            doc.getDocumentCatalog().setDocumentOutline(outline);
        }
        // the files' own entries stay; one entry per file goes first
        List<PDOutlineItem> items = new ArrayList<>();
        for (int[] s : starts) {
            if (s[1] >= doc.getNumberOfPages()) continue;
            PDOutlineItem item = new PDOutlineItem();
            item.setTitle(Names.base(inputs.get(s[0]).name));
            PDPageFitDestination dest = new PDPageFitDestination();
            dest.setPage(doc.getPage(s[1]));
            item.setDestination(dest);
            items.add(item);
        }
        PDOutlineItem first = outline.getFirstChild();
        for (PDOutlineItem item : items) {
            if (first != null) first.insertSiblingBefore(item);
            else outline.addLast(item);
        }
    }

    /** Lets a document be saved into one ZIP entry without closing the archive. */
    static final class NonClosing extends java.io.FilterOutputStream {
        NonClosing(OutputStream out) {
            super(out);
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            out.write(b, off, len);
        }

        @Override
        public void close() throws IOException {
            flush();
        }
    }
}

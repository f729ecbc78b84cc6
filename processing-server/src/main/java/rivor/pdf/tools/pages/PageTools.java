package rivor.pdf.tools.pages;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.multipdf.PDFMergerUtility;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageFitDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;
import rivor.pdf.document.Names;
import rivor.pdf.document.NaturalOrder;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Repair;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Qpdf;
import rivor.pdf.tools.convert.ConvertTools;

/** Tools that combine, cut, turn and reorder pages. */
public final class PageTools {
    static final Set<String> MERGE_IMAGE_EXTENSIONS =
            Set.of("png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "svg", "psd");

    private PageTools() {}

    public static Result rotate(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int angle = form.integer("angle", 0);
        if (angle % 90 != 0) throw ApiError.badRequest("The angle must be a multiple of 90 degrees, got " + angle);
        int turn = ((angle % 360) + 360) % 360;
        pageCount(in, work);
        Path out = work.newFile(".pdf");
        List<String> args = new ArrayList<>(List.of(in.path.toString(), out.toString()));
        if (turn != 0) args.add("--rotate=+" + turn);
        qpdfWrite(in, args, work);
        return Result.pdf(out, Pdfs.pdfName(in));
    }

    public static Result removePages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String list = form.required("pageNumbers");
        int count = pageCount(in, work);
        Set<Integer> remove = PageList.parseSet(list, count);
        if (remove.size() >= count) throw ApiError.badRequest("Removing these pages would leave the document without pages");
        List<Integer> keep = new ArrayList<>();
        for (int p = 1; p <= count; p++) if (!remove.contains(p)) keep.add(p);
        return Result.pdf(selectPages(in, keep, work), Pdfs.pdfName(in));
    }

    public static Result rearrange(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String mode = form.text("customMode", "").toUpperCase(Locale.ROOT);
        String list = form.text("pageNumbers", "");
        int n = pageCount(in, work);
        List<Integer> order = newOrder(mode.isEmpty() || mode.equals("CUSTOM") ? "CUSTOM" : mode, list, n);
        if (order.isEmpty()) throw ApiError.badRequest("The page selection leaves no pages");
        return Result.pdf(selectPages(in, order, work), Pdfs.pdfName(in));
    }

    /**
     * The page count as qpdf reads the page tree (later updates included), after the usual
     * answers for files that are not PDFs, are encrypted or cannot be read.
     */
    public static int pageCount(Form.Upload in, Work work) throws IOException {
        if (!Pdfs.looksLikePdf(in.path)) throw ApiError.invalidFile(in.name, "not a PDF file", List.of());
        // qpdf is asked for the count beside the lock: two short runs at once
        java.util.concurrent.FutureTask<Integer> count = beside(() -> Qpdf.pageCount(in.path, work));
        refuseLocked(in, Qpdf.lock(in.path, work));
        int n = answer(count);
        if (n < 1) throw ApiError.invalidFile(in.name, "its pages cannot be read", List.of());
        return n;
    }

    /** A password-protected input gets the password answer; one with restrictions is refused. */
    private static void refuseLocked(Form.Upload in, Qpdf.Lock lock) {
        if (lock == Qpdf.Lock.PASSWORD) throw ApiError.password(in.name, List.of());
        if (lock == Qpdf.Lock.RESTRICTED) throw Pdfs.encrypted(in, List.of());
    }

    /** Starts the task on a thread of its own, under the request's bounds. */
    static <T> java.util.concurrent.FutureTask<T> beside(java.util.concurrent.Callable<T> task) {
        java.util.concurrent.FutureTask<T> f = new java.util.concurrent.FutureTask<>(rivor.pdf.http.Limits.carried(task));
        Thread t = new Thread(f, "beside-tool");
        t.setDaemon(true);
        t.start();
        return f;
    }

    /** What a task started beside the tool answered; its failure is the tool's. */
    static <T> T answer(java.util.concurrent.FutureTask<T> f) throws IOException {
        try {
            return f.get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new java.io.InterruptedIOException("interrupted while waiting for qpdf");
        } catch (java.util.concurrent.ExecutionException e) {
            if (e.getCause() instanceof IOException) throw (IOException) e.getCause();
            if (e.getCause() instanceof RuntimeException) throw (RuntimeException) e.getCause();
            throw new IOException(e.getCause());
        }
    }

    /**
     * Every page into a file of its own, in one run of qpdf, packed into the ZIP as qpdf writes them (the
     * pages are counted from the parts); whether the input is locked is learnt beside it, from the input's
     * structure check when one runs (a locked input is refused as before).
     */
    static Result singlePages(Form.Upload in, String base, Work work) throws IOException {
        if (!Pdfs.looksLikePdf(in.path)) throw ApiError.invalidFile(in.name, "not a PDF file", List.of());
        java.util.concurrent.FutureTask<Qpdf.Lock> locked = beside(() -> Repair.lock(in, work));
        Path dir = work.newDir("split");
        Path zip = work.newFile(".zip");
        java.util.concurrent.atomic.AtomicBoolean written = new java.util.concurrent.atomic.AtomicBoolean();
        java.util.concurrent.FutureTask<Integer> packing = beside(() -> Sheets.zipAsWritten(dir, "part-", base, written::get, zip));
        boolean packed = false;
        try {
            try {
                qpdfWrite(in, List.of(in.path.toString(), "--split-pages", dir.resolve("part.pdf").toString()), work);
            } finally {
                written.set(true);
                refuseLocked(in, answer(locked));
            }
            int parts = answer(packing);
            packed = true;
            if (parts == 0) throw ApiError.invalidFile(in.name, "its pages cannot be read", List.of());
            return Result.file(zip, base + ".zip", "application/zip").writtenByQpdf();
        } finally {
            // the packer ends with qpdf: waited for, so it writes nothing once the request is over
            if (!packed) answerQuietly(packing);
        }
    }

    private static void answerQuietly(java.util.concurrent.FutureTask<?> f) {
        try {
            answer(f);
        } catch (IOException | RuntimeException ignored) {
            // the request's own failure is the answer
        }
    }

    /** A copy of the input holding the given pages in this order (1-based; repeats become copies). */
    public static Path selectPages(Form.Upload in, List<Integer> pages, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        qpdfWrite(in, List.of(in.path.toString(), "--pages", in.path.toString(), Qpdf.pageSpec(pages), "--",
                out.toString()), work);
        return out;
    }

    /** Runs qpdf writing from the input; an input qpdf had to recover is noted. */
    static void qpdfWrite(Form.Upload in, List<String> args, Work work) throws IOException {
        Qpdf.Run r = Qpdf.run(args, work);
        if (r.exit == Qpdf.WARNINGS) {
            work.repaired.add(in.name);
        } else if (r.exit != Qpdf.OK) {
            throw ApiError.invalidFile(in.name, r.firstProblem(), List.of());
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

    public static Result splitPages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String list = form.required("pageNumbers");
        String base = Names.base(in.name);
        List<String> names = new ArrayList<>();
        if (list.replaceAll("\\s+", "").equalsIgnoreCase("all")) return singlePages(in, base, work);
        int n = pageCount(in, work);
        Set<Integer> after = PageList.parseSet(list, n);
        List<int[]> parts = new ArrayList<>();
        int first = 1;
        for (int p = 1; p <= n; p++) {
            if (after.contains(p) || p == n) {
                parts.add(new int[] {first, p});
                first = p + 1;
            }
        }
        List<Path> files = splitFiles(in, parts, work);
        for (int i = 0; i < files.size(); i++) names.add(base + "_" + (i + 1) + ".pdf");
        return Sheets.zipStreamed(files, names, base);
    }

    /** One file per part: qpdf's own splitting when the parts are equal in size, else one run per part. */
    static List<Path> splitFiles(Form.Upload in, List<int[]> parts, Work work) throws IOException {
        int size = parts.get(0)[1] - parts.get(0)[0] + 1;
        boolean even = true;
        for (int i = 0; i < parts.size() - 1; i++) even &= parts.get(i)[1] - parts.get(i)[0] + 1 == size;
        List<Path> files = new ArrayList<>();
        if (even && parts.size() > 1) {
            Path dir = work.newDir("split");
            qpdfWrite(in, List.of(in.path.toString(), "--split-pages=" + size, dir.resolve("part.pdf").toString()), work);
            try (var list = Files.list(dir)) {
                list.filter(p -> p.toString().endsWith(".pdf")).sorted().forEach(files::add);
            }
            if (files.size() == parts.size()) return files;
            files.clear();
        }
        for (int[] part : parts) {
            List<Integer> pages = new ArrayList<>();
            for (int p = part[0]; p <= part[1]; p++) pages.add(p);
            files.add(selectPages(in, pages, work));
        }
        return files;
    }

    public static Result merge(Form form, Work work) throws IOException {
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
        Set<String> fieldNames = new HashSet<>();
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
                // A form's XFA description cannot be merged (the library refuses dynamic ones); the merged
                // document keeps the fields themselves, which every viewer fills.
                PDAcroForm xfa = src.getDocumentCatalog().getAcroForm();
                if (xfa != null) xfa.getCOSObject().removeItem(COSName.XFA);
                uniqueFieldNames(src, fieldNames);
                dropUnreadableOpenAction(src);
                starts.add(new int[] {i, dest.getNumberOfPages()});
                merger.appendDocument(dest, src);
            }
            directPageActions(dest);
            if (removeSignatures) removeSignatureFields(dest);
            if (toc) addFileOutline(dest, inputs, starts);
            Path out = Pdfs.save(dest, work);
            return Result.pdf(out, Pdfs.pdfName(inputs.get(order.get(0))));
        } finally {
            Pdfs.closeQuietly(dest);
            for (PDDocument s : sources) Pdfs.closeQuietly(s);
        }
    }

    /**
     * A page's additional actions written inside the page, as the inputs had them: the merge turns them
     * into objects of their own, which poppler refuses to read ("wrong type (ref)").
     */
    static void directPageActions(PDDocument doc) {
        for (org.apache.pdfbox.pdmodel.PDPage page : doc.getPages()) {
            COSBase aa = page.getCOSObject().getDictionaryObject(COSName.AA);
            if (aa instanceof COSDictionary) {
                aa.setDirect(true);
                page.getCOSObject().setItem(COSName.AA, aa);
            }
        }
    }

    /**
     * An opening action that jumps to a destination the library cannot read (an empty array) is left
     * out: the merge would otherwise fail on it, and it could not take the reader anywhere.
     */
    static void dropUnreadableOpenAction(PDDocument src) {
        org.apache.pdfbox.pdmodel.PDDocumentCatalog catalog = src.getDocumentCatalog();
        try {
            Object action = catalog.getOpenAction();
            if (action instanceof org.apache.pdfbox.pdmodel.interactive.action.PDActionGoTo) {
                ((org.apache.pdfbox.pdmodel.interactive.action.PDActionGoTo) action).getDestination();
            }
        } catch (IOException | RuntimeException e) {
            catalog.getCOSObject().removeItem(COSName.OPEN_ACTION);
        }
    }

    /**
     * Gives the top-level form fields of one input names not used by the inputs before it (a
     * field without a name gets one), so merged forms keep every field under a unique full name.
     */
    static void uniqueFieldNames(PDDocument src, Set<String> taken) {
        COSBase form = src.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.ACRO_FORM);
        if (!(form instanceof COSDictionary)) return;
        COSBase fields = ((COSDictionary) form).getDictionaryObject(COSName.FIELDS);
        if (!(fields instanceof COSArray)) return;
        for (COSBase item : (COSArray) fields) {
            COSBase f = item instanceof COSObject ? ((COSObject) item).getObject() : item;
            if (!(f instanceof COSDictionary)) continue;
            COSDictionary field = (COSDictionary) f;
            String name = field.getString(COSName.T);
            String base = name == null || name.isEmpty() ? "field" : name;
            String unique = base;
            for (int k = 2; taken.contains(unique); k++) unique = base + "_" + k;
            taken.add(unique);
            if (!unique.equals(name)) field.setString(COSName.T, unique);
        }
        nameInnerFields(src);
    }

    /**
     * Fields below the top level that the merge reads by name get one: a widget without a name beside
     * named fields under one parent counts as a field of its own (the merge then failed on its missing
     * name); it is named "field" (numbered when taken among its siblings) and keeps inheriting the rest.
     * A name of the form the merge gives renamed fields ("dummyFieldName" and a number) that is not in
     * that form gets an underscore in front, so the merge does not mistake it for one of its own.
     */
    static void nameInnerFields(PDDocument src) {
        PDAcroForm acro = src.getDocumentCatalog().getAcroForm();
        if (acro == null) return;
        List<PDField> nameless = new ArrayList<>();
        try {
            for (PDField f : acro.getFieldTree()) {
                String name = f.getPartialName();
                if (name == null || name.isEmpty()) nameless.add(f);
                else if (name.startsWith(MERGE_RENAMED) && !name.substring(MERGE_RENAMED.length()).matches("\\d{1,9}")) {
                    f.getCOSObject().setString(COSName.T, "_" + name);
                }
            }
        } catch (RuntimeException e) {
            return; // a field tree that cannot be walked is left as it is: the merge does not walk it either
        }
        for (PDField f : nameless) {
            Set<String> siblings = new HashSet<>();
            COSBase kids = f.getParent() == null ? null : f.getParent().getCOSObject().getDictionaryObject(COSName.KIDS);
            if (kids instanceof COSArray) {
                for (COSBase k : (COSArray) kids) {
                    COSBase d = k instanceof COSObject ? ((COSObject) k).getObject() : k;
                    if (d instanceof COSDictionary && ((COSDictionary) d).getString(COSName.T) != null) {
                        siblings.add(((COSDictionary) d).getString(COSName.T));
                    }
                }
            }
            String unique = "field";
            for (int k = 2; siblings.contains(unique); k++) unique = "field_" + k;
            f.getCOSObject().setString(COSName.T, unique);
        }
    }

    /** The prefix the merge gives fields it renames. */
    private static final String MERGE_RENAMED = "dummyFieldName";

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
}

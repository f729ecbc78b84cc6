package rivor.pdf.tools.pages;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineNode;
import rivor.pdf.document.Names;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Qpdf;

/** The ways of cutting one document into several: by sections of a page, size or count, chapters, poster tiles. */
public final class SplitTools {
    private SplitTools() {}

    // ---- sections of each page

    public static Result sections(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int across = divisions(form, "horizontalDivisions");
        int down = divisions(form, "verticalDivisions");
        int rows = across + 1;
        int cols = down + 1;
        boolean merge = form.bool("merge", false);
        int n = PageTools.pageCount(in, work);
        Set<Integer> cut = pagesToCut(form, n);
        String base = Names.base(in.name);
        PDDocument source = Pdfs.open(in, work, List.of());
        try {
            List<Path> files = new ArrayList<>();
            List<String> names = new ArrayList<>();
            PDDocument target = merge ? new PDDocument(Pdfs.memory(work)) : null;
            try {
                for (int p = 1; p <= n; p++) {
                    Limits.checkpoint();
                    PDDocument into = merge ? target : new PDDocument(Pdfs.memory(work));
                    try {
                        PDPage page = source.getPage(p - 1);
                        if (!cut.contains(p)) {
                            into.addPage(Sheets.twin(page));
                        } else {
                            float[] shown = Sheets.shownSize(page);
                            float w = shown[0] / cols;
                            float h = shown[1] / rows;
                            for (int r = 0; r < rows; r++) {
                                for (int c = 0; c < cols; c++) {
                                    PDPage piece = Sheets.twin(page);
                                    Sheets.cut(piece, Sheets.shownToPage(page, c * w, shown[1] - (r + 1) * h, w, h));
                                    into.addPage(piece);
                                }
                            }
                        }
                        if (!merge) {
                            files.add(Pdfs.save(into, work));
                            names.add(base + "_" + p + ".pdf");
                        }
                    } finally {
                        if (!merge) Pdfs.closeQuietly(into);
                    }
                }
                if (merge) {
                    files.add(Pdfs.save(target, work));
                    names.add(base + "_sections.pdf");
                }
            } finally {
                Pdfs.closeQuietly(target);
            }
            return Sheets.zip(files, names, base, work);
        } finally {
            Pdfs.closeQuietly(source);
        }
    }

    private static int divisions(Form form, String field) {
        int d = form.integer(field, 2);
        if (d < 0 || d > 50) throw ApiError.badRequest(field + " must be 0 to 50");
        return d;
    }

    private static Set<Integer> pagesToCut(Form form, int n) {
        String mode = form.text("splitMode", "SPLIT_ALL").toUpperCase(Locale.ROOT);
        Set<Integer> all = new TreeSet<>();
        for (int p = 1; p <= n; p++) all.add(p);
        switch (mode) {
            case "SPLIT_ALL": return all;
            case "SPLIT_ALL_EXCEPT_FIRST": all.remove(1); return all;
            case "SPLIT_ALL_EXCEPT_LAST": all.remove(n); return all;
            case "SPLIT_ALL_EXCEPT_FIRST_AND_LAST": all.remove(1); all.remove(n); return all;
            case "CUSTOM": return PageList.parseSet(form.required("pageNumbers"), n);
            default: throw ApiError.badRequest("Unknown splitMode '" + mode + "'");
        }
    }

    // ---- by size, page count or document count

    private static final Pattern SIZE = Pattern.compile("(?i)\\s*(\\d+(?:\\.\\d+)?)\\s*(B|KB|MB|GB)?\\s*");

    /** A size such as "10MB", "500 KB" or "20000" (bytes), in bytes. */
    static long parseSize(String text) {
        Matcher m = SIZE.matcher(text);
        if (!m.matches()) throw ApiError.badRequest("The size '" + text + "' is not a size such as 10MB or 500KB");
        double v = Double.parseDouble(m.group(1));
        String unit = m.group(2) == null ? "B" : m.group(2).toUpperCase(Locale.ROOT);
        long mult = switch (unit) {
            case "KB" -> 1024L;
            case "MB" -> 1024L * 1024;
            case "GB" -> 1024L * 1024 * 1024;
            default -> 1L;
        };
        long bytes = (long) (v * mult);
        if (bytes < 1) throw ApiError.badRequest("The size must be above 0");
        return bytes;
    }

    public static Result sizeOrCount(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int type = form.integer("splitType", 0);
        String value = form.required("splitValue");
        int n = PageTools.pageCount(in, work);
        List<int[]> parts;
        switch (type) {
            case 0:
                return bySize(in, parseSize(value), n, work);
            case 1: {
                int per = positive(value, "page count");
                parts = new ArrayList<>();
                for (int first = 1; first <= n; first += per) parts.add(new int[] {first, Math.min(n, first + per - 1)});
                break;
            }
            case 2: {
                int docs = Math.min(positive(value, "document count"), n);
                parts = new ArrayList<>();
                int first = 1;
                for (int d = 0; d < docs; d++) {
                    int size = n / docs + (d < n % docs ? 1 : 0);
                    parts.add(new int[] {first, first + size - 1});
                    first += size;
                }
                break;
            }
            default:
                throw ApiError.badRequest("splitType must be 0 (size), 1 (page count) or 2 (document count)");
        }
        return zipParts(in, PageTools.splitFiles(in, parts, work), work);
    }

    private static int positive(String value, String what) {
        try {
            int v = Integer.parseInt(value.trim());
            if (v >= 1) return v;
        } catch (NumberFormatException ignored) {
            // answered below
        }
        throw ApiError.badRequest("The " + what + " must be a whole number of at least 1, got '" + value + "'");
    }

    /**
     * Parts no larger than the limit where the pages allow: pages are grouped by the size each has
     * on its own (which counts shared fonts and images more than once, so groups come out small),
     * and a written part that is still too large is halved until it fits or holds one page.
     */
    private static Result bySize(Form.Upload in, long limit, int n, Work work) throws IOException {
        Path dir = work.newDir("pages");
        PageTools.qpdfWrite(in, List.of(in.path.toString(), "--split-pages=1", dir.resolve("p.pdf").toString()), work);
        List<Path> single = new ArrayList<>();
        try (var list = Files.list(dir)) {
            list.filter(p -> p.toString().endsWith(".pdf")).sorted().forEach(single::add);
        }
        if (single.size() != n) throw ApiError.invalidFile(in.name, "its pages could not be separated", List.of());
        List<int[]> groups = new ArrayList<>();
        long sum = 0;
        int first = 1;
        for (int p = 1; p <= n; p++) {
            long size = Files.size(single.get(p - 1));
            if (p > first && sum + size > limit) {
                groups.add(new int[] {first, p - 1});
                first = p;
                sum = 0;
            }
            sum += size;
        }
        groups.add(new int[] {first, n});
        List<Path> files = new ArrayList<>();
        for (int[] g : groups) fitting(in, g, limit, files, work);
        for (Path p : single) Files.deleteIfExists(p);
        return zipParts(in, files, work);
    }

    private static void fitting(Form.Upload in, int[] range, long limit, List<Path> into, Work work) throws IOException {
        List<Integer> pages = new ArrayList<>();
        for (int p = range[0]; p <= range[1]; p++) pages.add(p);
        Path part = PageTools.selectPages(in, pages, work);
        if (Files.size(part) <= limit || range[0] == range[1]) {
            into.add(part);
            return;
        }
        Files.delete(part);
        int mid = (range[0] + range[1]) / 2;
        fitting(in, new int[] {range[0], mid}, limit, into, work);
        fitting(in, new int[] {mid + 1, range[1]}, limit, into, work);
    }

    private static Result zipParts(Form.Upload in, List<Path> files, Work work) throws IOException {
        String base = Names.base(in.name);
        List<String> names = new ArrayList<>();
        for (int i = 0; i < files.size(); i++) names.add(base + "_" + (i + 1) + ".pdf");
        return Sheets.zip(files, names, base, work);
    }

    // ---- by chapters (bookmarks)

    /** A bookmark that starts a part: its title and first page (0-based). */
    private static final class Mark {
        final String title;
        final int page;

        Mark(String title, int page) {
            this.title = title;
            this.page = page;
        }
    }

    public static Result chapters(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int level = form.integer("bookmarkLevel", 1);
        if (level < 0 || level > 20) throw ApiError.badRequest("bookmarkLevel must be 0 to 20");
        level = Math.max(1, level); // 0 and 1 both mean the top level
        boolean keepInfo = form.bool("includeMetadata", false);
        boolean duplicates = form.bool("allowDuplicates", false);
        int n = PageTools.pageCount(in, work);
        List<Mark> marks = new ArrayList<>();
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            PDDocumentOutline outline = doc.getDocumentCatalog().getDocumentOutline();
            if (outline == null || outline.getFirstChild() == null) {
                throw ApiError.badRequest("The document has no bookmarks to split it by");
            }
            collect(outline, 1, level, doc, marks, new java.util.HashSet<>());
        } finally {
            Pdfs.closeQuietly(doc);
        }
        marks.sort((a, b) -> Integer.compare(a.page, b.page)); // stable: bookmarks on one page keep their order
        List<Mark> starts = new ArrayList<>();
        if (marks.isEmpty() || marks.get(0).page > 0) starts.add(new Mark(Names.base(in.name), 0));
        for (Mark m : marks) {
            if (!duplicates && !starts.isEmpty() && starts.get(starts.size() - 1).page == m.page) continue;
            starts.add(m);
        }
        List<Path> files = new ArrayList<>();
        List<String> names = new ArrayList<>();
        Set<String> used = new java.util.HashSet<>();
        for (int k = 0; k < starts.size(); k++) {
            int first = starts.get(k).page;
            int next = first;
            for (int j = k + 1; j < starts.size(); j++) {
                if (starts.get(j).page > first) {
                    next = starts.get(j).page;
                    break;
                }
            }
            int last = next > first ? next - 1 : n - 1;
            List<Integer> pages = new ArrayList<>();
            for (int p = first; p <= last; p++) pages.add(p + 1);
            files.add(keepInfo ? PageTools.selectPages(in, pages, work) : withoutInfo(in, pages, work));
            String name = String.format(Locale.ROOT, "%02d_%s", k + 1, fileTitle(starts.get(k).title));
            String unique = name;
            for (int c = 2; !used.add(unique); c++) unique = name + "_" + c;
            names.add(unique + ".pdf");
        }
        return Sheets.zip(files, names, Names.base(in.name), work);
    }

    private static void collect(PDOutlineNode node, int depth, int level, PDDocument doc, List<Mark> into,
            Set<PDOutlineItem> seen) throws IOException {
        for (PDOutlineItem item : node.children()) {
            if (!seen.add(item) || seen.size() > 100_000) return; // a looped outline ends here
            PDPage page = item.findDestinationPage(doc);
            int at = page == null ? -1 : doc.getPages().indexOf(page);
            if (at >= 0) into.add(new Mark(item.getTitle() == null ? "" : item.getTitle(), at));
            if (depth < level) collect(item, depth + 1, level, doc, into, seen);
        }
    }

    /** A bookmark title as part of a file name. */
    public static String fileTitle(String title) {
        String t = title.replaceAll("[\\\\/:*?\"<>|\\p{Cntrl}]", " ").replaceAll("\\s+", " ").trim();
        if (t.length() > 80) t = t.substring(0, 80).trim();
        return t.isEmpty() ? "part" : t;
    }

    /** The pages in a new file that keeps nothing of the document's own information. */
    private static Path withoutInfo(Form.Upload in, List<Integer> pages, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        PageTools.qpdfWrite(in, List.of("--empty", "--pages", in.path.toString(), Qpdf.pageSpec(pages), "--", out.toString()), work);
        return out;
    }

    // ---- poster tiles

    public static Result poster(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        PDRectangle paper = Sheets.paper("pageSize", form.text("pageSize", "A4"));
        int across = form.integer("xFactor", 2);
        int down = form.integer("yFactor", 2);
        if (across < 1 || down < 1 || across > 20 || down > 20) throw ApiError.badRequest("xFactor and yFactor must be 1 to 20");
        boolean rtl = form.bool("rightToLeft", false);
        PageTools.pageCount(in, work);
        PDDocument source = Pdfs.open(in, work, List.of());
        PDDocument target = new PDDocument(Pdfs.memory(work));
        try {
            Sheets.Importer importer = new Sheets.Importer(target, source);
            for (int i = 0; i < source.getNumberOfPages(); i++) {
                Sheets.Drawing d = importer.page(i);
                float tw = d.width / across;
                float th = d.height / down;
                PDRectangle sheetSize = Sheets.oriented(paper, tw > th ? "LANDSCAPE" : "PORTRAIT");
                float s = Math.min(sheetSize.getWidth() / tw, sheetSize.getHeight() / th);
                float ox = (sheetSize.getWidth() - tw * s) / 2;
                float oy = (sheetSize.getHeight() - th * s) / 2;
                for (int r = 0; r < down; r++) {
                    for (int k = 0; k < across; k++) {
                        int c = rtl ? across - 1 - k : k;
                        PDPage sheet = Sheets.sheet(target, sheetSize.getWidth(), sheetSize.getHeight());
                        try (PDPageContentStream cs = new PDPageContentStream(target, sheet)) {
                            cs.addRect(ox, oy, tw * s, th * s);
                            cs.clip();
                            // the tile's lower-left corner, in the drawing's shown space, goes to (ox, oy)
                            float tileX = c * tw;
                            float tileY = d.height - (r + 1) * th;
                            Sheets.place(cs, d, ox - tileX * s, oy - tileY * s, s);
                        }
                    }
                }
            }
            Path out = Pdfs.save(target, work);
            String base = Names.base(in.name);
            return Sheets.zip(List.of(out), List.of(base + "_poster.pdf"), base, work);
        } finally {
            Pdfs.closeQuietly(target);
            Pdfs.closeQuietly(source);
        }
    }
}

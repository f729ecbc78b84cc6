package rivor.pdf.tools.pages;

import java.awt.image.BufferedImage;
import java.awt.image.Raster;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * Splits a scanned batch at divider sheets. A divider is a page that carries a QR code and nothing else: its ink
 * forms one square block, densely inked as a QR code is, and zbarimg reads a QR code on it. Dividers are dropped
 * (in duplex mode together with the following page, the divider's back side); each run of pages between them
 * becomes a document of its own.
 */
public final class AutoSplitTool {
    private AutoSplitTool() {}

    public static final String PROGRAM = "zbarimg";
    /** Enough for zbar to read a QR code printed on a sheet, cheap enough for long scans. */
    static final int DPI = 100;
    /** Pages handed to one zbarimg run. */
    private static final int BATCH = 40;
    private static final Pattern SOURCE = Pattern.compile("<source href='([^']*)'>(.*?)</source>", Pattern.DOTALL);

    public static Result autoSplit(Form form, Work work) throws IOException {
        Programs.require(PROGRAM);
        Form.Upload in = form.singleFile();
        boolean duplex = form.bool("duplexMode", false);
        int n = PageTools.pageCount(in, work);
        Map<Path, Integer> images = new LinkedHashMap<>();
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            PDFRenderer renderer = Rendering.renderer(doc);
            for (int i = 0; i < n; i++) {
                Limits.checkpoint();
                BufferedImage image = renderer.renderImageWithDPI(i, DPI, ImageType.GRAY);
                if (!looksLikeLoneCode(image.getRaster())) continue;
                Path png = work.newFile(".png");
                ImageIO.write(image, "png", png.toFile());
                images.put(png, i + 1);
            }
        } finally {
            Pdfs.closeQuietly(doc);
        }
        List<Integer> dividers = readQrCodes(images, work);
        List<List<Integer>> parts = parts(n, dividers, duplex);
        if (parts.isEmpty()) throw ApiError.badRequest("The document holds nothing but divider pages");
        String base = Names.base(in.name);
        List<Path> files = new ArrayList<>();
        List<String> names = new ArrayList<>();
        for (int k = 0; k < parts.size(); k++) {
            files.add(PageTools.selectPages(in, parts.get(k), work));
            names.add(base + "_" + (k + 1) + ".pdf");
        }
        return Sheets.zip(files, names, base, work).withHeader("X-Vantorel-Dividers", String.valueOf(dividers.size()));
    }

    /** The runs of pages (1-based) left between the dividers; empty runs are left out. */
    static List<List<Integer>> parts(int pageCount, List<Integer> dividers, boolean duplex) {
        List<List<Integer>> parts = new ArrayList<>();
        List<Integer> current = new ArrayList<>();
        java.util.Set<Integer> cut = new java.util.HashSet<>(dividers);
        for (int p = 1; p <= pageCount; p++) {
            if (cut.contains(p)) {
                if (!current.isEmpty()) parts.add(current);
                current = new ArrayList<>();
                if (duplex) p++; // the back of the divider sheet
                continue;
            }
            current.add(p);
        }
        if (!current.isEmpty()) parts.add(current);
        return parts;
    }

    /**
     * Whether the page's ink is one square block as dense as a QR code: a divider sheet. Pages of text, with or
     * without a code on them, spread their ink far wider and thinner. Scanner specks are ignored: a row or column
     * counts as inked only with a few dark pixels in it.
     */
    static boolean looksLikeLoneCode(Raster raster) {
        int w = raster.getWidth();
        int h = raster.getHeight();
        int[] rows = new int[h];
        int[] cols = new int[w];
        int[] line = new int[w];
        for (int y = 0; y < h; y++) {
            raster.getSamples(0, y, w, 1, 0, line);
            for (int x = 0; x < w; x++) {
                if (line[x] < 128) {
                    rows[y]++;
                    cols[x]++;
                }
            }
        }
        int minRow = Math.max(3, w / 200);
        int minCol = Math.max(3, h / 200);
        int top = first(rows, minRow), bottom = last(rows, minRow);
        int left = first(cols, minCol), right = last(cols, minCol);
        if (top < 0 || left < 0) return false;
        int bw = right - left + 1;
        int bh = bottom - top + 1;
        // A readable code spans at least about a centimetre at this resolution.
        if (bw < DPI / 3 || bh < DPI / 3) return false;
        double aspect = bw / (double) bh;
        if (aspect < 0.8 || aspect > 1.25) return false;
        long dark = 0;
        for (int y = top; y <= bottom; y++) {
            raster.getSamples(left, y, bw, 1, 0, line);
            for (int x = 0; x < bw; x++) if (line[x] < 128) dark++;
        }
        double share = dark / ((double) bw * bh);
        return share > 0.3 && share < 0.75;
    }

    private static int first(int[] counts, int min) {
        for (int i = 0; i < counts.length; i++) if (counts[i] >= min) return i;
        return -1;
    }

    private static int last(int[] counts, int min) {
        for (int i = counts.length - 1; i >= 0; i--) if (counts[i] >= min) return i;
        return -1;
    }

    /** The pages among `images` on which zbarimg reads a QR code. */
    private static List<Integer> readQrCodes(Map<Path, Integer> images, Work work) throws IOException {
        List<Integer> found = new ArrayList<>();
        List<Path> all = new ArrayList<>(images.keySet());
        for (int from = 0; from < all.size(); from += BATCH) {
            List<Path> batch = all.subList(from, Math.min(all.size(), from + BATCH));
            List<String> cmd = new ArrayList<>(List.of(PROGRAM, "--xml", "-q", "-Sdisable", "-Sqrcode.enable"));
            Map<String, Integer> byName = new HashMap<>();
            for (Path png : batch) {
                cmd.add(png.toString());
                byName.put(png.toString(), images.get(png));
            }
            Path log = work.newFile(".log");
            int rc = Proc.run(cmd, log, work, Programs.describe(PROGRAM));
            // 0: codes found, 4: none found; anything else is a failure of the reader itself.
            if (rc != 0 && rc != 4) throw new ApiError(500, "tool-failed", "zbarimg failed: " + Proc.tail(log));
            Matcher m = SOURCE.matcher(Files.readString(log, StandardCharsets.UTF_8));
            while (m.find()) {
                Integer page = byName.get(m.group(1));
                if (page != null && m.group(2).contains("type='QR-Code'")) found.add(page);
            }
        }
        found.sort(null);
        return found;
    }
}

package rivor.pdf.tools.pages;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.text.PDFTextStripper;
import org.apache.pdfbox.text.TextPosition;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Proc;

/**
 * Finds which way up each page reads: from the direction of its text where it has enough of it, else
 * (scans) from tesseract's orientation detection on the rendered page. A dry run answers the report;
 * otherwise the pages are turned and the document is the answer.
 */
public final class AutoRotateTool {
    /** Fewer glyphs than this and the text cannot tell the direction. */
    static final int MIN_GLYPHS = 10;
    /** Share of glyphs that must run in one direction. */
    static final double MIN_DOMINANT_SHARE = 0.7;
    static final int OSD_DPI = 150;
    private static final Pattern ROTATE = Pattern.compile("(?m)^Rotate:\\s*(\\d+)");
    private static final Pattern CONFIDENCE = Pattern.compile("(?m)^Orientation confidence:\\s*([0-9.]+)");

    private AutoRotateTool() {}

    /** One page's verdict. */
    static final class Verdict {
        int pageNumber;
        int currentRotation;
        int correction;
        boolean apply;
        Double confidence;
        String method = "none";
        String note;

        Json.Obj json() {
            Json.Obj o = Json.object().put("pageNumber", pageNumber).put("currentRotation", currentRotation)
                    .put("correction", correction).put("apply", apply).put("confidence", confidence).put("method", method);
            if (note != null) o.put("note", note);
            return o;
        }
    }

    public static Result autoRotate(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String mode = form.text("detectionMode", "auto").toLowerCase(Locale.ROOT);
        if (!mode.equals("auto") && !mode.equals("text") && !mode.equals("osd")) {
            throw ApiError.badRequest("detectionMode must be auto, text or osd");
        }
        double threshold = form.number("confidenceThreshold", 14);
        if (threshold < 0) throw ApiError.badRequest("confidenceThreshold must be at least 0");
        boolean infer = form.bool("inferUndetected", true);
        boolean dryRun = form.bool("dryRun", false);
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            List<Verdict> pages = judge(doc, mode, threshold, work);
            if (infer) inferFromDocument(pages);
            int toRotate = 0;
            for (Verdict v : pages) if (v.apply && v.correction != 0) toRotate++;
            if (dryRun) {
                List<Object> list = new ArrayList<>();
                for (Verdict v : pages) list.add(v.json());
                return Result.json(Json.object().put("totalPages", pages.size()).put("pagesToRotate", toRotate).put("pages", list));
            }
            for (Verdict v : pages) {
                if (v.apply && v.correction != 0) doc.getPage(v.pageNumber - 1).setRotation((v.currentRotation + v.correction) % 360);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    static List<Verdict> judge(PDDocument doc, String mode, double threshold, Work work) throws IOException {
        List<Verdict> out = new ArrayList<>();
        PDFRenderer renderer = null;
        boolean[] osdMissing = {false};
        for (int i = 0; i < doc.getNumberOfPages(); i++) {
            Limits.checkpoint();
            PDPage page = doc.getPage(i);
            Verdict v = new Verdict();
            v.pageNumber = i + 1;
            v.currentRotation = ((page.getRotation() % 360) + 360) % 360;
            if (!mode.equals("osd")) byText(doc, i, v);
            boolean needsOsd = mode.equals("osd") || (mode.equals("auto") && !v.apply);
            if (needsOsd) {
                if (renderer == null) renderer = Rendering.renderer(doc);
                byOsd(renderer, i, v, threshold, work, osdMissing);
            }
            out.add(v);
        }
        return out;
    }

    /** Counts glyphs by direction; a clear majority decides. */
    static void byText(PDDocument doc, int index, Verdict v) throws IOException {
        int[] counts = new int[4];
        PDFTextStripper stripper = new PDFTextStripper() {
            @Override
            protected void processTextPosition(TextPosition t) {
                String u = t.getUnicode();
                if (u == null || u.isBlank()) return;
                int dir = Math.round(t.getDir()) % 360;
                counts[((dir + 45) / 90) % 4]++;
            }
        };
        stripper.setStartPage(index + 1);
        stripper.setEndPage(index + 1);
        stripper.getText(doc);
        int total = counts[0] + counts[1] + counts[2] + counts[3];
        if (total < MIN_GLYPHS) {
            v.note = "tooFewGlyphs";
            return;
        }
        int best = 0;
        for (int d = 1; d < 4; d++) if (counts[d] > counts[best]) best = d;
        double share = counts[best] / (double) total;
        v.method = "text";
        v.confidence = Math.round(share * 1000) / 10.0;
        if (share < MIN_DOMINANT_SHARE) {
            v.note = "noDominantDirection";
            return;
        }
        // The text's angle as the page is shown (its own rotation turns it clockwise) is what must be undone.
        v.correction = ((best * 90 - v.currentRotation) % 360 + 360) % 360;
        v.apply = true;
        v.note = null;
    }

    /** Tesseract's orientation detection on the page as it is shown. */
    static void byOsd(PDFRenderer renderer, int index, Verdict v, double threshold, Work work, boolean[] missing) throws IOException {
        if (missing[0]) {
            unjudged(v, "none", "tesseractUnavailable");
            return;
        }
        BufferedImage image = renderer.renderImageWithDPI(index, OSD_DPI, ImageType.GRAY);
        if (blank(image)) {
            unjudged(v, "none", "blankPage");
            return;
        }
        Path png = work.newFile(".png");
        ImageIO.write(image, "png", png.toFile());
        Path log = work.newFile(".log");
        int rc;
        try {
            rc = Proc.run(List.of("tesseract", png.toString(), "stdout", "--psm", "0", "--dpi", String.valueOf(OSD_DPI)), log, work, "Tesseract");
        } catch (ApiError e) {
            if (!"dependency-missing".equals(e.code)) throw e;
            missing[0] = true;
            unjudged(v, "none", "tesseractUnavailable");
            return;
        }
        String text = Files.readString(log, StandardCharsets.UTF_8);
        Matcher rotate = ROTATE.matcher(text);
        Matcher confidence = CONFIDENCE.matcher(text);
        if (rc != 0) {
            unjudged(v, "none", "osdFailed");
            return;
        }
        if (!rotate.find() || !confidence.find()) {
            unjudged(v, "none", "osdNoVerdict");
            return;
        }
        v.method = "osd";
        v.note = null;
        v.confidence = Math.round(Double.parseDouble(confidence.group(1)) * 100) / 100.0;
        v.correction = Integer.parseInt(rotate.group(1)) % 360;
        if (v.confidence < threshold) {
            v.apply = false;
            v.note = "belowThreshold";
            return;
        }
        v.apply = true;
    }

    private static void unjudged(Verdict v, String method, String note) {
        // A text verdict that was not clear enough keeps its own method and note.
        if (v.method.equals("text")) return;
        v.method = method;
        v.note = note;
        v.apply = false;
        v.correction = 0;
        v.confidence = null;
    }

    /** Under 0.05 % of the pixels darker than light grey. */
    static boolean blank(BufferedImage img) {
        long dark = 0;
        long limit = Math.max(1, (long) img.getWidth() * img.getHeight() / 2000);
        var raster = img.getRaster();
        int[] row = new int[img.getWidth()];
        for (int y = 0; y < img.getHeight(); y++) {
            raster.getSamples(0, y, img.getWidth(), 1, 0, row);
            for (int s : row) if (s < 200 && ++dark > limit) return false;
        }
        return true;
    }

    /**
     * Pages that could not be judged alone are turned like the others when every page that was judged
     * needs the same turn.
     */
    static void inferFromDocument(List<Verdict> pages) {
        Integer common = null;
        for (Verdict v : pages) {
            if (!v.apply) continue;
            if (common == null) common = v.correction;
            else if (common != v.correction) return;
        }
        if (common == null) return;
        for (Verdict v : pages) {
            if (v.apply) continue;
            v.apply = true;
            v.correction = common;
            v.method = "inferred";
            v.note = "inferredFromDocument";
            v.confidence = null;
        }
    }
}

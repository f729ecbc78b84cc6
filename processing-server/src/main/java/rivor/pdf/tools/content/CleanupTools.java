package rivor.pdf.tools.content;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import javax.imageio.ImageIO;
import org.apache.pdfbox.contentstream.PDContentStream;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import org.apache.pdfbox.text.PDFTextStripper;
import org.apache.pdfbox.text.TextPosition;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Repair;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Qpdf;
import rivor.pdf.tools.pages.PageTools;
import rivor.pdf.tools.pages.SplitTools;

/** Tools that take things out of a document or put it right: blank pages, images, damage, its name. */
public final class CleanupTools {
    private CleanupTools() {}

    // ---- blank pages

    /** Resolution blank-page detection looks at. */
    static final float BLANK_DPI = 60;

    public static Result removeBlanks(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int threshold = form.integer("threshold", 10);
        double whitePercent = form.number("whitePercent", 99.9);
        if (threshold < 0 || threshold > 255) throw ApiError.badRequest("threshold must be 0 to 255");
        if (!(whitePercent > 0) || whitePercent > 100) throw ApiError.badRequest("whitePercent must be above 0 and at most 100");
        boolean keepBlanks = form.bool("includeBlankPages", false);
        int n = PageTools.pageCount(in, work);
        List<Integer> kept = new ArrayList<>();
        List<Integer> blank = new ArrayList<>();
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            PDFRenderer renderer = Rendering.renderer(doc);
            for (int i = 0; i < n; i++) {
                Limits.checkpoint();
                (isBlank(doc.getPage(i), renderer, i, threshold, whitePercent) ? blank : kept).add(i + 1);
            }
        } finally {
            Pdfs.closeQuietly(doc);
        }
        if (kept.isEmpty()) throw ApiError.badRequest("Every page of the document is blank");
        String base = Names.base(in.name);
        List<Path> files = new ArrayList<>(List.of(PageTools.selectPages(in, kept, work)));
        List<String> names = new ArrayList<>(List.of(base + ".pdf"));
        if (keepBlanks && !blank.isEmpty()) {
            files.add(PageTools.selectPages(in, blank, work));
            names.add(base + "_blank_pages.pdf");
        }
        return Sheets.zip(files, names, base, work).withHeader("X-Vantorel-Blank-Pages", String.valueOf(blank.size()));
    }

    /** A page is blank when at least whitePercent of its pixels are within threshold of white. */
    static boolean isBlank(PDPage page, PDFRenderer renderer, int index, int threshold, double whitePercent) throws IOException {
        if (!page.hasContents() && page.getAnnotations().isEmpty()) return true;
        BufferedImage img = renderer.renderImageWithDPI(index, BLANK_DPI, ImageType.GRAY);
        int w = img.getWidth();
        int h = img.getHeight();
        int[] row = new int[w];
        long white = 0;
        int limit = 255 - threshold;
        var raster = img.getRaster();
        for (int y = 0; y < h; y++) {
            raster.getSamples(0, y, w, 1, 0, row);
            for (int v : row) if (v >= limit) white++;
        }
        return white * 100.0 >= whitePercent * w * (double) h;
    }

    // ---- images

    public static Result extractImages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("format", "png").toLowerCase(Locale.ROOT);
        if (format.equals("jpeg")) format = "jpg";
        if (!Set.of("png", "jpg", "gif").contains(format)) throw ApiError.badRequest("Unknown format '" + format + "'");
        PageTools.pageCount(in, work);
        PDDocument doc = Pdfs.open(in, work, List.of());
        List<Path> files = new ArrayList<>();
        List<String> names = new ArrayList<>();
        String base = Names.base(in.name);
        try {
            Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
            int pageNo = 0;
            for (PDPage page : doc.getPages()) {
                pageNo++;
                List<PDImageXObject> images = new ArrayList<>();
                imagesOf(page.getResources(), seen, images, 0);
                int k = 0;
                for (PDImageXObject image : images) {
                    Limits.checkpoint();
                    BufferedImage img;
                    try {
                        img = format.equals("png") ? image.getImage() : opaque(image.getImage());
                    } catch (IOException | RuntimeException e) {
                        Log.warn("An image of " + in.name + " could not be read: " + e.getMessage());
                        continue;
                    }
                    Path out = work.newFile("." + format);
                    if (!ImageIO.write(img, format.equals("jpg") ? "jpeg" : format, out.toFile())) {
                        throw new ApiError(500, "server-error", "No writer for " + format + " images");
                    }
                    files.add(out);
                    names.add(base + "_page" + pageNo + "_" + (++k) + "." + format);
                }
            }
        } finally {
            Pdfs.closeQuietly(doc);
        }
        if (files.isEmpty()) throw ApiError.badRequest("The document holds no images");
        return Sheets.zip(files, names, base + "_images", work);
    }

    private static BufferedImage opaque(BufferedImage img) {
        if (img.getType() == BufferedImage.TYPE_INT_RGB || img.getType() == BufferedImage.TYPE_BYTE_GRAY) return img;
        BufferedImage rgb = new BufferedImage(img.getWidth(), img.getHeight(), BufferedImage.TYPE_INT_RGB);
        var g = rgb.createGraphics();
        g.setColor(java.awt.Color.WHITE);
        g.fillRect(0, 0, img.getWidth(), img.getHeight());
        g.drawImage(img, 0, 0, null);
        g.dispose();
        return rgb;
    }

    /** The images drawn through these resources and the forms they hold, each once. */
    private static void imagesOf(PDResources res, Set<COSBase> seen, List<PDImageXObject> into, int depth) throws IOException {
        if (res == null || depth > 20) return;
        for (COSName name : res.getXObjectNames()) {
            PDXObject x;
            try {
                x = res.getXObject(name);
            } catch (IOException e) {
                continue;
            }
            if (x == null || !seen.add(x.getCOSObject())) continue;
            if (x instanceof PDImageXObject) into.add((PDImageXObject) x);
            else if (x instanceof PDFormXObject) imagesOf(((PDFormXObject) x).getResources(), seen, into, depth + 1);
        }
    }

    public static Result removeImages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        PageTools.pageCount(in, work);
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            Set<COSBase> done = Collections.newSetFromMap(new IdentityHashMap<>());
            for (PDPage page : doc.getPages()) {
                Limits.checkpoint();
                List<Object> tokens = withoutImages(page, page.getResources(), doc, done, 0);
                PDStream contents = new PDStream(doc);
                write(tokens, contents.getCOSObject());
                page.setContents(contents);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        } finally {
            Pdfs.closeQuietly(doc);
        }
    }

    /** The content's operators without image drawing; forms it draws are cleaned in place, once each. */
    private static List<Object> withoutImages(PDContentStream content, PDResources res, PDDocument doc, Set<COSBase> done, int depth)
            throws IOException {
        PDFStreamParser parser = new PDFStreamParser(content);
        parser.parse();
        List<Object> in = parser.getTokens();
        List<Object> out = new ArrayList<>(in.size());
        for (Object token : in) {
            if (token instanceof Operator) {
                String op = ((Operator) token).getName();
                if (op.equals("BI")) continue; // inline image, its data travels with the operator
                if (op.equals("Do") && !out.isEmpty() && out.get(out.size() - 1) instanceof COSName && res != null) {
                    COSName name = (COSName) out.get(out.size() - 1);
                    PDXObject x = res.getXObject(name);
                    if (x instanceof PDImageXObject) {
                        out.remove(out.size() - 1);
                        continue;
                    }
                    if (x instanceof PDFormXObject && depth < 20 && done.add(x.getCOSObject())) {
                        PDFormXObject f = (PDFormXObject) x;
                        List<Object> inner = withoutImages(f, f.getResources() != null ? f.getResources() : res, doc, done, depth + 1);
                        write(inner, f.getCOSObject());
                    }
                }
            }
            out.add(token);
        }
        if (res != null) dropImageEntries(res);
        return out;
    }

    private static void dropImageEntries(PDResources res) throws IOException {
        COSDictionary xobjects = res.getCOSObject().getCOSDictionary(COSName.XOBJECT);
        if (xobjects == null) return;
        for (COSName name : new ArrayList<>(xobjects.keySet())) {
            if (res.isImageXObject(name)) xobjects.removeItem(name);
        }
    }

    private static void write(List<Object> tokens, COSStream stream) throws IOException {
        try (OutputStream out = stream.createOutputStream(COSName.FLATE_DECODE)) {
            new ContentStreamWriter(out).writeTokens(tokens);
        }
    }

    // ---- repair

    public static Result repair(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        if (!Pdfs.looksLikePdf(in.path)) throw ApiError.invalidFile(in.name, "not a PDF file", List.of());
        String password = form.text("password");
        if (Qpdf.lockedAgainst(in.path, password, work)) throw ApiError.password(in.name, List.of());
        Path out = work.newFile(".pdf");
        List<String> args = new ArrayList<>();
        Qpdf.addPassword(args, password);
        args.addAll(List.of("--object-streams=generate", in.path.toString(), out.toString()));
        Qpdf.Run r = Qpdf.run(args, work);
        if (r.wrote() && Files.isRegularFile(out) && Qpdf.check(out, password, work) == null) {
            if (!Repair.pagesReadable(out, password, work)) {
                // qpdf keeps a page tree that readers misread (a /Count beyond the file, a page named as the
                // tree): the pages taken into a new tree, when that reads better
                Path fixed = Repair.repair(in, password, work);
                if (fixed != null && Repair.pagesReadable(fixed, password, work)) {
                    work.repaired.add(in.name);
                    return Result.pdf(fixed, Pdfs.pdfName(in));
                }
            }
            if (r.exit == Qpdf.WARNINGS) work.repaired.add(in.name);
            return Result.pdf(out, Pdfs.pdfName(in));
        }
        Path fixed = Repair.repair(in, password, work);
        if (fixed == null) fixed = ghostscriptCopy(in, password, work);
        if (fixed == null) throw ApiError.invalidFile(in.name, "the file is damaged beyond repair: " + r.firstProblem(), List.of());
        work.repaired.add(in.name);
        return Result.pdf(fixed, Pdfs.pdfName(in));
    }

    /** The document as Ghostscript redraws it, when that passes the check; null otherwise. */
    private static Path ghostscriptCopy(Form.Upload in, String password, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        Path source = in.path;
        if (password != null && !password.isEmpty()) {
            // Ghostscript never gets the password (a command line is readable by every local user through the
            // process list): qpdf, which reads it from its argument file, decrypts a copy first.
            Path open = work.newFile(".pdf");
            List<String> args = new ArrayList<>();
            Qpdf.addPassword(args, password);
            args.addAll(List.of("--decrypt", in.path.toString(), open.toString()));
            if (!Qpdf.run(args, work).wrote() || !Files.isRegularFile(open)) return null;
            source = open;
        }
        List<String> cmd = new ArrayList<>(List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                "-o", out.toString(), Kinds.pdfFromHeader(source, in.name, work).toString()));
        int exit;
        try {
            exit = Proc.run(cmd, work, "Ghostscript");
        } catch (ApiError e) {
            if (e.status == 503) return null; // not installed: the other repairs were all there was
            throw e;
        }
        if (exit != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) return null;
        return Qpdf.check(out, null, work) == null ? out : null;
    }

    // ---- a name from the content

    public static Result autoRename(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        boolean fallback = form.bool("useFirstTextAsFallback", false);
        PageTools.pageCount(in, work);
        String title;
        PDDocument doc = Pdfs.open(in, work, List.of());
        try {
            title = titleOf(doc, fallback);
        } finally {
            Pdfs.closeQuietly(doc);
        }
        Path out = work.newFile(".pdf");
        Files.copy(in.path, out);
        String name = title == null ? Pdfs.pdfName(in) : SplitTools.fileTitle(title) + ".pdf";
        return Result.pdf(out, name);
    }

    /** One line of the first page: its text and the size of its largest letters. */
    private static final class Line {
        final String text;
        final float size;

        Line(String text, float size) {
            this.text = text;
            this.size = size;
        }
    }

    /**
     * The first page's heading: the first line set in the largest type, when that type is larger
     * than the body text; else, when asked, the first line of text; else null.
     */
    static String titleOf(PDDocument doc, boolean firstTextFallback) throws IOException {
        List<Line> lines = new ArrayList<>();
        PDFTextStripper stripper = new PDFTextStripper() {
            @Override
            protected void writeString(String text, List<TextPosition> positions) {
                float size = 0;
                for (TextPosition p : positions) size = Math.max(size, p.getFontSizeInPt() > 0 ? p.getFontSizeInPt() : p.getHeightDir());
                if (text.codePoints().filter(Character::isLetterOrDigit).count() >= 2) lines.add(new Line(text.trim(), size));
            }
        };
        stripper.setSortByPosition(true);
        stripper.setStartPage(1);
        stripper.setEndPage(1);
        stripper.getText(doc);
        if (lines.isEmpty()) return null;
        float largest = 0;
        List<Float> sizes = new ArrayList<>();
        for (Line l : lines) {
            largest = Math.max(largest, l.size);
            sizes.add(l.size);
        }
        Collections.sort(sizes);
        float median = sizes.get(sizes.size() / 2);
        if (largest > median * 1.15f) {
            for (Line l : lines) if (l.size == largest) return l.text;
        }
        return firstTextFallback ? lines.get(0).text : null;
    }
}

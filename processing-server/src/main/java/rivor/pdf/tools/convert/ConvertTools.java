package rivor.pdf.tools.convert;

import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.graphics.image.JPEGFactory;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Names;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Archives;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;
import rivor.pdf.programs.WebP;
import rivor.pdf.tools.info.DocumentTools;

/** Images to PDF and PDF pages to images, comic-book archives both ways, and SVG drawings to PDF. */
public final class ConvertTools {
    static final long MAX_PIXELS = 120_000_000L;
    /** A rendered page in memory (packed RGB), with room for the image writer's own buffers. */
    static final long BYTES_PER_PIXEL = 5;
    static final Set<String> IMAGE_OUT = Set.of("png", "jpg", "jpeg", "gif", "bmp", "tiff", "tif");

    private ConvertTools() {}

    public static Result imagesToPdf(Form form, Work work) throws IOException {
        List<Form.Upload> inputs = form.files("fileInput");
        if (inputs.isEmpty()) throw ApiError.missingField("fileInput");
        String fit = form.text("fitOption", "maintainAspectRatio");
        String colorType = form.text("colorType", "color");
        boolean autoRotate = form.bool("autoRotate", true);
        try (PDDocument doc = imageDocument(inputs, fit, colorType, autoRotate, work, null)) {
            return Result.pdf(Pdfs.save(doc, work), Names.base(inputs.get(0).name) + ".pdf");
        }
    }

    /** One page per image. ids: the caller's ids of the inputs for error answers (null: none known). */
    public static PDDocument imageDocument(List<Form.Upload> images, String fit, String colorType, boolean autoRotate, Work work,
            List<String> ids) throws IOException {
        if (!Set.of("maintainAspectRatio", "fitDocumentToPage", "fillPage").contains(fit)) {
            throw ApiError.badRequest("fitOption must be maintainAspectRatio, fitDocumentToPage or fillPage");
        }
        checkColorType(colorType);
        PDDocument doc = new PDDocument(Pdfs.memory(work));
        try {
            for (Form.Upload u : images) {
                BufferedImage img;
                try {
                    img = ImageIO.read(u.path.toFile());
                    if (img == null && u.extension().equals("webp")) img = ImageIO.read(WebP.toPng(u.path, work).toFile());
                } catch (IOException | RuntimeException e) {
                    // the image reader reports running out of memory as a read error: it is not a bad image
                    if (e.getCause() instanceof OutOfMemoryError) throw (OutOfMemoryError) e.getCause();
                    if (e instanceof ApiError && ((ApiError) e).status == 503) throw (ApiError) e; // no WebP reader here
                    img = null;
                }
                if (img == null) {
                    throw ApiError.invalidFile(u.name, "not an image this server can read (PNG, JPEG, GIF, BMP, TIFF, WebP)",
                            ids == null ? List.of() : ids);
                }
                PDImageXObject x;
                boolean jpeg = u.extension().equals("jpg") || u.extension().equals("jpeg");
                if (colorType.equals("color") && jpeg) {
                    try (var in = Files.newInputStream(u.path)) {
                        x = JPEGFactory.createFromStream(doc, in); // keep the original JPEG data
                    } catch (IOException | RuntimeException e) {
                        x = JPEGFactory.createFromImage(doc, img, 0.92f);
                    }
                } else {
                    x = LosslessFactory.createFromImage(doc, recolor(img, colorType));
                }
                float iw = img.getWidth(), ih = img.getHeight();
                PDRectangle size;
                if (fit.equals("fitDocumentToPage")) {
                    size = new PDRectangle(iw, ih);
                } else {
                    size = autoRotate && iw > ih ? new PDRectangle(PDRectangle.A4.getHeight(), PDRectangle.A4.getWidth())
                            : PDRectangle.A4;
                }
                PDPage page = new PDPage(size);
                doc.addPage(page);
                float w = size.getWidth(), h = size.getHeight();
                float dx = 0, dy = 0, dw = w, dh = h;
                if (fit.equals("maintainAspectRatio")) {
                    float s = Math.min(w / iw, h / ih);
                    dw = iw * s;
                    dh = ih * s;
                    dx = (w - dw) / 2;
                    dy = (h - dh) / 2;
                }
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.drawImage(x, dx, dy, dw, dh);
                }
            }
            return doc;
        } catch (IOException | RuntimeException e) {
            Pdfs.closeQuietly(doc);
            throw e;
        }
    }

    static void checkColorType(String colorType) {
        if (!Set.of("color", "grayscale", "blackwhite").contains(colorType)) {
            throw ApiError.badRequest("colorType must be color, grayscale or blackwhite");
        }
    }

    static BufferedImage recolor(BufferedImage img, String colorType) {
        int type;
        switch (colorType) {
            case "grayscale": type = BufferedImage.TYPE_BYTE_GRAY; break;
            case "blackwhite": type = BufferedImage.TYPE_BYTE_BINARY; break;
            default: return img;
        }
        BufferedImage out = new BufferedImage(img.getWidth(), img.getHeight(), type);
        Graphics2D g = out.createGraphics();
        g.setColor(java.awt.Color.WHITE);
        g.fillRect(0, 0, img.getWidth(), img.getHeight());
        g.drawImage(img, 0, 0, null);
        g.dispose();
        return out;
    }

    public static Result pdfToImages(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("imageFormat", "png").toLowerCase(Locale.ROOT);
        if (!IMAGE_OUT.contains(format) && !format.equals("webp")) throw ApiError.badRequest("Unknown imageFormat '" + format + "'");
        if (format.equals("webp")) WebP.require();
        String writer = format.equals("jpg") ? "jpeg" : format.equals("tif") ? "tiff" : format;
        String ext = format.equals("jpeg") ? "jpg" : format.equals("tif") ? "tiff" : format;
        String colorType = form.text("colorType", "color");
        checkColorType(colorType);
        int dpi = form.integer("dpi", 300);
        if (dpi < 10 || dpi > 1200) throw ApiError.badRequest("dpi must be 10 to 1200");
        String mode = form.text("singleOrMultiple", "multiple");
        if (!mode.equals("single") && !mode.equals("multiple")) throw ApiError.badRequest("singleOrMultiple must be single or multiple");
        ImageType type = colorType.equals("grayscale") ? ImageType.GRAY
                : colorType.equals("blackwhite") ? ImageType.BINARY : ImageType.RGB;
        String base = Names.base(in.name);

        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int n = doc.getNumberOfPages();
            // a page tree the library reads no page from is damage (a repaired copy may have them)
            if (n < 1) throw ApiError.invalidFile(in.name, "its pages cannot be read", List.of());
            String list = form.text("pageNumbers", "");
            TreeSet<Integer> pages = list.isEmpty() || list.equalsIgnoreCase("all") ? PageList.parseSet("all", n)
                    : PageList.parseSet(list, n);
            if (pages.isEmpty()) throw ApiError.badRequest("The page selection leaves no pages");
            PDFRenderer renderer = Rendering.renderer(doc);
            float scale = dpi / 72f;
            long total = 0;
            long[] pixels = new long[n + 1];
            for (int p : pages) {
                PDRectangle b = doc.getPage(p - 1).getCropBox();
                long px = (long) Math.ceil(b.getWidth() * scale) * (long) Math.ceil(b.getHeight() * scale);
                if (px > MAX_PIXELS) throw tooLarge("Page " + p + " is too large at " + dpi + " dpi; choose a lower dpi");
                pixels[p] = px;
                total += px;
            }
            if (mode.equals("single")) {
                if (total > MAX_PIXELS) throw tooLarge("The pages are too large to join into one image at " + dpi + " dpi");
                // the pages and the joined picture are held together
                try (Limits.Held held = Limits.reservePicture(2 * total * BYTES_PER_PIXEL,
                        "The pages are too large to join into one image at " + dpi + " dpi")) {
                    List<BufferedImage> imgs = new ArrayList<>();
                    int width = 0, height = 0;
                    for (int p : pages) {
                        Limits.checkpoint();
                        BufferedImage img = renderer.renderImageWithDPI(p - 1, dpi, type);
                        imgs.add(img);
                        width = Math.max(width, img.getWidth());
                        height += img.getHeight();
                    }
                    BufferedImage all = new BufferedImage(width, height, imgs.get(0).getType());
                    Graphics2D g = all.createGraphics();
                    g.setColor(java.awt.Color.WHITE);
                    g.fillRect(0, 0, width, height);
                    int y = 0;
                    for (BufferedImage img : imgs) {
                        g.drawImage(img, 0, y, null);
                        y += img.getHeight();
                    }
                    g.dispose();
                    Path out = work.newFile("." + ext);
                    write(all, writer, out, work);
                    return Result.file(out, base + "." + ext, "image/" + writer);
                }
            }
            Path zip = work.newFile(".zip");
            try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
                for (int p : pages) {
                    Limits.checkpoint();
                    Path one = work.newFile("." + ext);
                    try (Limits.Held held = Limits.reservePicture(pixels[p] * BYTES_PER_PIXEL,
                            "Page " + p + " is too large at " + dpi + " dpi; choose a lower dpi")) {
                        write(renderer.renderImageWithDPI(p - 1, dpi, type), writer, one, work);
                    }
                    z.putNextEntry(new ZipEntry(base + "_" + p + "." + ext));
                    Files.copy(one, z);
                    z.closeEntry();
                    Files.delete(one);
                }
            }
            return Result.file(zip, base + ".zip", "application/zip");
        }
    }

    private static ApiError tooLarge(String message) {
        return new ApiError(413, "too-large", message);
    }

    /** Writes the picture; WebP, which the image library cannot write, through ImageMagick from a PNG. */
    private static void write(BufferedImage img, String writer, Path out, Work work) throws IOException {
        if (!writer.equals("webp")) {
            write(img, writer, out);
            return;
        }
        Path png = work.newFile(".png");
        write(img, "png", png);
        WebP.fromPng(png, out, work);
        Files.delete(png);
    }

    private static void write(BufferedImage img, String writer, Path out) throws IOException {
        try (OutputStream os = Files.newOutputStream(out)) {
            if (!ImageIO.write(img, writer, os)) throw new ApiError(500, "image-writer", "No image writer for " + writer);
        }
    }

    /** Every page as a picture (at dpi) on a page of the same size; text and vectors become pixels. */
    public static PDDocument rasterize(PDDocument src, int dpi, Work work) throws IOException {
        PDDocument out = new PDDocument(Pdfs.memory(work));
        try {
            PDFRenderer r = Rendering.renderer(src);
            for (int i = 0; i < src.getNumberOfPages(); i++) {
                PDPage sp = src.getPage(i);
                PDRectangle box = sp.getCropBox();
                BufferedImage img = r.renderImageWithDPI(i, dpi, ImageType.RGB);
                PDPage page = new PDPage(new PDRectangle(box.getWidth(), box.getHeight()));
                page.setRotation(sp.getRotation());
                out.addPage(page);
                PDImageXObject x = JPEGFactory.createFromImage(out, img, 0.85f);
                try (PDPageContentStream cs = new PDPageContentStream(out, page)) {
                    // the rendered image is upright as displayed; draw it in the unrotated page space
                    int rot = ((sp.getRotation() % 360) + 360) % 360;
                    cs.transform(DocumentTools.viewToPage(page.getCropBox(), rot));
                    boolean sideways = rot == 90 || rot == 270;
                    cs.drawImage(x, 0, 0, sideways ? box.getHeight() : box.getWidth(), sideways ? box.getWidth() : box.getHeight());
                }
            }
            return out;
        } catch (IOException | RuntimeException e) {
            Pdfs.closeQuietly(out);
            throw e;
        }
    }

    static final Set<String> COMIC_IMAGES = Set.of("jpg", "jpeg", "png", "gif", "bmp");

    /** A comic book (CBZ, a ZIP of page images) as one page per image, in natural name order. */
    public static Result cbzToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Kinds.accepted(in, Kinds.COMIC_ZIP, "a comic book");
        return comicToPdf(in, Archives.unzip(in, work), form.bool("optimizeForEbook", false), work);
    }

    /** A comic book in a RAR archive (CBR). */
    public static Result cbrToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Kinds.accepted(in, Kinds.COMIC_RAR, "a comic book");
        return comicToPdf(in, Archives.unar(in, work), form.bool("optimizeForEbook", false), work);
    }

    private static Result comicToPdf(Form.Upload in, Path dir, boolean forEbook, Work work) throws IOException {
        List<Form.Upload> pages = new ArrayList<>();
        for (Path f : Archives.regularFiles(dir)) {
            String name = dir.relativize(f).toString();
            if (name.startsWith("__MACOSX") || f.getFileName().toString().startsWith(".")) continue;
            if (COMIC_IMAGES.contains(Names.extension(name))) pages.add(new Form.Upload("page", name, null, f, Files.size(f)));
        }
        if (pages.isEmpty()) throw ApiError.invalidFile(in.name, "the archive holds no page images (JPEG, PNG, GIF, BMP)", List.of());
        Path pdf;
        try (PDDocument doc = imageDocument(pages, "fitDocumentToPage", "color", false, work, null)) {
            pdf = Pdfs.save(doc, work);
        }
        if (forEbook) pdf = ghostscriptEbook(pdf, work);
        return Result.pdf(pdf, Names.base(in.name) + ".pdf");
    }

    /** Images brought down to e-reader resolution (150 dpi, JPEG) by Ghostscript. */
    static Path ghostscriptEbook(Path pdf, Work work) throws IOException {
        Programs.require("gs");
        Path out = work.newFile(".pdf");
        int rc = Proc.run(List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
                "-sOutputFile=" + out.toString().replace("%", "%%"), Kinds.pdfFromHeader(pdf, "the document", work).toString()),
                work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            throw new ApiError(500, "convert-failed", "Ghostscript could not optimise the document (exit " + rc + ")");
        }
        return out;
    }

    /** Every page as a JPEG picture at the asked resolution, in a CBZ (ZIP) archive. */
    public static Result pdfToCbz(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int dpi = form.integer("dpi", 150);
        if (dpi < 72 || dpi > 600) throw ApiError.badRequest("dpi must be 72 to 600");
        String base = Names.base(in.name);
        Path zip = work.newFile(".cbz");
        try (PDDocument doc = Pdfs.open(in, work, List.of()); ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
            PDFRenderer renderer = Rendering.renderer(doc);
            int n = doc.getNumberOfPages();
            int digits = Math.max(3, Integer.toString(n).length());
            for (int i = 0; i < n; i++) {
                Limits.checkpoint();
                PDRectangle b = doc.getPage(i).getCropBox();
                long px = (long) Math.ceil(b.getWidth() * dpi / 72f) * (long) Math.ceil(b.getHeight() * dpi / 72f);
                if (px > MAX_PIXELS) throw tooLarge("Page " + (i + 1) + " is too large at " + dpi + " dpi; choose a lower dpi");
                Path one = work.newFile(".jpg");
                try (Limits.Held held = Limits.reservePicture(px * BYTES_PER_PIXEL,
                        "Page " + (i + 1) + " is too large at " + dpi + " dpi; choose a lower dpi")) {
                    write(renderer.renderImageWithDPI(i, dpi, ImageType.RGB), "jpeg", one);
                }
                z.putNextEntry(new ZipEntry(String.format("%s_%0" + digits + "d.jpg", base, i + 1)));
                Files.copy(one, z);
                z.closeEntry();
                Files.delete(one);
            }
        }
        return Result.file(zip, base + ".cbz", "application/vnd.comicbook+zip");
    }

    /**
     * SVG drawings by librsvg: each in a folder of its own, so a drawing reaches no file but itself
     * (librsvg loads nothing from the network and only files beside the drawing). Several drawings
     * become one PDF, or a ZIP of one PDF each when they are not to be combined.
     */
    public static Result svgToPdf(Form form, Work work) throws IOException {
        List<Form.Upload> inputs = form.files("fileInput");
        if (inputs.isEmpty()) throw ApiError.missingField("fileInput");
        boolean combine = form.bool("combineIntoSinglePdf", false);
        List<Path> svgs = new ArrayList<>();
        for (Form.Upload u : inputs) Kinds.accepted(u, Kinds.DRAWINGS, "an SVG drawing");
        for (Form.Upload u : inputs) {
            Path own = work.newDir("svg").resolve("drawing.svg");
            Files.copy(u.path, own);
            svgs.add(own);
        }
        if (combine || inputs.size() == 1) {
            Path out = rsvg(svgs, inputs, work);
            return Result.pdf(out, Names.base(inputs.get(0).name) + ".pdf");
        }
        Path zip = work.newFile(".zip");
        try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
            Set<String> used = new java.util.HashSet<>();
            for (int i = 0; i < svgs.size(); i++) {
                Path out = rsvg(List.of(svgs.get(i)), List.of(inputs.get(i)), work);
                String name = Names.base(inputs.get(i).name) + ".pdf";
                for (int k = 2; !used.add(name); k++) name = Names.base(inputs.get(i).name) + "_" + k + ".pdf";
                z.putNextEntry(new ZipEntry(name));
                Files.copy(out, z);
                z.closeEntry();
            }
        }
        return Result.file(zip, "converted_files.zip", "application/zip");
    }

    private static Path rsvg(List<Path> svgs, List<Form.Upload> inputs, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        List<String> cmd = new ArrayList<>(List.of("rsvg-convert", "--format=pdf", "--output=" + out));
        for (Path p : svgs) cmd.add(p.toString());
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, log, work, "librsvg (rsvg-convert)");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            String names = inputs.stream().map(u -> u.name).reduce((a, b) -> a + ", " + b).orElse("");
            throw ApiError.invalidFile(names, "not an SVG drawing that can be read: " + Proc.tail(log).trim(), List.of());
        }
        return out;
    }


    /**
     * Any file to PDF: pictures, drawings, web pages, Markdown, mail, e-books and comic books go to their
     * own converters; office documents and everything else to LibreOffice, which opens most formats.
     */
    public static Result fileToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String ext = in.extension();
        if (ext.isEmpty()) {
            // a file without an extension is named by what its content is
            String named = Kinds.NAME_OF_KIND.get(Kinds.of(in.path));
            if (named == null) {
                throw new ApiError(415, "unsupported-file-type", in.name + " is of no kind this server converts to PDF");
            }
            form.rename(in, in.name + "." + named);
            in = form.singleFile();
            ext = named;
        }
        if (ext.equals("pdf")) {
            Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
            return Result.pdf(in.path, in.name);
        }
        if (Kinds.PICTURES.containsKey(ext)) {
            Kinds.accepted(in, Kinds.PICTURES, "a picture");
            return imagesToPdf(form, work);
        }
        switch (ext) {
            case "svg": return svgToPdf(form, work);
            case "html": case "htm": case "xhtml": case "zip": return WebConvert.htmlToPdf(form, work);
            case "md": case "markdown": return WebConvert.markdownToPdf(form, work);
            case "eml": case "msg": return WebConvert.emlToPdf(form, work);
            case "cbz": return cbzToPdf(form, work);
            case "cbr": return cbrToPdf(form, work);
            default: break;
        }
        if (Kinds.EBOOKS.containsKey(ext)) return EbookConvert.ebookToPdf(form, work);
        Kinds.accepted(in, Kinds.OFFICE, "an office document or text");
        return OfficeConvert.officeToPdf(in, work);
    }
}

package rivor.pdf.tools.content;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.pdfbox.pdmodel.PDDocument;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;

/**
 * Compression: levels 1-3 are lossless (qpdf rewrites streams and packs objects); levels 4-9
 * re-encode and downsample images, from 200 dpi down to 50 dpi, with the images spread over the
 * cores (grey output, and documents the image pass cannot read, go through ghostscript). A target size raises the level until the result fits. A result
 * that is not smaller than the input is not used. Line art turns the pictures into black-and-white drawings
 * before the level's own pass.
 */
public final class CompressTool {
    static final int[] DPI_BY_LEVEL = {0, 0, 0, 0, 200, 150, 120, 100, 72, 50};
    static final float[] JPEG_QUALITY_BY_LEVEL = {0, 0, 0, 0, 0.85f, 0.75f, 0.7f, 0.6f, 0.5f, 0.4f};
    static final Pattern SIZE = Pattern.compile("(?i)\\s*(\\d+(?:\\.\\d+)?)\\s*(KB|MB|GB|B)?\\s*");

    private CompressTool() {}

    public static Result compress(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int level = form.integer("optimizeLevel", 5);
        if (level < 1 || level > 9) throw ApiError.badRequest("optimizeLevel must be 1 to 9");
        boolean gray = form.bool("grayscale", false);
        boolean linearize = form.bool("linearize", false);
        Long target = targetBytes(form.text("expectedOutputSize", ""));
        // The image pass opens the input itself; the other ways open it once here, so broken,
        // encrypted and passworded inputs get their usual answers either way.
        if (level <= 3 || gray) Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        if (form.bool("lineArt", false)) {
            // The pictures become line art first; the chosen level then works on the rest as usual.
            Path art = LineArt.run(in, form.integer("lineArtThreshold", 50), form.integer("lineArtEdgeLevel", 3),
                    DPI_BY_LEVEL[Math.max(4, level)], work);
            in = new Form.Upload(in.field, in.name, in.contentType, art, Files.size(art));
        }

        Path best = in.path;
        long bestSize = in.size;
        for (int l = level; l <= 9; l++) {
            Path out = once(in, l, gray, work);
            long size = Files.size(out);
            if (size < bestSize || (gray && best == in.path)) {
                best = out;
                bestSize = size;
            }
            if (target == null || bestSize <= target) break;
        }
        if (linearize) {
            Path lin = work.newFile(".pdf");
            qpdf(List.of("--linearize", best.toString(), lin.toString()), work);
            best = lin;
        }
        return Result.pdf(best, Pdfs.pdfName(in));
    }

    static Long targetBytes(String text) {
        if (text == null || text.isBlank()) return null;
        Matcher m = SIZE.matcher(text);
        if (!m.matches()) throw ApiError.badRequest("expectedOutputSize must be a size such as 2.5MB or 500KB");
        double v = Double.parseDouble(m.group(1));
        String unit = m.group(2) == null ? "MB" : m.group(2).toUpperCase(Locale.ROOT);
        double mul = unit.equals("GB") ? 1 << 30 : unit.equals("MB") ? 1 << 20 : unit.equals("KB") ? 1 << 10 : 1;
        long bytes = (long) (v * mul);
        if (bytes <= 0) throw ApiError.badRequest("expectedOutputSize must be above 0");
        return bytes;
    }

    private static Path once(Form.Upload in, int level, boolean gray, Work work) throws IOException {
        Path input = in.path;
        Path out = work.newFile(".pdf");
        if (level <= 3 && !gray) return lossless(input, level, work);
        int dpi = DPI_BY_LEVEL[Math.max(4, level)];
        if (!gray) {
            Path images = null;
            try {
                images = ImageRecompressor.run(in, dpi, JPEG_QUALITY_BY_LEVEL[Math.max(4, level)], work);
            } catch (IOException | RuntimeException e) {
                if (e instanceof ApiError) throw e;
                Log.warn("Image recompression failed, using ghostscript: " + e);
            }
            // The image pass leaves every other stream as it was: the lossless pass packs the rest.
            if (images != null) return lossless(images, 3, work);
        }
        List<String> cmd = new ArrayList<>(List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                "-dCompatibilityLevel=1.5", "-dPDFSETTINGS=" + (level >= 8 ? "/screen" : "/ebook"),
                "-dDetectDuplicateImages=true", "-dCompressFonts=true",
                "-dDownsampleColorImages=true", "-dDownsampleGrayImages=true", "-dDownsampleMonoImages=true",
                "-dColorImageResolution=" + dpi, "-dGrayImageResolution=" + dpi, "-dMonoImageResolution=" + dpi * 2,
                "-dColorImageDownsampleThreshold=1.0", "-dGrayImageDownsampleThreshold=1.0"));
        if (gray) {
            cmd.add("-sColorConversionStrategy=Gray");
            cmd.add("-dProcessColorModel=/DeviceGray");
        }
        cmd.add("-sOutputFile=" + out.toString().replace("%", "%%"));
        cmd.add(Kinds.pdfFromHeader(input, in.name, work).toString());
        int rc = Proc.run(cmd, work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0 || !readable(out, work)) {
            throw new ApiError(500, "compress-failed", "Ghostscript could not compress the document (exit " + rc + ")");
        }
        return out;
    }

    /** qpdf rewrites the streams and packs the objects; from level 2 on it also drops unused resources. */
    private static Path lossless(Path input, int level, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        List<String> args = new ArrayList<>(List.of("--object-streams=generate", "--compress-streams=y",
                "--recompress-flate", "--compression-level=9"));
        if (level >= 2) args.add("--remove-unreferenced-resources=yes");
        args.add(input.toString());
        args.add(out.toString());
        qpdf(args, work);
        return out;
    }

    private static boolean readable(Path p, Work work) {
        try (PDDocument d = PDDocument.load(p.toFile(), Pdfs.memory(work))) {
            return d.getNumberOfPages() > 0;
        } catch (IOException e) {
            return false;
        }
    }

    private static void qpdf(List<String> args, Work work) throws IOException {
        List<String> cmd = new ArrayList<>();
        cmd.add("qpdf");
        cmd.addAll(args);
        int rc = Proc.run(cmd, work, "qpdf");
        // 3: finished with warnings, the output is written
        if (rc != 0 && rc != 3) throw new ApiError(500, "compress-failed", "qpdf could not rewrite the document (exit " + rc + ")");
    }
}

package rivor.pdf.tools.convert;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/** E-books to PDF and PDF to e-books with Calibre's ebook-convert. */
public final class EbookConvert {
    private EbookConvert() {}

    /** Runs ebook-convert from one file to another; its home and caches stay in the request's folder. */
    static void ebookConvert(Path from, Path to, List<String> options, String name, Work work) throws IOException {
        Programs.require("ebook-convert");
        Path home = work.newDir("ebook-home");
        List<String> cmd = new ArrayList<>(List.of("ebook-convert", from.toString(), to.toString()));
        cmd.addAll(options);
        java.util.HashMap<String, String> env = new java.util.HashMap<>(Map.of(
                "HOME", home.toString(), "XDG_CACHE_HOME", home.toString(), "XDG_CONFIG_HOME", home.toString(),
                "CALIBRE_CONFIG_DIRECTORY", home.resolve("calibre").toString(), "QT_QPA_PLATFORM", "offscreen"));
        // The page renderer's sandbox cannot run as the superuser (a container); everywhere else it stays on.
        if ("root".equals(System.getProperty("user.name"))) env.put("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, env, log, work, "Calibre");
        if (rc != 0 || !Files.isRegularFile(to) || Files.size(to) == 0) {
            String tail = Proc.tail(log).trim();
            String last = tail.isEmpty() ? "exit " + rc : tail.substring(tail.lastIndexOf('\n') + 1);
            throw ApiError.invalidFile(name, "Calibre could not convert it: " + last, List.of());
        }
    }

    /** An e-book (EPUB, MOBI, AZW3, FB2 and the other formats Calibre reads) to PDF. */
    public static Result ebookToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        // Calibre picks its reader by the file's extension, and a "recipe" is a Python program it runs:
        // only the e-book kinds listed, and only when the content is of that kind, reach it.
        String ext = Kinds.accepted(in, Kinds.EBOOKS, "an e-book");
        Path dir = work.newDir("ebook");
        Path src = dir.resolve("book." + ext);
        Files.copy(in.path, src);
        Path out = dir.resolve("book.pdf");
        List<String> options = new ArrayList<>(List.of("--paper-size", "a4"));
        if (form.bool("embedAllFonts", false)) options.add("--embed-all-fonts");
        if (form.bool("includeTableOfContents", false)) options.add("--pdf-add-toc");
        if (form.bool("includePageNumbers", false)) options.add("--pdf-page-numbers");
        ebookConvert(src, out, options, in.name, work);
        Path pdf = form.bool("optimizeForEbook", false) ? ConvertTools.ghostscriptEbook(out, work) : out;
        return Result.pdf(pdf, Names.base(in.name) + ".pdf");
    }

    /** A PDF to an e-book: EPUB or AZW3, laid out for tablets and phones (with pictures) or e-ink readers (text). */
    public static Result pdfToEpub(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("outputFormat", "EPUB").toUpperCase(Locale.ROOT);
        if (!format.equals("EPUB") && !format.equals("AZW3")) throw ApiError.badRequest("outputFormat must be EPUB or AZW3");
        String device = form.text("targetDevice", "TABLET_PHONE_IMAGES").toUpperCase(Locale.ROOT);
        if (!device.equals("TABLET_PHONE_IMAGES") && !device.equals("KINDLE_EINK_TEXT")) {
            throw ApiError.badRequest("targetDevice must be TABLET_PHONE_IMAGES or KINDLE_EINK_TEXT");
        }
        boolean chapters = form.bool("detectChapters", true);
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        Path dir = work.newDir("ebook");
        Path src = dir.resolve("book.pdf");
        Files.copy(in.path, src);
        String ext = format.toLowerCase(Locale.ROOT);
        Path out = dir.resolve("book." + ext);
        List<String> options = new ArrayList<>();
        if (device.equals("KINDLE_EINK_TEXT")) options.addAll(List.of("--output-profile", "kindle", "--no-images"));
        else options.addAll(List.of("--output-profile", "tablet"));
        if (!chapters) options.addAll(List.of("--chapter-mark", "none", "--chapter", "/"));
        ebookConvert(src, out, options, in.name, work);
        return Result.file(out, Names.base(in.name) + "." + ext,
                ext.equals("epub") ? "application/epub+zip" : "application/vnd.amazon.ebook");
    }
}

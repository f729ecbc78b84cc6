package rivor.pdf.programs;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import rivor.pdf.http.ApiError;
import rivor.pdf.tools.content.OcrTool;

/**
 * The outside programs the conversions run, found on the PATH. A tool whose program is missing is
 * reported unavailable with the program's name; a request to it is refused, never answered with a
 * stand-in result.
 */
public final class Programs {
    /** Program → what it is, for the messages. */
    /** Between alternatives in a requirement ("magick|convert-im6.q16": either will do). */
    public static final String EITHER = "|";

    static final Map<String, String> KNOWN = Map.ofEntries(
            Map.entry("qpdf", "qpdf"),
            Map.entry("magick|convert-im6.q16", "ImageMagick"),
            Map.entry("soffice", "LibreOffice"),
            Map.entry("weasyprint", "WeasyPrint"),
            Map.entry("pandoc", "pandoc"),
            Map.entry("ebook-convert", "Calibre"),
            Map.entry("pdftotext", "poppler (pdftotext)"),
            Map.entry("pdftohtml", "poppler (pdftohtml)"),
            Map.entry("gs", "Ghostscript"),
            Map.entry("rsvg-convert", "librsvg (rsvg-convert)"),
            Map.entry("unar", "unar"),
            Map.entry("lsar", "unar (lsar)"),
            Map.entry("ocrmypdf", "OCRmyPDF"),
            Map.entry("tesseract", "Tesseract"),
            Map.entry("zbarimg", "zbar (zbarimg)"));

    private static final Map<String, Path> FOUND = new ConcurrentHashMap<>();

    private Programs() {}

    /** The program's path on the PATH, or null. */
    public static Path find(String program) {
        Path cached = FOUND.get(program);
        if (cached != null && Files.isExecutable(cached)) return cached;
        String path = System.getenv("PATH");
        if (path == null) return null;
        for (String dir : path.split(File.pathSeparator)) {
            if (dir.isEmpty()) continue;
            Path p = Path.of(dir, program);
            if (Files.isRegularFile(p) && Files.isExecutable(p)) {
                FOUND.put(program, p);
                return p;
            }
        }
        return null;
    }

    /** The first of the programs that is missing, or null when all are there. */
    public static String firstMissing(List<String> programs) {
        for (String p : programs) if (!installed(p)) return p;
        return null;
    }

    /** Whether the program, or one of the alternatives named with {@link #EITHER}, is on the PATH. */
    public static boolean installed(String requirement) {
        for (String p : requirement.split(java.util.regex.Pattern.quote(EITHER))) if (find(p) != null) return true;
        return false;
    }

    public static String describe(String program) {
        return KNOWN.getOrDefault(program, program);
    }

    /** Why the endpoint is unavailable while `program` is missing: its availability detail and refusal text. */
    public static String unavailable(String endpoint, String program) {
        if (endpoint.equals("ocr-pdf")) return OcrTool.NOT_INSTALLED + " (" + program + " missing)";
        return describe(program) + " is not installed (" + program.replace(EITHER, " or ") + ")";
    }

    /** Refuses the request when a program it needs is missing. */
    public static void require(String... programs) {
        String missing = firstMissing(List.of(programs));
        if (missing != null) {
            throw new ApiError(503, "dependency-missing",
                    describe(missing) + " is not installed on this machine (" + missing + "), so this conversion is unavailable");
        }
    }

    /**
     * The Python interpreter of an installed Python program (from its first line), so our own scripts
     * use the modules that program was installed with.
     */
    public static String interpreterOf(String program) {
        Path p = find(program);
        if (p == null) return null;
        try {
            byte[] head;
            try (var in = Files.newInputStream(p)) {
                head = in.readNBytes(256);
            }
            String first = new String(head, StandardCharsets.ISO_8859_1).split("\n", 2)[0];
            if (first.startsWith("#!")) {
                String[] parts = first.substring(2).trim().split("\\s+");
                if (parts.length > 0 && Files.isExecutable(Path.of(parts[0]))) {
                    // "#!/usr/bin/env python3" names the interpreter second
                    if (parts[0].endsWith("/env") && parts.length > 1) {
                        Path named = find(parts[1]);
                        return named == null ? null : named.toString();
                    }
                    return parts[0];
                }
            }
        } catch (IOException | RuntimeException e) {
            return null;
        }
        return null;
    }
}

package rivor.pdf.tools.convert;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.stream.Stream;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Office;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * Office documents through LibreOffice: the server's running office ({@link Office}) converts them one
 * after another, each request's input and output in its own folder. Without Python's LibreOffice
 * bindings each conversion starts its own headless LibreOffice with a private profile in the request's
 * folder instead.
 */
public final class OfficeConvert {
    /** What LibreOffice opens for "any file to PDF". */
    static final Set<String> OFFICE_INPUTS = Set.of(
            "doc", "docx", "dot", "dotx", "docm", "odt", "ott", "rtf", "txt", "text", "wpd", "lwp", "pages",
            "xls", "xlsx", "xlsm", "xlt", "xltx", "ods", "ots", "fods", "csv", "tsv", "slk", "dif", "dbf", "numbers",
            "ppt", "pptx", "pps", "ppsx", "pot", "potx", "odp", "otp", "fodp", "key",
            "odg", "otg", "fodg", "vsd", "vsdx", "wmf", "emf", "svm", "pct", "xml",
            "sda", "sdc", "sdd", "sdw", "stc", "std", "sti", "stw", "sxc", "sxd", "sxg", "sxi", "sxw", "uop", "vor");

    /** Output formats by target extension: the LibreOffice filter that writes them, and the answer's type. */
    static final Map<String, String[]> WRITERS = Map.of(
            "docx", new String[] {"docx:MS Word 2007 XML", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            "doc", new String[] {"doc:MS Word 97", "application/msword"},
            "odt", new String[] {"odt:writer8", "application/vnd.oasis.opendocument.text"},
            "rtf", new String[] {"rtf:Rich Text Format", "application/rtf"},
            "pptx", new String[] {"pptx:Impress MS PowerPoint 2007 XML",
                    "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
            "ppt", new String[] {"ppt:MS PowerPoint 97", "application/vnd.ms-powerpoint"},
            "odp", new String[] {"odp:impress8", "application/vnd.oasis.opendocument.presentation"},
            "pdf", new String[] {"pdf", "application/pdf"});

    private OfficeConvert() {}

    /**
     * Runs one LibreOffice conversion of the file; answers the written file. infilter: the import filter
     * ("writer_pdf_import" to read a PDF as a text document), or null to let LibreOffice choose.
     */
    static Path soffice(Path input, String convertTo, String infilter, String what, Work work) throws IOException {
        Programs.require("soffice");
        Path outDir = work.newDir("office-out");
        if (Office.available()) {
            int colon = convertTo.indexOf(':');
            Path out = outDir.resolve("out." + (colon < 0 ? convertTo : convertTo.substring(0, colon)));
            Office.convert(input, out, colon < 0 ? null : convertTo.substring(colon + 1), infilter, work, what);
            if (!Files.isRegularFile(out) || Files.size(out) == 0) {
                throw new ApiError(422, "convert-failed", "LibreOffice could not convert " + what + " (it wrote nothing)");
            }
            return out;
        }
        Path profile = work.newDir("office-profile");
        Files.createDirectories(profile.resolve("user"));
        Files.writeString(profile.resolve("user").resolve("registrymodifications.xcu"), Office.LOCKED_DOWN);
        Path home = work.newDir("office-home");
        List<String> cmd = new java.util.ArrayList<>(List.of("soffice", "-env:UserInstallation=" + profile.toUri(),
                "--headless", "--invisible", "--nologo", "--nodefault", "--nolockcheck", "--norestore", "--nofirststartwizard"));
        if (infilter != null) cmd.add("--infilter=" + infilter);
        cmd.addAll(List.of("--convert-to", convertTo, "--outdir", outDir.toString(), input.toString()));
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, Map.of("HOME", home.toString()), log, work, "LibreOffice");
        Path out = null;
        try (Stream<Path> s = Files.list(outDir)) {
            out = s.filter(Files::isRegularFile).findFirst().orElse(null);
        }
        if (rc != 0 || out == null || Files.size(out) == 0) {
            throw new ApiError(422, "convert-failed", "LibreOffice could not convert " + what
                    + (out == null ? " (it wrote nothing: the file may be damaged or of another format)" : " (exit " + rc + ")"));
        }
        return out;
    }

    /** The upload under a name with its own extension, which LibreOffice uses to pick its import filter. */
    static Path named(Form.Upload u, Work work) throws IOException {
        String ext = u.extension();
        Path dir = work.newDir("office-in");
        Path p = dir.resolve("input" + (ext.isEmpty() ? "" : "." + ext));
        Files.copy(u.path, p);
        return p;
    }

    /** An office document (or text) to PDF. */
    static Result officeToPdf(Form.Upload in, Work work) throws IOException {
        Path out = soffice(named(in, work), "pdf", null, in.name, work);
        return Result.pdf(out, Names.base(in.name) + ".pdf");
    }

    /**
     * A PDF to a word-processing document: docx (default), doc, odt or rtf. The text goes through
     * poppler's HTML (with the pictures inside it) into LibreOffice's word processor, so it flows as
     * paragraphs that can be edited, instead of the fixed text boxes of LibreOffice's own PDF import.
     */
    public static Result pdfToWord(Form form, Work work) throws IOException {
        return fromPdf(form, work, "docx", Set.of("docx", "doc", "odt", "rtf"), null);
    }

    /** The word-processing document of a PDF in one of WRITERS' formats. */
    static Path wordFromPdf(Form.Upload in, String format, Work work) throws IOException {
        Path html = PdfExport.selfContainedHtml(in, work);
        return soffice(html, WRITERS.get(format)[0], "HTML (StarWriter)", in.name, work);
    }

    /** A PDF to a presentation: pptx (default), ppt or odp; each page becomes a slide. */
    public static Result pdfToPresentation(Form form, Work work) throws IOException {
        return fromPdf(form, work, "pptx", Set.of("pptx", "ppt", "odp"), "impress_pdf_import");
    }

    private static Result fromPdf(Form form, Work work, String dflt, Set<String> allowed, String infilter) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("outputFormat", dflt).toLowerCase(java.util.Locale.ROOT);
        if (!allowed.contains(format)) throw ApiError.badRequest("outputFormat must be one of " + String.join(", ", new java.util.TreeSet<>(allowed)));
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of())); // not a PDF, damaged or locked: the usual answers
        String[] writer = WRITERS.get(format);
        Path out = infilter == null ? wordFromPdf(in, format, work) : soffice(named(in, work), writer[0], infilter, in.name, work);
        return Result.file(out, Names.base(in.name) + "." + format, writer[1]);
    }
}

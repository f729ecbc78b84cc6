package rivor.pdf.tools.convert;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.stream.Stream;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * PDF/A (archiving) and PDF/X (printing) by Ghostscript: every page rewritten with its fonts embedded,
 * colours brought into one profile that the file carries as its output intent, and the conformance
 * recorded in the file's metadata.
 */
public final class ArchivalConvert {
    private ArchivalConvert() {}

    /** outputFormat: pdfa-1 (PDF/A-1b), pdfa-2b, pdfa-3b, the accessible pdfa-1a, pdfa-2a, pdfa-3a, or pdfx / pdfx-3 (PDF/X-3). strict: refuse instead of dropping what the level forbids. */
    public static Result pdfToPdfa(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("outputFormat", "pdfa-2b").toLowerCase(Locale.ROOT);
        boolean strict = form.bool("strict", false);
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        return Result.pdf(archive(in, format, strict, work), Names.base(in.name) + ".pdf");
    }

    /** The document rewritten by Ghostscript in the archiving or printing format; answers the new file. */
    public static Path archive(Form.Upload in, String format, boolean strict, Work work) throws IOException {
        Programs.require("gs");
        List<String> args = new ArrayList<>();
        Path def = work.newFile(".ps");
        String icc;
        switch (format) {
            case "pdfa": case "pdfa-1": case "pdfa-1b": case "pdfa-2": case "pdfa-2b": case "pdfa-3": case "pdfa-3b":
            case "pdfa-1a": case "pdfa-2a": case "pdfa-3a": {
                int part = format.startsWith("pdfa-1") ? 1 : format.startsWith("pdfa-3") ? 3 : 2;
                icc = profile("default_rgb.icc");
                Files.writeString(def, pdfaDefinition(icc), StandardCharsets.ISO_8859_1);
                args.addAll(List.of("-dPDFA=" + part, "-dPDFACompatibilityPolicy=" + (strict ? 2 : 1),
                        "-sColorConversionStrategy=RGB", "-dCompatibilityLevel=" + (part == 1 ? "1.4" : "1.7")));
                break;
            }
            case "pdfx": case "pdfx-3": {
                icc = profile("default_cmyk.icc");
                Files.writeString(def, pdfxDefinition(icc, Names.base(in.name)), StandardCharsets.ISO_8859_1);
                args.addAll(List.of("-dPDFX", "-sColorConversionStrategy=CMYK", "-dCompatibilityLevel=1.3"));
                break;
            }
            default:
                throw ApiError.badRequest("Unknown outputFormat '" + format + "'");
        }
        Path out = work.newFile(".pdf");
        List<String> cmd = new ArrayList<>(List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "--permit-file-read=" + icc,
                "-sDEVICE=pdfwrite", "-dEmbedAllFonts=true", "-dSubsetFonts=true"));
        cmd.addAll(args);
        cmd.add("-sOutputFile=" + out.toString().replace("%", "%%"));
        cmd.add(def.toString());
        cmd.add(Kinds.pdfFromHeader(in.path, in.name, work).toString());
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, log, work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            String why = Proc.tail(log).trim();
            throw new ApiError(strict ? 422 : 500, "convert-failed", "Ghostscript could not make " + format.toUpperCase(Locale.ROOT)
                    + " of " + in.name + (why.isEmpty() ? "" : ": " + why));
        }
        // the accessible levels: the archived copy tagged, its conformance raised from B to A
        if (format.matches("pdfa-[123]a")) AccessibleConvert.raiseToAccessible(out, in, work);
        return out;
    }

    /** A colour profile that Ghostscript ships. */
    static String profile(String name) throws IOException {
        Path root = Path.of("/usr/share/ghostscript");
        if (Files.isDirectory(root)) {
            // one folder per installed version; its profile folder may be a link to the system's colour folder
            try (Stream<Path> s = Files.list(root)) {
                Path p = s.map(v -> v.resolve("iccprofiles").resolve(name)).filter(Files::isRegularFile).findFirst().orElse(null);
                if (p != null) return p.toRealPath().toString();
            }
        }
        throw new ApiError(503, "dependency-missing", "Ghostscript's colour profiles (" + name + ") are not installed");
    }

    private static String psString(String s) {
        return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")";
    }

    /** A text as a PostScript hex string in UTF-16 with its byte-order mark, as PDF text strings may be. */
    private static String psText(String s) {
        StringBuilder sb = new StringBuilder("<FEFF");
        for (byte b : s.getBytes(StandardCharsets.UTF_16BE)) sb.append(String.format("%02X", b));
        return sb.append('>').toString();
    }

    static String pdfaDefinition(String icc) {
        return "%!\n/ICCProfile " + psString(icc) + " def\n"
                + "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                + "[{icc_PDFA} <</N 3>> /PUT pdfmark\n"
                + "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                + "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                + "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
                + "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                + "[{Catalog} <</OutputIntents [ {OutputIntent_PDFA} ]>> /PUT pdfmark\n";
    }

    static String pdfxDefinition(String icc, String title) {
        return "%!\n/ICCProfile " + psString(icc) + " def\n"
                + "[/_objdef {icc_PDFX} /type /stream /OBJ pdfmark\n"
                + "[{icc_PDFX} <</N 4>> /PUT pdfmark\n"
                + "[{icc_PDFX} ICCProfile (r) file /PUT pdfmark\n"
                + "[/_objdef {OutputIntent_PDFX} /type /dict /OBJ pdfmark\n"
                + "[{OutputIntent_PDFX} << /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile {icc_PDFX} "
                + "/OutputConditionIdentifier (Custom) /Info (CMYK) /RegistryName (http://www.color.org) >> /PUT pdfmark\n"
                + "[{Catalog} <</OutputIntents [ {OutputIntent_PDFX} ]>> /PUT pdfmark\n"
                + "[/GTS_PDFXVersion (PDF/X-3:2002) /Title " + psText(title) + " /Trapped /False /DOCINFO pdfmark\n";
    }
}

package rivor.pdf.tools.content;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.Main;
import rivor.pdf.Private;
import rivor.pdf.Settings;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * Text recognition: OCRmyPDF (with Tesseract underneath) adds a text layer to scanned pages. The
 * languages offered are those of the interface's language table that Tesseract has installed.
 */
public final class OcrTool {
    public static final String NOT_INSTALLED = "OCR tools (OCRmyPDF or Tesseract) are not installed on the server.";

    /** The OCR codes the interface knows by name. */
    static final Set<String> KNOWN_CODES = Set.of(("eng spa fra deu por ita chi_sim chi_tra bod jpn kor rus ara nld pol ces"
            + " slk hun ron bul hrv srp srp_latn slv est lav lit fin swe nor dan isl ell tur heb hin tha vie ind msa fil tgl"
            + " ukr bel kaz uzb kat hye aze fas urd ben tam tel kan mal guj mar pan nep sin mya khm lao mon cym gle gla eus"
            + " cat glg mkd sqi mlt afr swa amh asm aze_cyrl bos bre bam bak cor cos ewe fao fij hat jav kir que snd yid yor"
            + " ceb chi_sim_vert chi_tra_vert chr dan_frak deu_frak div dzo enm epo equ frk frm fry grc iku ita_old jpn_vert"
            + " kat_old kmr kor_vert lat ltz mri oci ori osd pus san slk_frak spa_old sun syr tat tgk tir ton uig uzb_cyrl")
            .split(" "));

    /** How long listing Tesseract's languages may take. */
    static final long LIST_SECONDS = 10;

    private OcrTool() {}

    /** The answer of GET ui-data/ocr-pdf: the installed languages the interface can name. */
    public static Json.Obj uiData(Settings settings) {
        List<String> languages;
        try {
            languages = installedLanguages(settings);
        } catch (ApiError e) {
            languages = List.of(); // no answer in time: the interface offers none this once
        }
        return Json.object().put("languages", languages);
    }

    /** A listing that answered, kept a minute: languages are installed seldom, and asking Tesseract takes a while. */
    private record Listing(List<String> codes, long at) {}

    private static volatile Listing lastListing;
    private static final long LISTING_KEPT_NANOS = java.util.concurrent.TimeUnit.SECONDS.toNanos(60);

    /**
     * Tesseract's installed languages that are in the table; the orientation module is no language to read.
     * A request whose time runs out while Tesseract is asked gets that time-out, not an empty list.
     */
    static List<String> installedLanguages(Settings settings) {
        Listing kept = lastListing;
        if (kept != null && System.nanoTime() - kept.at() < LISTING_KEPT_NANOS) return kept.codes();
        return listLanguages(settings);
    }

    /**
     * The languages an OCR request checks its own against: the last listing, asked again in the background
     * once it is older than a minute (an OCR run need not wait for Tesseract's list); Tesseract is asked
     * now when there is none yet or one of the wanted languages is not in it.
     */
    static List<String> languagesFor(List<String> wanted, Settings settings) {
        Listing kept = lastListing;
        if (kept == null || !kept.codes().containsAll(wanted)) return listLanguages(settings);
        if (System.nanoTime() - kept.at() >= LISTING_KEPT_NANOS && RELISTING.compareAndSet(false, true)) {
            Thread t = new Thread(() -> {
                try {
                    listLanguages(settings);
                } catch (RuntimeException e) {
                    // the next request asks again
                } finally {
                    RELISTING.set(false);
                }
            }, "ocr-languages");
            t.setDaemon(true);
            t.start();
        }
        return kept.codes();
    }

    private static final java.util.concurrent.atomic.AtomicBoolean RELISTING = new java.util.concurrent.atomic.AtomicBoolean();

    private static List<String> listLanguages(Settings settings) {
        List<String> out = new ArrayList<>();
        for (String code : tesseractLanguages(settings)) {
            if (KNOWN_CODES.contains(code) && !code.equals("osd")) out.add(code);
        }
        out.sort(null);
        if (!out.isEmpty()) lastListing = new Listing(List.copyOf(out), System.nanoTime());
        return out;
    }

    /** Tesseract's own list, asked through the program runner (10 s at most) in a folder of its own. */
    private static List<String> tesseractLanguages(Settings settings) {
        List<String> out = new ArrayList<>();
        if (Programs.find("tesseract") == null) return out;
        Path dir = null;
        try {
            dir = Private.createDirectory(Private.createDirectories(settings.tempRoot()).resolve("langs-" + java.util.UUID.randomUUID()));
            Path log = dir.resolve("languages.txt");
            if (Proc.run(List.of("tesseract", "--list-langs"), java.util.Map.of(), log, dir, LIST_SECONDS, null, "Tesseract") != 0) {
                return out;
            }
            String text;
            try (InputStream in = Files.newInputStream(log)) {
                text = new String(in.readNBytes(256 * 1024), StandardCharsets.UTF_8);
            }
            for (String line : text.split("\\R")) {
                String l = line.trim();
                if (l.matches("[a-z][a-z_]*[a-z]")) out.add(l);
            }
        } catch (IOException e) {
            // no answer at all: no languages
        } finally {
            if (dir != null) Main.removeTree(dir);
        }
        return out;
    }

    public static Result ocr(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<String> languages = languages(form);
        if (languages.isEmpty()) throw ApiError.missingField("languages");
        List<String> installed = languagesFor(languages, work.settings);
        for (String l : languages) {
            if (!installed.contains(l)) {
                throw ApiError.badRequest("The OCR language '" + l + "' is not installed on this server (installed: "
                        + String.join(", ", installed) + ")");
            }
        }
        String type = form.text("ocrType", "skip-text");
        String renderer = form.text("ocrRenderType", "hocr");
        if (!renderer.equals("hocr") && !renderer.equals("sandwich")) {
            throw ApiError.badRequest("ocrRenderType must be hocr or sandwich");
        }
        boolean sidecar = form.bool("sidecar", false);
        boolean deskew = form.bool("deskew", false);
        boolean clean = form.bool("clean", false);
        boolean cleanFinal = form.bool("cleanFinal", false);
        boolean removeImages = form.bool("removeImagesAfter", false);

        Path out = work.newFile(".pdf");
        Path text = work.newFile(".txt");
        List<String> cmd = new ArrayList<>(List.of("ocrmypdf", "--language", String.join("+", languages),
                "--output-type", "pdf", "--pdf-renderer", renderer, "--optimize", "0", "--jobs",
                String.valueOf(Math.max(1, Math.min(4, Runtime.getRuntime().availableProcessors() / 2)))));
        switch (type) {
            case "skip-text": cmd.add("--skip-text"); break;
            case "force-ocr": cmd.add("--force-ocr"); break;
            case "Normal": break;
            default: throw ApiError.badRequest("ocrType must be skip-text, force-ocr or Normal");
        }
        if (sidecar) cmd.addAll(List.of("--sidecar", text.toString()));
        if (deskew) cmd.add("--deskew");
        if (clean) cmd.add("--clean");
        if (cleanFinal) cmd.add("--clean-final");
        cmd.add("--");
        cmd.add(in.path.toString());
        cmd.add(out.toString());
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, log, work, "OCRmyPDF");
        // Encrypted, passworded and broken inputs get their usual answers; the document is read for them only
        // when OCRmyPDF (which reads it anyway) did not get through.
        if (rc != 0) Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        switch (rc) {
            case 0: break;
            case 3: throw new ApiError(503, "dependency-missing", NOT_INSTALLED + " A program OCR needs is missing: "
                    + lastLine(log));
            case 6: throw new ApiError(400, "already-has-text", "The document already has text on its pages; "
                    + "choose Auto to skip those pages or Force to recognise them again");
            case 8: throw Pdfs.encrypted(in, List.of());
            case 2: throw ApiError.invalidFile(in.name, "OCR could not read it: " + lastLine(log), List.of());
            default: throw new ApiError(500, "ocr-failed", "OCR failed (exit " + rc + "): " + lastLine(log));
        }
        if (!Files.isRegularFile(out) || Files.size(out) == 0) {
            throw new ApiError(500, "ocr-failed", "OCR produced no document");
        }
        if (removeImages) out = withoutImages(out, work);
        String name = Pdfs.pdfName(in);
        if (!sidecar) return Result.pdf(out, name);
        Path zip = work.newFile(".zip");
        try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
            z.putNextEntry(new ZipEntry(name));
            Files.copy(out, z);
            z.closeEntry();
            z.putNextEntry(new ZipEntry(Names.base(in.name) + ".txt"));
            if (Files.isRegularFile(text)) Files.copy(text, z);
            z.closeEntry();
        }
        return Result.file(zip, Names.base(in.name) + ".zip", "application/zip");
    }

    /** The "languages" fields: repeated, or several in one field joined by "+" or ",". */
    static List<String> languages(Form form) {
        Set<String> out = new LinkedHashSet<>();
        for (String v : form.texts().getOrDefault("languages", List.of())) {
            for (String part : v.split("[+,\\s]+")) {
                String code = part.trim();
                if (code.isEmpty()) continue;
                if (!code.matches("[a-z][a-z_]{1,15}")) throw ApiError.badRequest("'" + code + "' is no OCR language code");
                out.add(code);
            }
        }
        return new ArrayList<>(out);
    }

    /** The recognised document with its pictures dropped: only the text (and drawings) stay. */
    private static Path withoutImages(Path in, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        List<String> cmd = List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dFILTERIMAGE",
                "-sOutputFile=" + out.toString().replace("%", "%%"), in.toString());
        int rc = Proc.run(cmd, work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            throw new ApiError(500, "ocr-failed", "The pictures could not be removed after OCR (exit " + rc + ")");
        }
        return out;
    }

    private static String lastLine(Path log) {
        String[] lines = Proc.tail(log).strip().split("\\R");
        return lines.length == 0 ? "" : lines[lines.length - 1];
    }
}

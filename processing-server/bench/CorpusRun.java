import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.net.ConnectException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.net.http.HttpTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Function;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import javax.imageio.ImageIO;

/**
 * Every PDF-input tool of the processing server over a folder of real-world PDFs. Each input is first
 * judged by `qpdf --check` (clean, warnings only, errors, or locked by a password); each answer is
 * then judged against it, and every PDF the server writes (alone or inside a ZIP) gets `qpdf --check`.
 * Printed per tool: valid inputs refused, invalid outputs from valid inputs (qpdf errors, and poppler
 * "Syntax Error" where poppler read the input without one), 5xx answers (500 apart),
 * hangs and server deaths; damaged inputs answered 200 with an output that fails the check are
 * counted too. Every case that is not right is listed in faults.tsv in the output folder.
 *
 * Usage (through bench/corpus.sh): CorpusRun <jar> <corpus folder> <output folder> [options]
 *   --tools a,b     only tools whose path contains one of these words
 *   --limit N       the first N files (by name) only
 *   --every N       every N-th file only (a fixed sample)
 *   --heavy-every N the slow converters (LibreOffice, Calibre, OCR) on every N-th file only (default 8)
 *   --clients N     requests side by side (default 3)
 *   --core          only the tools that stand for the server's distinct ways of working on a PDF (qpdf
 *                   rewriting, PDFBox editing, page import, rendering, encryption, repair): a full pass of
 *                   every tool over 832 files takes hours on a shared machine
 */
public class CorpusRun {
    static final Duration HANG = Duration.ofSeconds(120);

    /** One tool call. */
    record Tool(String path, boolean heavy, Function<Input, Multi> form, String outputPassword) {}

    /** One corpus file, what qpdf says of it, and whether poppler reads it without a syntax error. */
    record Input(String name, byte[] bytes, Verdict verdict, boolean popplerClean) {}

    /**
     * NOPAGES: qpdf finds no errors, yet neither it nor poppler finds a page (qpdf cannot copy a single page
     * out of it, and poppler finds none or only pages without an area, which it cannot draw): no tool has a
     * page to work on, and refusing it as damaged is right.
     */
    enum Verdict { CLEAN, WARNINGS, DAMAGED, LOCKED, NOPAGES }

    static byte[] plainPdf;
    static byte[] png;

    /** The tools of a --core run. */
    static final java.util.Set<String> CORE = java.util.Set.of("misc/compress-pdf", "general/merge-pdfs",
            "general/rotate-pdf", "security/add-watermark", "convert/pdf/img", "misc/repair", "security/sanitize-pdf",
            "general/multi-page-layout", "security/add-password", "general/split-pages");

    static List<Tool> tools() {
        List<Tool> t = new ArrayList<>();
        add(t, "misc/compress-pdf", d -> one(d).field("optimizeLevel", "2"));
        add(t, "misc/compress-pdf#5", d -> one(d).field("optimizeLevel", "5"));
        add(t, "general/merge-pdfs", d -> one(d).file("fileInput", "plain.pdf", plainPdf).field("sortType", "orderProvided"));
        add(t, "general/rotate-pdf", d -> one(d).field("angle", "90"));
        add(t, "general/remove-pages", d -> one(d).field("pageNumbers", "2-"));
        add(t, "general/rearrange-pages", d -> one(d).field("customMode", "REVERSE_ORDER"));
        add(t, "general/split-pages", d -> one(d).field("pageNumbers", "1"));
        add(t, "general/split-pages#all", d -> one(d).field("pageNumbers", "all"));
        add(t, "misc/update-metadata", d -> one(d).field("title", "Corpus").field("author", "Run"));
        add(t, "security/add-password", d -> one(d).field("password", "p").field("keyLength", "256"), "p");
        add(t, "security/remove-password", d -> one(d).field("password", ""));
        add(t, "security/add-watermark", d -> one(d).field("watermarkType", "text").field("watermarkText", "W"));
        add(t, "misc/add-page-numbers", d -> one(d));
        add(t, "convert/pdf/img", d -> one(d).field("imageFormat", "png").field("dpi", "20"));
        add(t, "security/get-info-on-pdf", d -> one(d));
        add(t, "misc/add-image", d -> one(d).file("imageFile", "a.png", png).field("x", "10").field("y", "10"));
        add(t, "misc/add-stamp", d -> one(d).field("stampText", "@page_number/@total_pages").field("pageNumbers", "1-"));
        add(t, "security/sanitize-pdf", d -> one(d).field("removeJavaScript", "true").field("removeLinks", "true"));
        add(t, "misc/flatten", d -> one(d).field("flattenOnlyForms", "true"));
        add(t, "misc/flatten#full", d -> one(d).field("flattenOnlyForms", "false"));
        add(t, "misc/unlock-pdf-forms", d -> one(d));
        add(t, "form/fields-with-coordinates", d -> file(d));
        add(t, "form/extract-csv", d -> file(d));
        add(t, "form/extract-xlsx", d -> file(d));
        add(t, "security/validate-signature", d -> one(d));
        add(t, "general/edit-table-of-contents", d -> one(d).field("replaceExisting", "false").field("bookmarkData",
                "[{\"title\":\"Start\",\"pageNumber\":1,\"children\":[]}]"));
        add(t, "general/extract-bookmarks", d -> one(d));
        add(t, "general/crop", d -> one(d).field("x", "10").field("y", "10").field("width", "200").field("height", "200"));
        add(t, "misc/auto-rotate-pdf", d -> one(d).field("detectionMode", "text"));
        add(t, "general/split-pdf-by-sections", d -> one(d).field("horizontalDivisions", "1").field("verticalDivisions", "1"));
        add(t, "general/split-by-size-or-count", d -> one(d).field("splitType", "1").field("splitValue", "1"));
        add(t, "general/split-pdf-by-chapters", d -> one(d).field("bookmarkLevel", "1"));
        add(t, "misc/auto-split-pdf", d -> one(d));
        add(t, "general/split-for-poster-print", d -> one(d).field("pageSize", "A4").field("xFactor", "2").field("yFactor", "1"));
        add(t, "general/scale-pages", d -> one(d).field("scaleFactor", "0.5").field("pageSize", "A5"));
        add(t, "general/multi-page-layout", d -> one(d).field("pagesPerSheet", "4"));
        add(t, "general/booklet-imposition", d -> one(d).field("pagesPerSheet", "2"));
        add(t, "general/pdf-to-single-page", d -> one(d));
        add(t, "misc/add-attachments", d -> one(d).file("attachments", "note.txt", "note".getBytes(StandardCharsets.UTF_8)));
        add(t, "misc/list-attachments", d -> one(d));
        add(t, "misc/extract-attachments", d -> one(d));
        add(t, "misc/create-portfolio", d -> Multi.create().file("files", d.name, d.bytes).file("files", "plain.pdf", plainPdf));
        add(t, "misc/extract-images", d -> one(d).field("format", "png"));
        add(t, "misc/remove-blanks", d -> one(d).field("threshold", "10").field("whitePercent", "99.9"));
        add(t, "general/remove-image-pdf", d -> one(d));
        add(t, "security/remove-cert-sign", d -> one(d));
        add(t, "misc/auto-rename", d -> one(d));
        add(t, "misc/repair", d -> one(d));
        add(t, "misc/extract-image-scans", d -> one(d));
        add(t, "general/overlay-pdfs", d -> one(d).file("overlayFiles", "plain.pdf", plainPdf).field("overlayMode", "SequentialOverlay"));
        add(t, "misc/replace-invert-pdf", d -> one(d));
        add(t, "misc/show-javascript", d -> one(d));
        add(t, "security/auto-redact", d -> one(d).field("listOfText", "the").field("convertPDFToImage", "false"));
        add(t, "convert/pdf/cbz", d -> one(d).field("dpi", "72"));
        add(t, "convert/pdf/text", d -> one(d).field("outputFormat", "txt"));
        add(t, "convert/pdf/csv", d -> one(d).field("pageNumbers", "all"));
        add(t, "convert/pdf/xlsx", d -> one(d).field("pageNumbers", "all"));
        add(t, "convert/pdf/markdown", d -> one(d));
        add(t, "convert/pdf/html", d -> one(d));
        add(t, "convert/pdf/xml", d -> one(d));
        add(t, "convert/pdf/pdfa", d -> one(d).field("outputFormat", "pdfa-2b"));
        add(t, "convert/file/pdf", d -> one(d));
        heavy(t, "convert/pdf/word", d -> one(d).field("outputFormat", "docx"));
        heavy(t, "convert/pdf/presentation", d -> one(d).field("outputFormat", "pptx"));
        heavy(t, "convert/pdf/epub", d -> one(d));
        heavy(t, "misc/ocr-pdf", d -> one(d).field("languages", "eng").field("ocrType", "skip-text"));
        return t;
    }

    static void add(List<Tool> t, String path, Function<Input, Multi> f) {
        t.add(new Tool(path, false, f, null));
    }

    static void add(List<Tool> t, String path, Function<Input, Multi> f, String outputPassword) {
        t.add(new Tool(path, false, f, outputPassword));
    }

    static void heavy(List<Tool> t, String path, Function<Input, Multi> f) {
        t.add(new Tool(path, true, f, null));
    }

    static Multi one(Input d) {
        return Multi.create().file("fileInput", d.name, d.bytes);
    }

    static Multi file(Input d) {
        return Multi.create().file("file", d.name, d.bytes);
    }

    // ---- the run

    /** Counts of one tool. */
    static final class Tally {
        final AtomicInteger calls = new AtomicInteger(), ok = new AtomicInteger(), validRefused = new AtomicInteger(),
                invalidFromValid = new AtomicInteger(), newWarnings = new AtomicInteger(), damagedInvalid = new AtomicInteger(),
                damagedRefused = new AtomicInteger(), repaired = new AtomicInteger(), bare500 = new AtomicInteger(),
                other5xx = new AtomicInteger(), hangs = new AtomicInteger(), deaths = new AtomicInteger(),
                locked = new AtomicInteger(), otherRefused = new AtomicInteger(),
                popplerErrors = new AtomicInteger();
    }

    static final Map<String, Tally> TALLIES = Collections.synchronizedMap(new LinkedHashMap<>());
    static final List<String> FAULTS = Collections.synchronizedList(new ArrayList<>());
    static Path scratch;
    static volatile Server server;
    static Path jar;
    static Path out;

    public static void main(String[] args) throws Exception {
        jar = Path.of(args[0]);
        Path corpus = Path.of(args[1]);
        out = Path.of(args[2]);
        Files.createDirectories(out);
        scratch = Files.createTempDirectory("corpus-run");
        List<String> only = null;
        int limit = Integer.MAX_VALUE, every = 1, heavyEvery = 8, clients = 3;
        for (int i = 3; i < args.length; i += 2) {
            switch (args[i]) {
                case "--tools": only = List.of(args[i + 1].split(",")); break;
                case "--limit": limit = Integer.parseInt(args[i + 1]); break;
                case "--every": every = Integer.parseInt(args[i + 1]); break;
                case "--heavy-every": heavyEvery = Integer.parseInt(args[i + 1]); break;
                case "--clients": clients = Integer.parseInt(args[i + 1]); break;
                case "--core": only = new ArrayList<>(CORE); i--; break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        plainPdf = plain();
        png = png();
        List<Path> files = new ArrayList<>();
        try (var s = Files.list(corpus)) {
            s.filter(p -> p.getFileName().toString().toLowerCase().endsWith(".pdf")).sorted().forEach(files::add);
        }
        List<Path> chosen = new ArrayList<>();
        for (int i = 0; i < files.size() && chosen.size() < limit; i++) if (i % every == 0) chosen.add(files.get(i));
        List<Tool> tools = new ArrayList<>();
        for (Tool t : tools()) {
            if (only == null || only.stream().anyMatch(w -> t.path.contains(w))) tools.add(t);
        }
        for (Tool t : tools) TALLIES.put(t.path, new Tally());

        System.out.println("Judging " + chosen.size() + " inputs with qpdf --check ...");
        Map<Path, Verdict> verdicts = verdicts(chosen, corpus);
        Map<Verdict, Integer> byVerdict = new TreeMap<>();
        verdicts.values().forEach(v -> byVerdict.merge(v, 1, Integer::sum));
        System.out.println("Inputs: " + byVerdict);

        server = Server.start();
        long t0 = System.nanoTime();
        ExecutorService pool = Executors.newFixedThreadPool(clients);
        List<Future<?>> jobs = new ArrayList<>();
        AtomicInteger done = new AtomicInteger();
        final int heavyStep = heavyEvery;
        for (int i = 0; i < chosen.size(); i++) {
            Path f = chosen.get(i);
            final int index = i;
            jobs.add(pool.submit(() -> {
                Input in = new Input(f.getFileName().toString(), Files.readAllBytes(f), verdicts.get(f),
                        !POPPLER_DIRTY.contains(f));
                for (Tool t : tools) {
                    if (t.heavy && index % heavyStep != 0) continue;
                    call(t, in);
                }
                int n = done.incrementAndGet();
                if (n % 50 == 0) System.out.println("  " + n + "/" + chosen.size() + " inputs, "
                        + (System.nanoTime() - t0) / 1_000_000_000 + " s");
                return null;
            }));
        }
        for (Future<?> j : jobs) j.get();
        pool.shutdown();
        server.stop();
        report(chosen.size(), byVerdict, (System.nanoTime() - t0) / 1_000_000_000);
        deleteTree(scratch);
    }

    static void call(Tool t, Input in) throws Exception {
        Tally tally = TALLIES.get(t.path);
        tally.calls.incrementAndGet();
        String path = t.path.contains("#") ? t.path.substring(0, t.path.indexOf('#')) : t.path;
        Multi form = t.form.apply(in);
        HttpResponse<byte[]> r;
        Server s = server;
        try {
            r = s.post("/api/v1/" + path, form);
        } catch (HttpTimeoutException e) {
            tally.hangs.incrementAndGet();
            fault(t, in, "hang", "no answer within " + HANG.toSeconds() + " s");
            return;
        } catch (IOException e) {
            if (!s.alive() || e instanceof ConnectException) {
                tally.deaths.incrementAndGet();
                fault(t, in, "death", "server gone: " + e);
                restart(s);
                return;
            }
            tally.hangs.incrementAndGet();
            fault(t, in, "hang", "connection lost: " + e);
            return;
        }
        int st = r.statusCode();
        String type = r.headers().firstValue("Content-Type").orElse("");
        boolean valid = in.verdict == Verdict.CLEAN || in.verdict == Verdict.WARNINGS;
        if (st >= 500) {
            String code = errorCode(r);
            if (st == 500) tally.bare500.incrementAndGet();
            else tally.other5xx.incrementAndGet();
            fault(t, in, st == 500 ? "500" : "5xx", st + " " + code + " " + snippet(r));
            return;
        }
        if (st != 200) {
            String code = errorCode(r);
            boolean password = code.equals("pdf-password") || code.equals("pdf-encrypted");
            if (in.verdict == Verdict.LOCKED) {
                if (password) tally.locked.incrementAndGet();
                else {
                    tally.otherRefused.incrementAndGet();
                    fault(t, in, "locked-other", st + " " + code + " " + snippet(r));
                }
                return;
            }
            if (password) {
                tally.locked.incrementAndGet(); // encrypted without a user password: the interface asks to unlock
                return;
            }
            if (!valid) {
                if (st == 422 && code.equals("invalid-file")) tally.damagedRefused.incrementAndGet();
                else {
                    tally.otherRefused.incrementAndGet();
                    fault(t, in, "damaged-other", st + " " + code + " " + snippet(r));
                }
                return;
            }
            // a refusal that calls the file damaged; other 422 answers say the tool found nothing to do
            // ("no tables", "no photos") and 400 answers name a setting that does not fit the document
            if (st == 409 || code.equals("invalid-file") || (st == 422 && REFUSING.contains(code))) {
                tally.validRefused.incrementAndGet();
                fault(t, in, "valid-refused", st + " " + code + " " + snippet(r));
            } else {
                tally.otherRefused.incrementAndGet();
                fault(t, in, "refused-" + st, code + " " + snippet(r));
            }
            return;
        }
        boolean repaired = r.headers().firstValue("X-Vantorel-Repaired").isPresent();
        if (repaired) tally.repaired.incrementAndGet();
        List<byte[]> pdfs = new ArrayList<>();
        if (type.startsWith("application/pdf")) pdfs.add(r.body());
        else if (type.startsWith("application/zip")) pdfs.addAll(zipPdfs(r.body()));
        int worst = 0;
        String why = "";
        for (byte[] p : pdfs) {
            int[] exit = new int[1];
            String log = qpdfCheck(p, t.outputPassword, exit);
            if (exit[0] > worst || (worst == 3 && exit[0] == 2)) {
                worst = exit[0] == 3 && worst == 2 ? 2 : exit[0];
                why = log;
            }
        }
        if (worst == 2) {
            if (valid) {
                tally.invalidFromValid.incrementAndGet();
                fault(t, in, "invalid-output", firstLines(why));
            } else {
                tally.damagedInvalid.incrementAndGet();
                fault(t, in, "damaged-invalid-output" + (repaired ? "-marked" : ""), firstLines(why));
            }
            return;
        }
        if (valid && in.popplerClean) {
            for (byte[] p : pdfs) {
                String syntax = popplerSyntaxError(p, t.outputPassword);
                if (syntax != null) {
                    tally.popplerErrors.incrementAndGet();
                    fault(t, in, "poppler-syntax-error", syntax);
                    return;
                }
            }
        }
        if (worst == 3 && in.verdict == Verdict.CLEAN) {
            tally.newWarnings.incrementAndGet();
            fault(t, in, "new-warnings", firstLines(why));
        }
        tally.ok.incrementAndGet();
    }

    static void fault(Tool t, Input in, String kind, String detail) {
        String line = t.path + "\t" + in.name + "\t" + in.verdict + "\t" + kind + "\t" + detail.replace('\n', ' ').replace('\t', ' ');
        FAULTS.add(line);
        try {
            synchronized (FAULTS) {
                // written as found, so a run that is stopped early still shows what it saw
                Files.writeString(out.resolve("faults-so-far.tsv"), line + "\n", StandardCharsets.UTF_8,
                        java.nio.file.StandardOpenOption.CREATE, java.nio.file.StandardOpenOption.APPEND);
            }
        } catch (IOException ignored) {
            // the summary at the end has them all
        }
    }

    static synchronized void restart(Server dead) throws Exception {
        if (server != dead) return;
        dead.stop();
        server = Server.start();
    }

    static void report(int inputs, Map<Verdict, Integer> byVerdict, long seconds) throws IOException {
        StringBuilder sb = new StringBuilder();
        sb.append(String.format("Corpus run: %d inputs %s, %d s%n", inputs, byVerdict, seconds));
        String head = String.format("%-34s %6s %7s %7s %7s %7s %5s %5s %5s %5s %7s %7s %7s %6s %6s%n", "tool", "calls",
                "validRf", "invOut", "popErr", "newWarn", "500", "5xx", "hang", "death", "dmgRef", "dmgBad", "repair", "locked", "other");
        sb.append(head);
        Tally sum = new Tally();
        for (Map.Entry<String, Tally> e : TALLIES.entrySet()) {
            Tally t = e.getValue();
            sb.append(row(e.getKey(), t));
            add(sum, t);
        }
        sb.append(row("TOTAL", sum));
        sb.append(String.format("%nvalid inputs refused %d, invalid outputs from valid inputs %d (qpdf) %d (poppler syntax errors), bare 500 %d, other 5xx %d, "
                + "hangs %d, deaths %d; damaged inputs answered with an invalid output %d%n",
                sum.validRefused.get(), sum.invalidFromValid.get(), sum.popplerErrors.get(), sum.bare500.get(), sum.other5xx.get(), sum.hangs.get(),
                sum.deaths.get(), sum.damagedInvalid.get()));
        System.out.print(sb);
        Files.writeString(out.resolve("summary.txt"), sb.toString());
        List<String> sorted = new ArrayList<>(FAULTS);
        Collections.sort(sorted);
        Files.write(out.resolve("faults.tsv"), sorted);
        System.out.println("Details: " + out.resolve("faults.tsv"));
    }

    static String row(String name, Tally t) {
        return String.format("%-34s %6d %7d %7d %7d %7d %5d %5d %5d %5d %7d %7d %7d %6d %6d%n", name, t.calls.get(),
                t.validRefused.get(), t.invalidFromValid.get(), t.popplerErrors.get(), t.newWarnings.get(), t.bare500.get(), t.other5xx.get(),
                t.hangs.get(), t.deaths.get(), t.damagedRefused.get(), t.damagedInvalid.get(), t.repaired.get(),
                t.locked.get(), t.otherRefused.get());
    }

    static void add(Tally sum, Tally t) {
        sum.calls.addAndGet(t.calls.get());
        sum.validRefused.addAndGet(t.validRefused.get());
        sum.invalidFromValid.addAndGet(t.invalidFromValid.get());
        sum.popplerErrors.addAndGet(t.popplerErrors.get());
        sum.newWarnings.addAndGet(t.newWarnings.get());
        sum.bare500.addAndGet(t.bare500.get());
        sum.other5xx.addAndGet(t.other5xx.get());
        sum.hangs.addAndGet(t.hangs.get());
        sum.deaths.addAndGet(t.deaths.get());
        sum.damagedRefused.addAndGet(t.damagedRefused.get());
        sum.damagedInvalid.addAndGet(t.damagedInvalid.get());
        sum.repaired.addAndGet(t.repaired.get());
        sum.locked.addAndGet(t.locked.get());
        sum.otherRefused.addAndGet(t.otherRefused.get());
    }

    // ---- judging files

    /**
     * Whether qpdf can copy the file's pages into a new document, or poppler finds a page in it with an area
     * (a page poppler gives the size 0 x 0 has no box it could read: it draws nothing).
     */
    static boolean hasPages(Path pdf) throws Exception {
        Path copy = Files.createTempFile(scratch, "pages", ".pdf");
        try {
            Process q = new ProcessBuilder("timeout", "120", "qpdf", "--empty", "--pages", pdf.toString(), "1-z", "--",
                    copy.toString()).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            int exit = q.waitFor();
            if (exit == 0 || exit == 3) return true;
            Process p = new ProcessBuilder("timeout", "120", "pdfinfo", pdf.toString()).redirectErrorStream(true).start();
            String info = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            p.waitFor();
            Matcher m = Pattern.compile("(?m)^Pages:\\s+(\\d+)").matcher(info);
            if (!m.find() || Integer.parseInt(m.group(1)) == 0) return false;
            Matcher size = Pattern.compile("(?m)^Page size:\\s+([\\d.]+) x ([\\d.]+)").matcher(info);
            return size.find() && Double.parseDouble(size.group(1)) > 0 && Double.parseDouble(size.group(2)) > 0;
        } finally {
            Files.deleteIfExists(copy);
        }
    }

    /** Inputs poppler already reads with a syntax error: their outputs are not held to it. */
    static final java.util.Set<Path> POPPLER_DIRTY = ConcurrentHashMap.newKeySet();

    static Map<Path, Verdict> verdicts(List<Path> files, Path corpus) throws Exception {
        Map<Path, Verdict> out = new ConcurrentHashMap<>();
        ExecutorService pool = Executors.newFixedThreadPool(4);
        List<Future<?>> jobs = new ArrayList<>();
        for (Path f : files) {
            jobs.add(pool.submit(() -> {
                int[] exit = new int[1];
                String log = qpdfCheck(Files.readAllBytes(f), null, exit);
                Verdict v = log.contains("invalid password") ? Verdict.LOCKED
                        : exit[0] == 0 ? Verdict.CLEAN : exit[0] == 3 ? Verdict.WARNINGS : Verdict.DAMAGED;
                if ((v == Verdict.CLEAN || v == Verdict.WARNINGS) && !hasPages(f)) v = Verdict.NOPAGES;
                out.put(f, v);
                if (popplerSyntaxError(Files.readAllBytes(f), null) != null) POPPLER_DIRTY.add(f);
                return null;
            }));
        }
        for (Future<?> j : jobs) j.get();
        pool.shutdown();
        return out;
    }

    /** qpdf --check of the bytes: its words; exit[0] is its exit code (0 clean, 3 warnings, 2 errors). */
    static String qpdfCheck(byte[] pdf, String password, int[] exit) throws Exception {
        Path f = Files.createTempFile(scratch, "check", ".pdf");
        Path args = null;
        try {
            Files.write(f, pdf);
            // the arguments go through an argument file in the private scratch folder, so the password
            // never shows on a command line (the same way the server hands qpdf a password)
            args = Files.createTempFile(scratch, "check", ".args");
            List<String> lines = new ArrayList<>(List.of("--check", f.toString()));
            if (password != null) lines.add("--password=" + password);
            Files.write(args, lines, StandardCharsets.UTF_8);
            Process p = new ProcessBuilder("timeout", "120", "qpdf", "@" + args).redirectErrorStream(true).start();
            String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            exit[0] = p.waitFor();
            if (exit[0] > 128 && password != null) {
                // qpdf itself died (a signal) on a locked file: its decrypted copy is judged, as the server does
                Path plain = Files.createTempFile(scratch, "check", ".pdf");
                try {
                    int d = decrypt(f, password, plain);
                    if (d == 0 || d == 3) return qpdfCheck(Files.readAllBytes(plain), null, exit);
                } finally {
                    Files.deleteIfExists(plain);
                }
            }
            if (exit[0] != 0 && exit[0] != 3) exit[0] = 2;
            return log.replace(f.toString(), "<file>");
        } finally {
            Files.deleteIfExists(f);
            if (args != null) Files.deleteIfExists(args);
        }
    }

    /**
     * The first "Syntax Error" poppler reports while reading every page's text, or null. A locked output is
     * first opened by qpdf (its password in an argument file), since poppler would need it as an argument.
     */
    static String popplerSyntaxError(byte[] pdf, String password) throws Exception {
        Path f = Files.createTempFile(scratch, "poppler", ".pdf");
        Path plain = null;
        try {
            Files.write(f, pdf);
            Path read = f;
            if (password != null) {
                plain = Files.createTempFile(scratch, "poppler", ".pdf");
                int exit = decrypt(f, password, plain);
                if (exit != 0 && exit != 3) return null; // qpdf's own check speaks for it
                read = plain;
            }
            Process p = new ProcessBuilder("timeout", "120", "pdftotext", read.toString(), "/dev/null")
                    .redirectErrorStream(true).start();
            String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            p.waitFor();
            for (String l : log.split("\n")) {
                if (l.startsWith("Syntax Error")) return l.replace(read.toString(), "<file>");
            }
            return null;
        } finally {
            Files.deleteIfExists(f);
            if (plain != null) Files.deleteIfExists(plain);
        }
    }

    /** qpdf's decrypted copy of a locked file; the password goes through an argument file. Answers qpdf's exit code. */
    static int decrypt(Path in, String password, Path out) throws Exception {
        Path args = Files.createTempFile(scratch, "decrypt", ".args");
        try {
            Files.write(args, List.of("--decrypt", "--password=" + password, in.toString(), out.toString()),
                    StandardCharsets.UTF_8);
            return new ProcessBuilder("timeout", "120", "qpdf", "@" + args).redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start().waitFor();
        } finally {
            Files.deleteIfExists(args);
        }
    }

    static List<byte[]> zipPdfs(byte[] zip) throws IOException {
        List<byte[]> out = new ArrayList<>();
        try (ZipInputStream z = new ZipInputStream(new ByteArrayInputStream(zip))) {
            for (ZipEntry e = z.getNextEntry(); e != null; e = z.getNextEntry()) {
                if (e.getName().toLowerCase().endsWith(".pdf")) out.add(z.readAllBytes());
            }
        }
        return out;
    }

    static final java.util.Set<String> REFUSING = java.util.Set.of("-", "convert-failed", "server-error");

    static final Pattern CODE = Pattern.compile("\"errorCode\"\\s*:\\s*\"([^\"]*)\"");

    static String errorCode(HttpResponse<byte[]> r) {
        Matcher m = CODE.matcher(new String(r.body(), StandardCharsets.UTF_8));
        return m.find() ? m.group(1) : "-";
    }

    static String snippet(HttpResponse<byte[]> r) {
        String s = new String(r.body(), StandardCharsets.UTF_8);
        return s.length() > 300 ? s.substring(0, 300) + "..." : s;
    }

    static String firstLines(String log) {
        StringBuilder sb = new StringBuilder();
        for (String l : log.split("\n")) {
            if (l.isBlank() || l.startsWith("checking ") || l.startsWith("PDF Version") || l.startsWith("File is not")
                    || l.startsWith("R = ") || l.startsWith("User password") || l.startsWith("File is")) continue;
            sb.append(l.trim()).append(" | ");
            if (sb.length() > 300) break;
        }
        return sb.toString();
    }

    // ---- fixtures made here

    /** A one-page PDF written by hand. */
    static byte[] plain() {
        String content = "BT /F1 24 Tf 72 700 Td (Plain) Tj ET";
        String[] objs = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + content.length() + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        };
        StringBuilder sb = new StringBuilder("%PDF-1.4\n");
        List<Integer> offsets = new ArrayList<>();
        for (int i = 0; i < objs.length; i++) {
            offsets.add(sb.length());
            sb.append(i + 1).append(" 0 obj\n").append(objs[i]).append("\nendobj\n");
        }
        int xref = sb.length();
        sb.append("xref\n0 ").append(objs.length + 1).append("\n0000000000 65535 f \n");
        for (int o : offsets) sb.append(String.format("%010d 00000 n \n", o));
        sb.append("trailer\n<< /Size ").append(objs.length + 1).append(" /Root 1 0 R >>\nstartxref\n").append(xref).append("\n%%EOF\n");
        return sb.toString().getBytes(StandardCharsets.ISO_8859_1);
    }

    static byte[] png() throws IOException {
        BufferedImage img = new BufferedImage(40, 30, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = img.createGraphics();
        g.setColor(Color.ORANGE);
        g.fillRect(0, 0, 40, 30);
        g.dispose();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ImageIO.write(img, "png", out);
        return out.toByteArray();
    }

    /** A multipart form. */
    static final class Multi {
        final String boundary = "----corpus" + UUID.randomUUID();
        final ByteArrayOutputStream body = new ByteArrayOutputStream();

        static Multi create() {
            return new Multi();
        }

        Multi field(String name, String value) {
            write("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n");
            return this;
        }

        Multi file(String name, String filename, byte[] content) {
            write("--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename
                    + "\"\r\nContent-Type: application/pdf\r\n\r\n");
            body.writeBytes(content);
            write("\r\n");
            return this;
        }

        byte[] bytes() {
            ByteArrayOutputStream o = new ByteArrayOutputStream();
            o.writeBytes(body.toByteArray());
            o.writeBytes(("--" + boundary + "--\r\n").getBytes(StandardCharsets.UTF_8));
            return o.toByteArray();
        }

        private void write(String s) {
            body.writeBytes(s.getBytes(StandardCharsets.UTF_8));
        }
    }

    /** The server, started as the shell starts it, in a folder of its own. */
    static final class Server {
        static int counter;
        final Process process;
        final String base;
        final Path app;
        final Path shutdown;
        final HttpClient client = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(5)).build();

        Server(Process process, String base, Path app, Path shutdown) {
            this.process = process;
            this.base = base;
            this.app = app;
            this.shutdown = shutdown;
        }

        static synchronized Server start() throws Exception {
            Path app = scratch.resolve("app" + (++counter));
            Path configs = app.resolve("configs");
            Files.createDirectories(configs);
            Files.writeString(configs.resolve("processing-server.properties"), "toolTimeoutSeconds=90\n");
            Path shutdown = app.resolve(".stop");
            ProcessBuilder pb = new ProcessBuilder("java", "-Xmx2g", "-Djava.awt.headless=true", "-Dserver.port=0",
                    "-Dlogging.file.path=" + app.resolve("logs"), "-Dlogging.file.name=server.log", "-jar", jar.toString())
                    .directory(app.toFile());
            pb.environment().put("VANTOREL_PDF_CONFIG_DIR", configs.toString());
            pb.environment().put("VANTOREL_PDF_LOG_DIR", app.resolve("logs").toString());
            pb.environment().put("VANTOREL_PDF_WORK_DIR", app.toString());
            pb.environment().put("VANTOREL_PDF_SHUTDOWN_FILE", shutdown.toString());
            pb.environment().put("VELUN_PARENT_PID", Long.toString(ProcessHandle.current().pid()));
            pb.environment().put("HOME", app.toString());
            pb.redirectError(ProcessBuilder.Redirect.appendTo(out.resolve("server-stderr.txt").toFile()));
            Process p = pb.start();
            BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8));
            int port = -1;
            long deadline = System.currentTimeMillis() + 60_000;
            for (String line; port < 0 && System.currentTimeMillis() < deadline && (line = r.readLine()) != null; ) {
                int i = line.indexOf("running on port: ");
                if (i >= 0) port = Integer.parseInt(line.substring(i + 17).replaceAll("\\D.*", ""));
            }
            if (port < 0) throw new IllegalStateException("the server did not start");
            Thread drain = new Thread(() -> {
                try {
                    while (r.readLine() != null) { /* keep the pipe open */ }
                } catch (IOException ignored) {
                    // ended
                }
            });
            drain.setDaemon(true);
            drain.start();
            return new Server(p, "http://127.0.0.1:" + port, app, shutdown);
        }

        boolean alive() {
            return process.isAlive();
        }

        HttpResponse<byte[]> post(String path, Multi form) throws Exception {
            HttpRequest req = HttpRequest.newBuilder(URI.create(base + path)).timeout(HANG)
                    .header("Content-Type", "multipart/form-data; boundary=" + form.boundary)
                    .header("X-Browser-Id", "corpus-run")
                    .POST(HttpRequest.BodyPublishers.ofByteArray(form.bytes())).build();
            return client.send(req, HttpResponse.BodyHandlers.ofByteArray());
        }

        void stop() throws Exception {
            Files.writeString(shutdown, "stop");
            if (!process.waitFor(10, TimeUnit.SECONDS)) process.destroyForcibly();
        }
    }

    static void deleteTree(Path dir) throws IOException {
        try (var s = Files.walk(dir)) {
            s.sorted((a, b) -> b.getNameCount() - a.getNameCount()).forEach(p -> p.toFile().delete());
        }
    }
}

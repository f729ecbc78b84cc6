package rivor.pdf.document;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Endpoints;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Qpdf;

/**
 * Valid output from every tool. The uploaded PDFs are checked with qpdf alongside the tool;
 * a result must pass the same check. When an input is damaged the tool works on a repaired
 * copy (qpdf's recovery, else PDFBox's lenient reading rewritten) and the answer says so in
 * the {@link #HEADER} header; what cannot be repaired is refused as an invalid file.
 */
public final class Repair {
    /** Base64 of the UTF-8 JSON list of the names of the inputs that were repaired. */
    public static final String HEADER = "X-Vantorel-Repaired";
    /**
     * Up to this many PDF inputs are checked alongside the tool; a larger batch's result gets the
     * in-process cross-reference look (qpdf would take about as long as the work).
     */
    static final int EAGER_CHECKS = 4;

    private static final AtomicInteger THREADS = new AtomicInteger();
    private static final ExecutorService CHECKS = Executors.newFixedThreadPool(
            Math.max(2, Runtime.getRuntime().availableProcessors() / 2), r -> {
                Thread t = new Thread(r, "pdf-check-" + THREADS.incrementAndGet());
                t.setDaemon(true);
                return t;
            });

    private Repair() {}

    /** The tool with its inputs and result checked. */
    public static Endpoints.Tool checked(Endpoints.Tool tool) {
        return (form, work) -> run(tool, form, work, true);
    }

    /**
     * The same for a tool that has qpdf read its inputs and write its results (marked so): instead of
     * reading every part it wrote once more, each input gets the full check while qpdf works, and the
     * result is sound when the inputs are (qpdf copies stream data it cannot decode as it stands, so a
     * damaged input takes the repaired run, as a failed result does).
     */
    public static Endpoints.Tool checkedByQpdf(Endpoints.Tool tool) {
        return (form, work) -> run(tool, form, work, false);
    }

    private static Result run(Endpoints.Tool tool, Form form, Work work, boolean lookAtInputs) throws Exception {
        String password = form.text("password");
        List<Form.Upload> pdfs = new ArrayList<>();
        for (Form.Upload u : form.allFiles()) if (u.size > 0 && Pdfs.looksLikePdf(u.path)) pdfs.add(u);
        // A few inputs get a quick look while the tool works; for a large batch the result's check
        // decides. When the result fails, every input gets the full check.
        Map<Form.Upload, Future<Object>> inputChecks = new LinkedHashMap<>();
        if (pdfs.size() <= EAGER_CHECKS) startChecks(pdfs, password, work, inputChecks, !lookAtInputs);
        try {
            Exception failure = null;
            Result r = null;
            try {
                r = tool.run(form, work);
            } catch (ApiError e) {
                if (!e.code.equals("invalid-file") && e.status != 500) throw e;
                failure = e;
            } catch (IOException | RuntimeException e) {
                failure = e;
            }
            Map<Form.Upload, String> damaged = new LinkedHashMap<>();
            for (Map.Entry<Form.Upload, Future<Object>> e : inputChecks.entrySet()) {
                Object problem = get(e.getValue());
                if (problem instanceof Qpdf.Verdict) problem = ((Qpdf.Verdict) problem).errors ? ((Qpdf.Verdict) problem).problem : null;
                if (problem != null) damaged.put(e.getKey(), (String) problem);
            }
            boolean batch = pdfs.size() > EAGER_CHECKS;
            // A result is sound when the check finds no errors: a warning is no failure. A result with
            // warnings is written again from rewritten inputs, which usually comes out clean; when that
            // fails, the result as it was is the answer.
            List<String> warnings = new ArrayList<>();
            String problem = r == null ? null : resultProblem(r, password, work, batch, warnings);
            if (problem == null && r != null && r.isWrittenByQpdf()) {
                // what qpdf wrote is as sound as what it read
                if (!damaged.isEmpty()) problem = damaged.values().iterator().next();
                else if (pdfs.size() > EAGER_CHECKS) problem = firstDamage(pdfs, password, work);
            }
            if (r != null && problem == null) {
                List<String> names = new ArrayList<>(work.repaired);
                for (Form.Upload u : damaged.keySet()) if (!names.contains(u.name)) names.add(u.name);
                Result sound = names.isEmpty() ? r : r.withHeader(HEADER, header(names));
                if (warnings.isEmpty() || pdfs.isEmpty()) return sound;
                try {
                    return again(tool, form, work, pdfs, damaged, password, null, warnings.get(0));
                } catch (ApiError | IOException e) {
                    Log.info("A result with warnings (" + warnings.get(0) + ") could not be written more cleanly: "
                            + e.getMessage());
                    return sound;
                }
            }
            if (pdfs.isEmpty()) {
                if (failure != null) throw failure;
                throw unsound(problem, form);
            }
            if (failure != null) {
                // an input the tool misread because its password was not given: the password answer, so the
                // interface asks for it
                List<Form.Upload> named = form.files("fileInput", "file");
                for (Form.Upload u : pdfs) {
                    if (Pdfs.lockedAgainst(u, password, work)) {
                        int i = named.indexOf(u);
                        throw ApiError.password(u.name, i < 0 ? List.of() : form.clientIdOf(i));
                    }
                }
            }
            return again(tool, form, work, pdfs, damaged, password, failure, problem);
        } finally {
            stop(inputChecks.values());
        }
    }

    private static Result again(Endpoints.Tool tool, Form form, Work work, List<Form.Upload> pdfs,
            Map<Form.Upload, String> damaged, String password, Exception failure, String problem) throws Exception {
        Map<Form.Upload, Future<Object>> inputChecks = new LinkedHashMap<>();
        try {
            // The tool failed or wrote an unsound result: every input gets the full check, and the tool
            // works again from rewritten copies of those that are not clean (of all of them when all are
            // clean: a copy rewritten by qpdf is often read where the original was not).
            startChecks(pdfs, password, work, inputChecks, true);
            Map<Form.Upload, Qpdf.Verdict> verdicts = new LinkedHashMap<>();
            for (Map.Entry<Form.Upload, Future<Object>> e : inputChecks.entrySet()) {
                verdicts.put(e.getKey(), (Qpdf.Verdict) get(e.getValue()));
            }
            List<Form.Upload> redo = new ArrayList<>();
            for (Form.Upload u : pdfs) {
                if (verdicts.get(u).problem != null || damaged.containsKey(u)) redo.add(u);
            }
            boolean inputsClean = redo.isEmpty();
            if (inputsClean) redo.addAll(pdfs);
            List<String> names = new ArrayList<>();
            for (Form.Upload u : redo) {
                Path fixed = repair(u, password, work);
                if (fixed == null) {
                    Qpdf.Verdict v = verdicts.get(u);
                    if (v.errors) throw beyondRepair(u, v.problem, form);
                    continue; // readable as it is: kept
                }
                form.replaceFile(u, fixed);
                names.add(u.name);
            }
            if (names.isEmpty()) {
                if (failure != null) throw unreadable(failure, form);
                throw unsound(problem, form);
            }
            Result again;
            try {
                again = tool.run(form, work);
            } catch (IOException | RuntimeException e) {
                if (e instanceof ApiError && !((ApiError) e).code.equals("invalid-file")) throw e;
                // the first failure tells more about a file that was clean; a damaged one is beyond repair
                if (inputsClean && failure != null) throw unreadable(failure, form);
                // an invalid-file answer from the second try names the file already: its detail only
                String why = e instanceof ApiError && ((ApiError) e).detail != null ? ((ApiError) e).detail : e.getMessage();
                throw beyondRepair(redo.get(0), why, form);
            }
            String left = resultProblem(again, password, work, false);
            if (left != null) throw unsound(left, form);
            return again.withHeader(HEADER, header(names));
        } finally {
            stop(inputChecks.values());
        }
    }

    /**
     * A tool's failure on inputs that stayed unreadable after their repair: the PDF library's own faults
     * on content it cannot make sense of (a cast, a number out of range) are the invalid-file answer,
     * like its read errors; the server's own answers stay as they are.
     */
    private static Exception unreadable(Exception failure, Form form) {
        if (failure instanceof ApiError || failure instanceof IOException) return failure;
        Log.warn("A tool failed on an input it could not read: " + failure);
        List<Form.Upload> files = form.files("fileInput", "file");
        List<String> ids = new ArrayList<>();
        for (int i = 0; i < files.size(); i++) ids.addAll(form.clientIdOf(i));
        String names = files.stream().map(u -> u.name).reduce((a, b) -> a + ", " + b).orElse("the input");
        return ApiError.invalidFile(names, "the document could not be processed (" + failure.getMessage() + ")", ids);
    }

    /**
     * A result that fails the structure check even from repaired inputs: refused as an invalid file
     * (the inputs hold something the tool cannot write back soundly), never handed out.
     */
    private static ApiError unsound(String problem, Form form) {
        Log.warn("A result failed the structure check: " + problem);
        List<Form.Upload> files = form.files("fileInput", "file");
        List<String> ids = new ArrayList<>();
        for (int i = 0; i < files.size(); i++) ids.addAll(form.clientIdOf(i));
        String names = files.stream().map(u -> u.name).reduce((a, b) -> a + ", " + b).orElse("the input");
        return ApiError.invalidFile(names, "the result could not be written soundly: " + problem, ids);
    }

    /**
     * Ends checks still running (the request failed or its client left): their qpdf is killed, and
     * they are waited for, so none writes into the request's folder while it is being removed.
     */
    private static <T> void stop(Iterable<Future<T>> checks) {
        for (Future<T> f : checks) f.cancel(true);
        for (Future<T> f : checks) {
            if (f instanceof Check) ((Check<?>) f).awaitEnd();
        }
    }

    /** A check run alongside the tool, under the request's bounds; knows whether it has ended. */
    private static final class Check<T> extends java.util.concurrent.FutureTask<T> {
        private final java.util.concurrent.CountDownLatch ended = new java.util.concurrent.CountDownLatch(1);
        private final java.util.concurrent.atomic.AtomicBoolean started = new java.util.concurrent.atomic.AtomicBoolean();

        Check(java.util.concurrent.Callable<T> task) {
            super(Limits.carried(task));
        }

        @Override
        public void run() {
            if (!started.compareAndSet(false, true)) return;
            try {
                super.run();
            } finally {
                ended.countDown();
            }
        }

        void awaitEnd() {
            if (started.compareAndSet(false, true)) return; // never began, and now never will
            try {
                ended.await(10, java.util.concurrent.TimeUnit.SECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /** The quick look (a problem text or null) or, full, the whole check (a verdict) of each input. */
    private static void startChecks(List<Form.Upload> pdfs, String password, Work work,
            Map<Form.Upload, Future<Object>> into, boolean full) {
        for (Form.Upload u : pdfs) {
            Check<Object> c = new Check<>(() -> full ? Qpdf.examine(u.path, password, work) : Qpdf.probe(u.path, password, work));
            CHECKS.execute(c);
            into.put(u, c);
            if (full) work.checking(u.path, c);
        }
    }

    private static ApiError beyondRepair(Form.Upload u, String problem, Form form) {
        int i = form.files("fileInput", "file").indexOf(u);
        return ApiError.invalidFile(u.name, "the file is damaged and could not be repaired: " + problem,
                i < 0 ? List.of() : form.clientIdOf(i));
    }

    /**
     * How an input is locked: what its structure check found, when one runs beside the tool (it opens the
     * file as qpdf does, so no second run of qpdf is needed); else qpdf is asked.
     */
    public static Qpdf.Lock lock(Form.Upload in, Work work) throws IOException {
        Future<?> check = work.checkOf(in.path);
        if (check != null) {
            try {
                Object v = get(check);
                if (v instanceof Qpdf.Verdict && ((Qpdf.Verdict) v).lock != null) return ((Qpdf.Verdict) v).lock;
            } catch (IOException e) {
                // the check failed: qpdf is asked below
            }
        }
        return Qpdf.lock(in.path, work);
    }

    private static <T> T get(Future<T> f) throws IOException {
        try {
            while (true) {
                try {
                    return f.get(200, java.util.concurrent.TimeUnit.MILLISECONDS);
                } catch (java.util.concurrent.TimeoutException e) {
                    Limits.checkpoint(); // the client may have left meanwhile
                }
            }
        } catch (ExecutionException e) {
            if (e.getCause() instanceof ApiError) throw (ApiError) e.getCause();
            throw new IOException(e.getCause());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
    }

    static String header(List<String> names) {
        return Base64.getEncoder().encodeToString(Json.write(names).getBytes(StandardCharsets.UTF_8));
    }

    /** A repaired copy that passes the check, or null. */
    public static Path repair(Form.Upload u, String password, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        List<String> args = new ArrayList<>();
        Qpdf.addPassword(args, password);
        args.add(u.path.toString());
        args.add(out.toString());
        Path sound = null; // qpdf's copy passes the check, but the PDF library may not find its pages
        if (Qpdf.run(args, work).wrote() && Files.isRegularFile(out)) {
            Qpdf.Verdict v = Qpdf.examine(out, password, work);
            if (!v.errors) {
                if (pagesReadable(out, password, work)) return out;
                sound = out;
            }
            // page contents that do not decode are emptied: the rest of the document stays
            if (!v.brokenContents.isEmpty()) {
                Path emptied = withoutContents(out, v.brokenContents, password, work);
                if (emptied != null && Qpdf.check(emptied, null, work) == null) return emptied;
            }
        }
        // A document whose catalog or page tree is broken (no /Pages, a /Count that is no number)
        // while qpdf still finds its pages: the pages taken into a new document of their own
        Path imported = pagesImported(u.path, password, work);
        if (imported != null) return imported;
        Path rewritten = work.newFile(".pdf");
        try (PDDocument doc = PDDocument.load(u.path.toFile(), password == null ? "" : password, Pdfs.memory(work))) {
            if (doc.isEncrypted()) return sound; // would need re-encryption with keys we do not hold
            if (doc.getNumberOfPages() == 0) return sound;
            Pdfs.saveTo(doc, rewritten);
        } catch (IOException | RuntimeException e) {
            return sound;
        }
        return Qpdf.check(rewritten, null, work) == null ? rewritten : sound;
    }

    /**
     * Whether the PDF library reads the file's pages (at least one) from a sound page tree, and qpdf, which
     * the page tools ask, counts as many.
     */
    public static boolean pagesReadable(Path pdf, String password, Work work) throws IOException {
        int pages;
        try (PDDocument doc = PDDocument.load(pdf.toFile(), password == null ? "" : password, Pdfs.memory(work))) {
            if (Pdfs.pageCountUnreadable(doc)) return false;
            pages = doc.getNumberOfPages();
            if (pages < 1 || doc.getPage(0) == null) return false;
        } catch (IOException | RuntimeException e) {
            return false;
        }
        return Qpdf.pageCount(pdf, password, work) == pages;
    }

    /**
     * The input's pages, as qpdf finds them, in a new document (its catalog and page tree written anew),
     * or null. Never for an encrypted input: the copy would leave its protection behind.
     */
    private static Path pagesImported(Path pdf, String password, Work work) throws IOException {
        if (Qpdf.run(List.of("--is-encrypted", pdf.toString()), work).exit == Qpdf.OK) return null;
        Path out = work.newFile(".pdf");
        List<String> args = new ArrayList<>(List.of("--empty", "--pages", pdf.toString(), "1-z", "--", out.toString()));
        if (!Qpdf.run(args, work).wrote() || !Files.isRegularFile(out)) return null;
        return Qpdf.check(out, null, work) == null && pagesReadable(out, null, work) ? out : null;
    }

    /** The document with the given content streams emptied, or null when it cannot be written so. */
    private static Path withoutContents(Path pdf, List<long[]> objects, String password, Work work) {
        Path out = work.newFile(".pdf");
        try (PDDocument doc = PDDocument.load(pdf.toFile(), password == null ? "" : password, Pdfs.memory(work))) {
            if (doc.isEncrypted()) return null;
            for (long[] o : objects) {
                org.apache.pdfbox.cos.COSObject obj =
                        doc.getDocument().getObjectFromPool(new org.apache.pdfbox.cos.COSObjectKey(o[0], (int) o[1]));
                org.apache.pdfbox.cos.COSBase b = obj == null ? null : obj.getObject();
                if (!(b instanceof org.apache.pdfbox.cos.COSStream)) continue;
                org.apache.pdfbox.cos.COSStream stream = (org.apache.pdfbox.cos.COSStream) b;
                stream.removeItem(org.apache.pdfbox.cos.COSName.FILTER);
                stream.removeItem(org.apache.pdfbox.cos.COSName.DECODE_PARMS);
                try (java.io.OutputStream os = stream.createRawOutputStream()) {
                    os.flush();
                }
            }
            Pdfs.saveTo(doc, out);
            return out;
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }

    /** The first error the full check finds in the inputs, or null. */
    private static String firstDamage(List<Form.Upload> pdfs, String password, Work work) throws IOException {
        Map<Form.Upload, Future<Object>> checks = new LinkedHashMap<>();
        try {
            startChecks(pdfs, password, work, checks, true);
            for (Future<Object> f : checks.values()) {
                Qpdf.Verdict v = (Qpdf.Verdict) get(f);
                if (v.errors) return v.problem;
            }
            return null;
        } finally {
            stop(checks.values());
        }
    }

    /** null when the result is sound; else what is wrong with it. */
    /** quick: a large batch, whose result gets the in-process look when that can judge it. */
    static String resultProblem(Result r, String password, Work work, boolean quick) throws IOException {
        return resultProblem(r, password, work, quick, new ArrayList<>());
    }

    /** The same; the warnings of a result without errors are added to warnings. */
    static String resultProblem(Result r, String password, Work work, boolean quick, List<String> warnings) throws IOException {
        if (r.file == null || r.isWrittenByQpdf()) return null;
        if ("application/pdf".equals(r.contentType)) {
            if (Files.size(r.file) == 0) return "the result is empty";
            String p = quick ? XrefCheck.check(r.file) : XrefCheck.UNKNOWN;
            return p == XrefCheck.UNKNOWN ? verdict(r.file, password, work, warnings) : p;
        }
        if ("application/zip".equals(r.contentType)) {
            int entries = 0;
            List<String> names = new ArrayList<>();
            List<Path> parts = new ArrayList<>();
            List<Future<String>> checks = new ArrayList<>();
            try {
                try (InputStream in = Files.newInputStream(r.file); ZipInputStream z = new ZipInputStream(in)) {
                    for (ZipEntry e = z.getNextEntry(); e != null; e = z.getNextEntry()) {
                        entries++;
                        if (!e.getName().toLowerCase(java.util.Locale.ROOT).endsWith(".pdf")) continue;
                        Path part = work.newFile(".pdf");
                        Files.copy(z, part);
                        names.add(e.getName());
                        parts.add(part);
                    }
                }
                if (entries == 0) return "the result holds no files";
                // The parts are checked side by side; many parts (a split into single pages) get the
                // in-process look first, as a large batch's result does.
                boolean many = quick || parts.size() > EAGER_CHECKS;
                for (Path part : parts) {
                    Check<String> c = new Check<>(() -> {
                        String p = many ? XrefCheck.check(part) : XrefCheck.UNKNOWN;
                        return p == XrefCheck.UNKNOWN ? verdict(part, password, work, warnings) : p;
                    });
                    CHECKS.execute(c);
                    checks.add(c);
                }
                for (int i = 0; i < checks.size(); i++) {
                    String p = get(checks.get(i));
                    if (p != null) return names.get(i) + ": " + p;
                }
            } finally {
                stop(checks);
                for (Path part : parts) Files.deleteIfExists(part);
            }
        }
        return null;
    }

    /** The check of one written file: its first error, or null (its warnings go to warnings). */
    private static String verdict(Path pdf, String password, Work work, List<String> warnings) throws IOException {
        Qpdf.Verdict v = Qpdf.examine(pdf, password, work);
        if (v.errors) return v.problem;
        if (v.problem != null) {
            synchronized (warnings) {
                warnings.add(v.problem);
            }
        }
        return null;
    }
}

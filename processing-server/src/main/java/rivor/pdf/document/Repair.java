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
        return (form, work) -> run(tool, form, work);
    }

    private static Result run(Endpoints.Tool tool, Form form, Work work) throws Exception {
        String password = form.text("password");
        List<Form.Upload> pdfs = new ArrayList<>();
        for (Form.Upload u : form.allFiles()) if (u.size > 0 && Pdfs.looksLikePdf(u.path)) pdfs.add(u);
        // A few inputs get a quick look while the tool works; for a large batch the result's check
        // decides. When the result fails, every input gets the full check.
        Map<Form.Upload, Future<String>> inputChecks = new LinkedHashMap<>();
        if (pdfs.size() <= EAGER_CHECKS) startChecks(pdfs, password, work, inputChecks, false);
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
            for (Map.Entry<Form.Upload, Future<String>> e : inputChecks.entrySet()) {
                String problem = get(e.getValue());
                if (problem != null) damaged.put(e.getKey(), problem);
            }
            boolean batch = pdfs.size() > EAGER_CHECKS;
            String problem = r == null ? null : resultProblem(r, password, work, batch);
            if (r != null && problem == null) {
                List<String> names = new ArrayList<>(work.repaired);
                for (Form.Upload u : damaged.keySet()) if (!names.contains(u.name)) names.add(u.name);
                return names.isEmpty() ? r : r.withHeader(HEADER, header(names));
            }
            if (damaged.isEmpty() && !pdfs.isEmpty()) {
                inputChecks.clear();
                startChecks(pdfs, password, work, inputChecks, true);
                for (Map.Entry<Form.Upload, Future<String>> e : inputChecks.entrySet()) {
                    String p = get(e.getValue());
                    if (p != null) damaged.put(e.getKey(), p);
                }
            }
            if (damaged.isEmpty()) {
                if (failure != null) throw failure;
                Log.warn("A result failed the structure check on clean input: " + problem);
                throw new ApiError(500, "server-error", "The result did not pass the structure check (" + problem + ")");
            }
            // work again from repaired copies of the damaged inputs
            List<String> names = new ArrayList<>();
            for (Map.Entry<Form.Upload, String> e : damaged.entrySet()) {
                Form.Upload u = e.getKey();
                Path fixed = repair(u, password, work);
                if (fixed == null) throw beyondRepair(u, e.getValue(), form);
                form.replaceFile(u, fixed);
                names.add(u.name);
            }
            Result again;
            try {
                again = tool.run(form, work);
            } catch (IOException | RuntimeException e) {
                if (e instanceof ApiError && !((ApiError) e).code.equals("invalid-file")) throw e;
                throw beyondRepair(damaged.keySet().iterator().next(), e.getMessage(), form);
            }
            String left = resultProblem(again, password, work, false);
            if (left != null) throw beyondRepair(damaged.keySet().iterator().next(), left, form);
            return again.withHeader(HEADER, header(names));
        } finally {
            stop(inputChecks.values());
        }
    }

    /**
     * Ends checks still running (the request failed or its client left): their qpdf is killed, and
     * they are waited for, so none writes into the request's folder while it is being removed.
     */
    private static void stop(Iterable<Future<String>> checks) {
        for (Future<String> f : checks) f.cancel(true);
        for (Future<String> f : checks) {
            if (f instanceof Check) ((Check) f).awaitEnd();
        }
    }

    /** A check run alongside the tool, under the request's bounds; knows whether it has ended. */
    private static final class Check extends java.util.concurrent.FutureTask<String> {
        private final java.util.concurrent.CountDownLatch ended = new java.util.concurrent.CountDownLatch(1);
        private final java.util.concurrent.atomic.AtomicBoolean started = new java.util.concurrent.atomic.AtomicBoolean();

        Check(java.util.concurrent.Callable<String> task) {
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

    private static void startChecks(List<Form.Upload> pdfs, String password, Work work,
            Map<Form.Upload, Future<String>> into, boolean full) {
        for (Form.Upload u : pdfs) {
            Check c = new Check(() -> full ? Qpdf.check(u.path, password, work) : Qpdf.probe(u.path, password, work));
            CHECKS.execute(c);
            into.put(u, c);
        }
    }

    private static ApiError beyondRepair(Form.Upload u, String problem, Form form) {
        int i = form.files("fileInput", "file").indexOf(u);
        return ApiError.invalidFile(u.name, "the file is damaged and could not be repaired: " + problem,
                i < 0 ? List.of() : form.clientIdOf(i));
    }

    private static String get(Future<String> f) throws IOException {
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
        if (Qpdf.run(args, work).wrote() && Files.isRegularFile(out) && Qpdf.check(out, password, work) == null) {
            return out;
        }
        Path rewritten = work.newFile(".pdf");
        try (PDDocument doc = PDDocument.load(u.path.toFile(), password == null ? "" : password, Pdfs.memory(work))) {
            if (doc.isEncrypted()) return null; // would need re-encryption with keys we do not hold
            if (doc.getNumberOfPages() == 0) return null;
            Pdfs.saveTo(doc, rewritten);
        } catch (IOException | RuntimeException e) {
            return null;
        }
        return Qpdf.check(rewritten, null, work) == null ? rewritten : null;
    }

    /** null when the result is sound; else what is wrong with it. */
    /** quick: a large batch, whose result gets the in-process look when that can judge it. */
    static String resultProblem(Result r, String password, Work work, boolean quick) throws IOException {
        if (r.file == null) return null;
        if ("application/pdf".equals(r.contentType)) {
            if (Files.size(r.file) == 0) return "the result is empty";
            String p = quick ? XrefCheck.check(r.file) : XrefCheck.UNKNOWN;
            return p == XrefCheck.UNKNOWN ? Qpdf.check(r.file, password, work) : p;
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
                    Check c = new Check(() -> {
                        String p = many ? XrefCheck.check(part) : XrefCheck.UNKNOWN;
                        return p == XrefCheck.UNKNOWN ? Qpdf.check(part, password, work) : p;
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
}

package rivor.pdf.tools.pages;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import rivor.pdf.Main;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;

/**
 * Prints, in one run: a 1000-page PDF split into single pages through the server's split-pages
 * against qpdf --split-pages on the same file, and booklet imposition of a 200-page PDF; each with
 * its time (best of a few runs) and whether the output passes qpdf --check.
 * Usage: PageToolsBench --jar J --java JAVA --scratch DIR
 */
public final class PageToolsBench {
    private PageToolsBench() {}

    private static final int RUNS = 3;

    public static void main(String[] args) throws Exception {
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--jar": Launch.jar = Path.of(args[i + 1]); break;
                case "--java": Launch.java = args[i + 1]; break;
                case "--scratch": Launch.scratchRoot = Path.of(args[i + 1]); break;
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        if (Launch.java == null) Launch.java = "java";
        Main.removeTree(Launch.scratchRoot);
        Files.createDirectories(Launch.scratchRoot);
        try {
            Http h = Launch.start().http;
            byte[] thousand = Fixtures.pdf(1000, "S");
            byte[] twoHundred = Fixtures.pdf(200, "B");
            Path input = Launch.scratchRoot.resolve("thousand.pdf");
            Files.write(input, thousand);
            // one warm-up request each, so the figures show steady work rather than class loading
            Http.expect(200, h.post("/api/v1/general/split-pages", Http.form().file("fileInput", "w.pdf", Fixtures.pdf(20, "W")).field("pageNumbers", "all")));
            Http.expect(200, h.post("/api/v1/general/booklet-imposition", Http.form().file("fileInput", "w.pdf", Fixtures.pdf(20, "W"))));

            double server = Double.MAX_VALUE;
            byte[] zip = null;
            for (int r = 0; r < RUNS; r++) {
                long t0 = System.nanoTime();
                zip = Http.expect(200, h.post("/api/v1/general/split-pages", Http.form().file("fileInput", "thousand.pdf", thousand).field("pageNumbers", "all"))).body();
                server = Math.min(server, (System.nanoTime() - t0) / 1e9);
            }
            List<String> names = Http.zipNames(zip);
            String sample = check(Http.zipEntry(zip, names.get(0)), "first") + ", " + check(Http.zipEntry(zip, names.get(names.size() - 1)), "last");

            double qpdf = Double.MAX_VALUE;
            int qpdfParts = 0;
            for (int r = 0; r < RUNS; r++) {
                Path dir = Files.createDirectories(Launch.scratchRoot.resolve("qpdf-" + r));
                long t0 = System.nanoTime();
                run(List.of("qpdf", "--split-pages", input.toString(), dir.resolve("p.pdf").toString()));
                qpdf = Math.min(qpdf, (System.nanoTime() - t0) / 1e9);
                try (var l = Files.list(dir)) {
                    qpdfParts = (int) l.count();
                }
            }
            System.out.printf("split 1000 pages into single pages: server %.2f s (%d files, %s), qpdf --split-pages %.2f s (%d files); ratio %.1fx%n",
                    server, names.size(), sample, qpdf, qpdfParts, server / qpdf);

            double booklet = Double.MAX_VALUE;
            byte[] out = null;
            for (int r = 0; r < RUNS; r++) {
                long t0 = System.nanoTime();
                out = Http.expect(200, h.post("/api/v1/general/booklet-imposition", Http.form().file("fileInput", "b.pdf", twoHundred))).body();
                booklet = Math.min(booklet, (System.nanoTime() - t0) / 1e9);
            }
            System.out.printf("booklet imposition of 200 pages: %.2f s, %d sides, %s%n", booklet, Fixtures.pages(out), check(out, "output"));
        } finally {
            Launch.stopAll();
        }
    }

    private static String check(byte[] pdf, String what) throws Exception {
        Path f = Files.createTempFile(Launch.scratchRoot, "check", ".pdf");
        Files.write(f, pdf);
        int exit = run(List.of("qpdf", "--check", f.toString()));
        return what + " " + (exit == 0 ? "passes qpdf --check" : "FAILS qpdf --check (exit " + exit + ")");
    }

    private static int run(List<String> command) throws Exception {
        List<String> cmd = new ArrayList<>(command);
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
        if (!p.waitFor(300, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException("timed out: " + cmd);
        }
        return p.exitValue();
    }
}

package rivor.pdf.tools.pages;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import rivor.pdf.Main;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;

/**
 * Prints, in one run, each row beside its reference, the two timed in turn (medians):
 * - a 500-page PDF split into single pages through the server's split-pages against
 *   qpdf --split-pages followed by zip of its files, with whether the parts pass qpdf --check;
 * - the first ten merges of a freshly started server (three seconds after its port line, as soon as a
 *   user could ask), and ten after it has served a while, against qpdf merging the same files;
 * - booklet imposition of a 200-page PDF (no reference).
 * Usage: PageToolsBench --jar J --java JAVA --scratch DIR
 */
public final class PageToolsBench {
    private PageToolsBench() {}

    private static final int RUNS = 5;
    private static final int MERGES = 10;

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
            // The font cache is kept in the app data between starts: the first server makes it, the
            // fresh one for the merges finds it, as a user's second start does.
            Path fontCache = Files.createDirectories(Launch.scratchRoot.resolve("font-cache"));
            Launch first = Launch.startWithRuntimeOptions(List.of("-Dpdfbox.fontcache=" + fontCache));
            Http h = first.http;
            split(h);
            booklet(h);
            first.stop();
            merges(fontCache);
        } finally {
            Launch.stopAll();
        }
    }

    private static void split(Http h) throws Exception {
        byte[] pdf = Fixtures.pdf(500, "S");
        Path input = Launch.scratchRoot.resolve("five-hundred.pdf");
        Files.write(input, pdf);
        // one warm-up request, so the figures show steady work rather than class loading
        Http.expect(200, h.post("/api/v1/general/split-pages", Http.form().file("fileInput", "w.pdf", Fixtures.pdf(20, "W")).field("pageNumbers", "all")));
        double[] server = new double[RUNS];
        double[] reference = new double[RUNS];
        byte[] zip = null;
        int qpdfParts = 0;
        for (int r = 0; r < RUNS; r++) {
            long t0 = System.nanoTime();
            zip = Http.expect(200, h.post("/api/v1/general/split-pages", Http.form().file("fileInput", "five-hundred.pdf", pdf).field("pageNumbers", "all"))).body();
            server[r] = seconds(t0);

            Path dir = Files.createDirectories(Launch.scratchRoot.resolve("qpdf-" + r));
            t0 = System.nanoTime();
            run(List.of("qpdf", "--split-pages", input.toString(), dir.resolve("p.pdf").toString()), null);
            List<String> zipCmd = new ArrayList<>(List.of("zip", "-q", "-j", dir.resolve("all.zip").toString()));
            try (var l = Files.list(dir)) {
                l.map(Path::toString).sorted().forEach(zipCmd::add);
            }
            run(zipCmd, null);
            reference[r] = seconds(t0);
            qpdfParts = zipCmd.size() - 4;
            Main.removeTree(dir);
        }
        List<String> names = Http.zipNames(zip);
        String sample = check(Http.zipEntry(zip, names.get(0)), "first") + ", " + check(Http.zipEntry(zip, names.get(names.size() - 1)), "last");
        row("split 500 pages into single files (" + names.size() + ", " + sample + ")", median(server),
                "qpdf --split-pages + zip (" + qpdfParts + ")", median(reference));
    }

    /** A fresh server's first merges, then later ones, each beside qpdf merging the same files. */
    private static void merges(Path fontCache) throws Exception {
        List<Path> inputs = new ArrayList<>();
        for (int i = 0; i < 10; i++) {
            Path p = Launch.scratchRoot.resolve("merge-" + i + ".pdf");
            Files.write(p, Fixtures.pdf(5, "M" + i));
            inputs.add(p);
        }
        Http.Multi form = Http.form();
        for (Path p : inputs) form.file("fileInput", p.getFileName().toString(), Files.readAllBytes(p));
        List<String> qpdf = new ArrayList<>(List.of("qpdf", "--empty", "--pages"));
        for (Path p : inputs) qpdf.add(p.toString());
        qpdf.add("--");
        qpdf.add(Launch.scratchRoot.resolve("qpdf-merged.pdf").toString());

        // started as the shell starts it: with the build's class archive when there is one
        Path archive = Launch.jar.resolveSibling(Launch.jar.getFileName().toString().replaceFirst("\\.jar$", ".jsa"));
        // and with its warm-up, which the test servers leave out
        List<String> options = new ArrayList<>(List.of("-Dpdfbox.fontcache=" + fontCache, "-Dvantorel.warmUp=true"));
        if (Files.isRegularFile(archive)) options.add("-XX:SharedArchiveFile=" + archive);
        Launch fresh = Launch.startWithRuntimeOptions(options);
        // a user's first request comes a few seconds after the app opened at the soonest
        Thread.sleep(3000);
        double[][] first = mergeRound(fresh.http, form, qpdf);
        for (int i = 0; i < 30; i++) Http.expect(200, fresh.http.post("/api/v1/general/merge-pdfs", form));
        double[][] later = mergeRound(fresh.http, form, qpdf);
        fresh.stop();
        row("first " + MERGES + " merges of 10 files after start", median(first[0]), "qpdf --empty --pages", median(first[1]));
        row(MERGES + " merges after 40 others", median(later[0]), "qpdf --empty --pages", median(later[1]));
        System.out.printf("   first merges one by one (ms): %s%n", Arrays.toString(Arrays.stream(first[0]).mapToLong(s -> Math.round(s * 1000)).toArray()));
    }

    private static double[][] mergeRound(Http h, Http.Multi form, List<String> qpdf) throws Exception {
        double[] server = new double[MERGES];
        double[] reference = new double[MERGES];
        for (int i = 0; i < MERGES; i++) {
            long t0 = System.nanoTime();
            Http.expect(200, h.post("/api/v1/general/merge-pdfs", form));
            server[i] = seconds(t0);
            t0 = System.nanoTime();
            run(qpdf, null);
            reference[i] = seconds(t0);
        }
        return new double[][] {server, reference};
    }

    private static void booklet(Http h) throws Exception {
        byte[] twoHundred = Fixtures.pdf(200, "B");
        Http.expect(200, h.post("/api/v1/general/booklet-imposition", Http.form().file("fileInput", "w.pdf", Fixtures.pdf(20, "W"))));
        double[] times = new double[3];
        byte[] out = null;
        for (int r = 0; r < times.length; r++) {
            long t0 = System.nanoTime();
            out = Http.expect(200, h.post("/api/v1/general/booklet-imposition", Http.form().file("fileInput", "b.pdf", twoHundred))).body();
            times[r] = seconds(t0);
        }
        System.out.printf("booklet imposition of 200 pages: %.2f s, %d sides, %s%n", median(times), Fixtures.pages(out), check(out, "output"));
    }

    private static void row(String what, double server, String referenceName, double reference) {
        System.out.printf("%-72s %7.3f s | %-28s %7.3f s | %5.2fx%n", what, server, referenceName, reference, server / reference);
    }

    private static double seconds(long t0) {
        return (System.nanoTime() - t0) / 1e9;
    }

    private static double median(double[] values) {
        double[] v = values.clone();
        Arrays.sort(v);
        return v[v.length / 2];
    }

    private static String check(byte[] pdf, String what) throws Exception {
        Path f = Files.createTempFile(Launch.scratchRoot, "check", ".pdf");
        Files.write(f, pdf);
        int exit = run(List.of("qpdf", "--check", f.toString()), null);
        return what + " " + (exit == 0 ? "passes qpdf --check" : "FAILS qpdf --check (exit " + exit + ")");
    }

    private static int run(List<String> command, Path dir) throws Exception {
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD);
        if (dir != null) pb.directory(dir.toFile());
        Process p = pb.start();
        if (!p.waitFor(300, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IllegalStateException("timed out: " + command);
        }
        return p.exitValue();
    }
}

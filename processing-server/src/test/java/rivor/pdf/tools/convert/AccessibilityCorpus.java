package rivor.pdf.tools.convert;

import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import rivor.pdf.testing.Corpus;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;

/**
 * Corpus run of the accessible conversion and of form detection (not part of the test command): an evenly spread
 * sample of a folder of PDFs sent to both through a real server. Inputs are judged by `qpdf --check` first; a valid
 * input must be answered (or refused only for its password), and every output must pass `qpdf --check` and be read
 * by poppler without a syntax error. Also counted: pages whose text poppler does not find in the structure.
 * Usage: java -cp test-classes:server.jar rivor.pdf.tools.convert.AccessibilityCorpus --jar J --java JAVA
 * --scratch DIR --folder CORPUS [--count 100]
 */
public final class AccessibilityCorpus {
    private AccessibilityCorpus() {}

    public static void main(String[] argv) throws Exception {
        Map<String, String> a = new TreeMap<>();
        for (int i = 0; i + 1 < argv.length; i += 2) a.put(argv[i].replaceFirst("^--", ""), argv[i + 1]);
        Launch.jar = Path.of(a.get("jar"));
        Launch.java = a.get("java");
        Launch.scratchRoot = Files.createDirectories(Path.of(a.get("scratch")));
        Path scratch = Files.createDirectories(Launch.scratchRoot.resolve("files"));
        int count = Integer.parseInt(a.getOrDefault("count", "100"));
        List<Path> files;
        try (Stream<Path> s = Files.list(Path.of(a.get("folder")))) {
            files = s.filter(p -> p.toString().toLowerCase().endsWith(".pdf")).sorted().collect(Collectors.toList());
        }
        List<Path> sample = new ArrayList<>();
        for (int i = 0; i < count && i < files.size(); i++) sample.add(files.get((int) ((long) i * files.size() / Math.min(count, files.size()))));

        Map<String, List<String>> tally = new TreeMap<>();
        Launch server = Launch.start();
        try {
            for (Path f : sample) {
                String name = f.getFileName().toString();
                byte[] in = Files.readAllBytes(f);
                boolean valid = Corpus.checkExit(scratch, in, null) != 2;
                HttpResponse<byte[]> ua = server.http.postWithin(java.time.Duration.ofSeconds(120), "/api/v1/convert/pdf/ua",
                        Http.form().file("fileInput", name, in).field("profile", "ua1"));
                record(tally, "pdf-to-ua", name, judge(scratch, in, valid, ua, true));
                HttpResponse<byte[]> fields = server.http.postWithin(java.time.Duration.ofSeconds(120),
                        "/api/v1/form/form-detection/detect", Http.form().file("file", name, in).field("applyToPdf", "true"));
                record(tally, "form detection", name, judge(scratch, in, valid, fields, false));
            }
        } finally {
            Launch.stopAll();
        }
        System.out.println("\n" + sample.size() + " files");
        tally.forEach((k, v) -> System.out.println(v.size() + "\t" + k + (k.contains("VALID") || k.contains("outside")
                ? "\t" + String.join(", ", v.subList(0, Math.min(10, v.size()))) : "")));
        long bad = tally.entrySet().stream().filter(e -> e.getKey().contains("VALID"))
                .mapToLong(e -> e.getValue().size()).sum();
        System.exit(bad == 0 ? 0 : 1);
    }

    static void record(Map<String, List<String>> tally, String tool, String name, String verdict) {
        String detail = verdict.contains("\t") ? verdict.substring(verdict.indexOf('\t') + 1) : "";
        String key = tool + ": " + (detail.isEmpty() ? verdict : verdict.substring(0, verdict.indexOf('\t')));
        tally.computeIfAbsent(key, k -> new ArrayList<>()).add(detail.isEmpty() ? name : name + " " + detail);
        System.out.println(key + "\t" + name);
    }

    /** The verdict on one answer; a refusal of a valid input carries the server's words after a tab. */
    static String judge(Path scratch, byte[] in, boolean valid, HttpResponse<byte[]> r, boolean tagged) throws Exception {
        String body = r.statusCode() == 200 ? "" : Http.text(r);
        if (r.statusCode() == 200) {
            String syntax = Corpus.popplerSyntaxError(scratch, r.body());
            // a complaint poppler already has about the input is the input's, not the tool's
            if (syntax != null && popplerComplaints(scratch, in).contains(syntax.replaceAll("\\(\\d+\\)", ""))) syntax = null;
            if (Corpus.checkExit(scratch, r.body(), null) == 2) return "INVALID OUTPUT (qpdf --check)";
            if (syntax != null) return "INVALID OUTPUT (poppler: " + syntax + ")";
            if (!tagged) return "written";
            return untaggedPages(r.body(), scratch) == 0 ? "converted, all text in the structure" : "converted, some text outside the structure";
        }
        if (body.contains("\"pdf-encrypted\"") || body.contains("\"pdf-password\"")) return "refused: needs its password";
        if (!valid) return "damaged input: " + r.statusCode() + (body.contains("\"invalid-file\"") ? " invalid-file" : " OTHER");
        return "VALID INPUT REFUSED " + r.statusCode() + "\t" + body;
    }

    static Set<String> popplerComplaints(Path scratch, byte[] pdf) throws Exception {
        Set<String> out = new java.util.HashSet<>();
        Path f = Files.createTempFile(scratch, "in", ".pdf");
        Files.write(f, pdf);
        Process p = new ProcessBuilder("pdftotext", f.toString(), "/dev/null").redirectErrorStream(true).start();
        for (String line : new String(p.getInputStream().readAllBytes(), java.nio.charset.StandardCharsets.UTF_8).split("\n")) {
            if (line.startsWith("Syntax Error")) out.add(line.replaceAll("\\(\\d+\\)", ""));
        }
        p.waitFor();
        Files.delete(f);
        return out;
    }

    /** Pages whose words (as pdftotext reads them) are not all found in the text of the structure tree. */
    static int untaggedPages(byte[] pdf, Path scratch) throws Exception {
        int pages;
        try (var d = rivor.pdf.testing.Fixtures.load(pdf)) {
            pages = d.getNumberOfPages();
        }
        int outside = 0;
        for (int p = 1; p <= Math.min(pages, 5); p++) {
            if (!AccessibilityTests.outsideStructure(pdf, scratch, p).isEmpty()) outside++;
        }
        return outside;
    }
}

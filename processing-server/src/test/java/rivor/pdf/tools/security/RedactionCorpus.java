package rivor.pdf.tools.security;

import java.awt.Color;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.apache.pdfbox.pdmodel.PDDocument;

/**
 * Corpus run of automatic redaction (not part of the test command): redacts a common word from every PDF of a
 * folder and tallies what happened. For each file that opens: the redaction runs, the result is read back by
 * the redaction's own check, by `qpdf --check` and by `pdftotext` (whole-word search of the word).
 * Usage: java -cp test-classes:server.jar rivor.pdf.tools.security.RedactionCorpus FOLDER [WORD] [EVERY-NTH]
 */
public final class RedactionCorpus {
    private RedactionCorpus() {}

    public static void main(String[] args) throws Exception {
        Path folder = Path.of(args[0]);
        String word = args.length > 1 ? args[1] : "the";
        int every = args.length > 2 ? Integer.parseInt(args[2]) : 1;
        List<Path> files;
        try (Stream<Path> s = Files.list(folder)) {
            files = s.filter(p -> p.toString().toLowerCase().endsWith(".pdf")).sorted().collect(Collectors.toList());
        }
        List<Path> sample = new ArrayList<>();
        for (int i = 0; i < files.size(); i += every) sample.add(files.get(i));
        Pattern p = Pattern.compile("(?<![\\p{L}\\p{N}_])(?:" + Pattern.quote(word) + ")(?![\\p{L}\\p{N}_])",
                Pattern.CASE_INSENSITIVE | Pattern.UNICODE_CASE);
        Path scratch = Files.createTempDirectory("redaction-corpus");
        Map<String, Integer> tally = new TreeMap<>();
        Map<String, List<String>> examples = new TreeMap<>();
        ExecutorService pool = Executors.newSingleThreadExecutor(r -> {
            Thread t = new Thread(r);
            t.setDaemon(true);
            return t;
        });
        for (Path f : sample) {
            Future<String> job = pool.submit(() -> one(f, p, word, scratch));
            String outcome;
            try {
                outcome = job.get(60, TimeUnit.SECONDS);
            } catch (java.util.concurrent.TimeoutException e) {
                job.cancel(true);
                pool.shutdownNow();
                pool = Executors.newSingleThreadExecutor();
                outcome = "timed out";
            } catch (java.util.concurrent.ExecutionException e) {
                outcome = "error: " + e.getCause().getClass().getSimpleName();
            }
            String kind = outcome.replaceAll(":.*", "");
            System.err.println(f.getFileName() + ": " + outcome);
            tally.merge(kind, 1, Integer::sum);
            examples.computeIfAbsent(kind, k -> new ArrayList<>());
            if (examples.get(kind).size() < 8) examples.get(kind).add(f.getFileName() + " (" + outcome + ")");
        }
        System.out.println("files: " + sample.size() + " of " + files.size() + ", word '" + word + "'");
        for (Map.Entry<String, Integer> e : tally.entrySet()) {
            System.out.println(e.getKey() + ": " + e.getValue());
            if (!e.getKey().equals("clean")) for (String x : examples.get(e.getKey())) System.out.println("    " + x);
        }
        pool.shutdownNow();
    }

    private static String one(Path f, Pattern p, String word, Path scratch) throws Exception {
        Path out = scratch.resolve("out.pdf");
        Set<String> words = new LinkedHashSet<>(List.of(word));
        Map<String, Integer> elsewhere;
        try (PDDocument doc = PDDocument.load(f.toFile())) {
            if (doc.isEncrypted()) doc.setAllSecurityToBeRemoved(true);
            elsewhere = RedactTool.redact(doc, List.of(p), Color.BLACK, 0.1f, false, words);
            doc.getDocument().setIsXRefStream(false);
            doc.save(out.toFile());
        } catch (org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException e) {
            return "password";
        } catch (IOException e) {
            return "unreadable: " + e.getMessage();
        }
        Set<String> left;
        try (PDDocument back = PDDocument.load(out.toFile())) {
            left = RedactionCheck.leftovers(back, List.of(p), words, true);
        }
        String inCheck = run(List.of("qpdf", "--check", f.toString()));
        String outCheck = run(List.of("qpdf", "--check", out.toString()));
        boolean inOk = inCheck.startsWith("0:");
        if (inOk && !outCheck.startsWith("0:") && !outCheck.startsWith("3:")) return "qpdf check fails on output: " + outCheck;
        String text = run(List.of("pdftotext", "-q", out.toString(), "-"));
        boolean shown = p.matcher(text).find();
        if (!left.isEmpty()) return "refused by the check: " + left;
        if (shown) return "pdftotext still shows it: " + text.length();
        return elsewhere.isEmpty() ? "clean" : "clean, changed elsewhere: " + elsewhere;
    }

    private static String run(List<String> cmd) throws Exception {
        Process pr = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        byte[] o = pr.getInputStream().readAllBytes();
        if (!pr.waitFor(60, TimeUnit.SECONDS)) pr.destroyForcibly();
        String s = new String(o, StandardCharsets.UTF_8);
        return pr.exitValue() + ": " + (s.length() > 300 ? s.substring(0, 300) : s);
    }
}

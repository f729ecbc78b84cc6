package rivor.pdf.programs;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Work;

/**
 * qpdf as this server uses it: page-level work, structure checks and recovery of damaged files.
 * Arguments go through an argument file in the request's work folder, so long page lists and
 * passwords never appear on a command line.
 */
public final class Qpdf {
    /** A password for the argument file (one that cannot be written there is left out: the check then says nothing). */
    public static void addPassword(List<String> args, String password) {
        if (password != null && !password.isEmpty() && password.indexOf('\n') < 0 && password.indexOf('\r') < 0) {
            args.add("--password=" + password);
        }
    }

    /** Finished cleanly. */
    public static final int OK = 0;
    /** Finished, with warnings about the input (qpdf recovered from damage). */
    public static final int WARNINGS = 3;

    /** The program. */
    public static final String PROGRAM = "qpdf";

    private Qpdf() {}

    /** Errors found: the file is damaged in a way readers may not recover from. */
    public static final int ERRORS = 2;

    /** The exit code and the program's own words (the request's folder left out of them). */
    public static final class Run {
        public final int exit;
        final String log;

        Run(int exit, String log) {
            this.exit = exit;
            this.log = log;
        }

        public boolean wrote() {
            return exit == OK || exit == WARNINGS;
        }

        /** The first complaint (an error before any warning), for an error message. */
        public String firstProblem() {
            String warning = null;
            for (String line : log.split("\n")) {
                String l = line.trim();
                if (l.startsWith("ERROR:") || l.contains(" ERROR") || l.startsWith("qpdf:") && !l.contains("operation succeeded")
                        && !l.contains("errors detected") && !l.contains("warnings")) {
                    return cut(l);
                }
                if (warning == null && l.startsWith("WARNING:")) warning = cut(l);
            }
            return warning != null ? warning : "qpdf exit " + exit;
        }

        private static String cut(String l) {
            return l.length() > 200 ? l.substring(0, 200) + "..." : l;
        }
    }

    /** Runs qpdf with the given arguments (one per line of the argument file). */
    public static Run run(List<String> args, Work work) throws IOException {
        Path argFile = Proc.argumentFile(args, work);
        Path log = work.newFile(".log");
        int exit = Proc.run(List.of(PROGRAM, "@" + argFile), log, work, "qpdf");
        Files.deleteIfExists(argFile);
        String words;
        try (java.io.InputStream in = Files.newInputStream(log)) {
            words = new String(in.readNBytes(64 * 1024), StandardCharsets.UTF_8);
        }
        Files.deleteIfExists(log);
        return new Run(exit, work.scrub(words));
    }

    /** What the structure check found in a file. */
    public static final class Verdict {
        /** Damage readers may not recover from (qpdf --check fails). */
        public final boolean errors;
        /** The first complaint, warnings included; null for a clean file. */
        public final String problem;
        /** Page contents that do not decode or parse: their object numbers and generations. */
        public final List<long[]> brokenContents;
        /** How the file is locked, as {@link Qpdf#lock} tells; null when the check was given a password. */
        public final Lock lock;

        Verdict(boolean errors, String problem, List<long[]> brokenContents, Lock lock) {
            this.errors = errors;
            this.problem = problem;
            this.brokenContents = brokenContents;
            this.lock = lock;
        }
    }

    /**
     * The lock as the check, run without a password, found it: the password is asked for, or the file
     * opened and its encryption was shown ("R = " leads qpdf's lines about it).
     */
    private static Lock lockShown(Run r) {
        if (r.log.contains("invalid password")) return Lock.PASSWORD;
        for (String line : r.log.split("\n")) if (line.startsWith("R = ")) return Lock.RESTRICTED;
        return Lock.NONE;
    }

    private static final java.util.regex.Pattern CONTENT_ERROR =
            java.util.regex.Pattern.compile("ERROR: page \\d+: content stream \\(content stream object (\\d+) (\\d+)\\)");

    /**
     * The structure check, as qpdf --check does it: the file read through, its page tree walked, its
     * page contents parsed and its streams decoded. Warnings (damage qpdf recovered from: a rebuilt
     * cross-reference table, odd linearization hints) are told apart from errors. An encrypted file
     * opened without its password says nothing about damage: clean.
     */
    public static Verdict examine(Path pdf, String password, Work work) throws IOException {
        List<String> args = new ArrayList<>(List.of("--check"));
        addPassword(args, password);
        args.add(pdf.toString());
        Run r = run(args, work);
        if (r.exit > 128 && password != null && !password.isEmpty()) {
            // qpdf itself died (a signal) checking an encrypted file, as it does on some streams that do not
            // decode: that says nothing of the file, whose decrypted copy is judged instead
            Path plain = work.newFile(".pdf");
            try {
                List<String> decrypt = new ArrayList<>(List.of("--decrypt"));
                addPassword(decrypt, password);
                decrypt.add(pdf.toString());
                decrypt.add(plain.toString());
                if (run(decrypt, work).wrote()) return examine(plain, null, work);
            } finally {
                Files.deleteIfExists(plain);
            }
        }
        Lock lock = password == null || password.isEmpty() ? lockShown(r) : null;
        if (r.exit == OK || r.log.contains("invalid password")) return new Verdict(false, null, List.of(), lock);
        List<long[]> broken = new ArrayList<>();
        java.util.regex.Matcher m = CONTENT_ERROR.matcher(r.log);
        while (m.find()) broken.add(new long[] {Long.parseLong(m.group(1)), Long.parseLong(m.group(2))});
        return new Verdict(r.exit != WARNINGS, r.firstProblem(), broken, lock);
    }

    /** null when the file is sound (no errors; warnings are no failure), else the first error. */
    public static String check(Path pdf, String password, Work work) throws IOException {
        Verdict v = examine(pdf, password, work);
        return v.errors ? v.problem : null;
    }

    /**
     * A quick look at the structure: every object parsed and the page tree walked, streams left
     * undecoded (a full check decodes them all). null when nothing was found, else the first problem.
     */
    public static String probe(Path pdf, String password, Work work) throws IOException {
        Path json = work.newFile(".json");
        // "pagelabels" walks the page tree; "pages" would also follow the outline, which never
        // ends when its items point at each other
        List<String> args = new ArrayList<>(List.of("--json=2", "--json-key=qpdf", "--json-key=pagelabels"));
        addPassword(args, password);
        args.add(pdf.toString());
        args.add(json.toString());
        Run r = run(args, work);
        Files.deleteIfExists(json);
        if (r.exit == OK || r.log.contains("invalid password")) return null;
        return r.firstProblem();
    }

    /** How a file is locked. */
    public enum Lock { NONE, RESTRICTED, PASSWORD }

    public static Lock lock(Path pdf, Work work) throws IOException {
        switch (run(List.of("--requires-password", pdf.toString()), work).exit) {
            case 0: return Lock.PASSWORD;
            case 3: return Lock.RESTRICTED;
            default: return Lock.NONE;
        }
    }

    /**
     * Whether the file cannot be opened without a password that was not given (or was wrong). qpdf
     * judges this for files whose encryption the PDF library misreads (an unusual key length, for
     * instance, which it decrypts into nonsense instead of asking for the password).
     */
    public static boolean lockedAgainst(Path pdf, String password, Work work) throws IOException {
        if (lock(pdf, work) != Lock.PASSWORD) return false;
        if (password == null || password.isEmpty()) return true;
        List<String> args = new ArrayList<>();
        addPassword(args, password);
        args.addAll(List.of("--show-npages", pdf.toString()));
        return run(args, work).log.contains("invalid password");
    }

    /**
     * The number of pages as the page tree root gives it (qpdf reads its /Count); -1 when qpdf cannot read
     * the file or the count is beyond any document (a damaged root, which a repaired copy mends).
     */
    public static int pageCount(Path pdf, Work work) throws IOException {
        return pageCount(pdf, null, work);
    }

    /** The same for a file opened with its password. */
    public static int pageCount(Path pdf, String password, Work work) throws IOException {
        List<String> args = new ArrayList<>();
        addPassword(args, password);
        args.addAll(List.of("--show-npages", pdf.toString()));
        Run r = run(args, work);
        if (!r.wrote()) return -1;
        for (String line : r.log.split("\n")) {
            String l = line.trim();
            if (l.matches("\\d{1,18}")) {
                long n = Long.parseLong(l);
                return n > Integer.MAX_VALUE ? -1 : (int) n;
            }
        }
        return -1;
    }

    /** Page numbers for --pages, consecutive runs written as ranges ("1-4,7,7,3"). */
    public static String pageSpec(List<Integer> pages) {
        StringBuilder sb = new StringBuilder();
        int i = 0;
        while (i < pages.size()) {
            int start = pages.get(i);
            int j = i;
            while (j + 1 < pages.size() && pages.get(j + 1) == pages.get(j) + 1) j++;
            if (sb.length() > 0) sb.append(',');
            sb.append(start);
            if (j > i) sb.append('-').append(pages.get(j));
            i = j + 1;
        }
        return sb.toString();
    }
}

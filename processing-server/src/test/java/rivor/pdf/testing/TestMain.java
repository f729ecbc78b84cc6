package rivor.pdf.testing;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import rivor.pdf.Main;
import rivor.pdf.document.CorpusTests;
import rivor.pdf.http.ConfigTests;
import rivor.pdf.http.FontTests;
import rivor.pdf.http.HostileInputTests;
import rivor.pdf.http.ProtocolTests;
import rivor.pdf.mobile.MobileSessionTests;
import rivor.pdf.tools.attachments.AttachmentToolTests;
import rivor.pdf.tools.content.ContentToolTests;
import rivor.pdf.tools.convert.ConversionTests;
import rivor.pdf.tools.convert.ConvertToolTests;
import rivor.pdf.tools.forms.FormToolTests;
import rivor.pdf.tools.layout.LayoutToolTests;
import rivor.pdf.tools.pages.PageToolTests;
import rivor.pdf.tools.security.RedactionToolTests;
import rivor.pdf.tools.security.SecurityToolTests;
import rivor.pdf.tools.signing.SignatureToolTests;

/**
 * Runs one group of the processing server's tests: each group starts the real archive the way
 * the shell does and talks to it over HTTP. Usage: TestMain --jar J --java JAVA --group G --scratch DIR [--all-fonts true]
 */
public final class TestMain {
    /** One named check. */
    @FunctionalInterface
    public interface Case {
        void run() throws Exception;
    }

    private final List<String> failures = new ArrayList<>();
    private int passed;

    public void check(String name, Case c) {
        long t0 = System.nanoTime();
        try {
            c.run();
            passed++;
            System.out.printf("PASS %s (%d ms)%n", name, (System.nanoTime() - t0) / 1_000_000);
        } catch (Throwable t) {
            failures.add(name);
            System.out.println("FAIL " + name + ": " + t);
            t.printStackTrace(System.out);
        }
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> a = new LinkedHashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2) a.put(args[i].replaceFirst("^--", ""), args[i + 1]);
        Launch.jar = Path.of(a.get("jar"));
        Launch.java = a.getOrDefault("java", "java");
        Launch.scratchRoot = Path.of(a.get("scratch"));
        Main.removeTree(Launch.scratchRoot);
        TestMain t = new TestMain();
        switch (a.get("group")) {
            case "protocol": ProtocolTests.run(t); break;
            case "config": ConfigTests.run(t); break;
            case "pages": PageToolTests.run(t); break;
            case "attachments": AttachmentToolTests.run(t); break;
            case "forms": FormToolTests.run(t); break;
            case "layout": LayoutToolTests.run(t); break;
            case "mobile": MobileSessionTests.run(t); break;
            case "security": SecurityToolTests.run(t); break;
            case "signatures": SignatureToolTests.run(t); break;
            case "content": ContentToolTests.run(t); break;
            case "redaction": RedactionToolTests.run(t, Launch.scratchRoot); break;
            case "convert": ConvertToolTests.run(t); break;
            case "conversions": ConversionTests.run(t); break;
            case "hostile": HostileInputTests.run(t); break;
            case "corpus": CorpusTests.run(t, Launch.scratchRoot); break;
            case "safety": CorpusTests.runSafety(t, Launch.scratchRoot); break;
            case "fonts": FontTests.run(t, Boolean.parseBoolean(a.getOrDefault("all-fonts", "false"))); break;
            default: throw new IllegalArgumentException("unknown group " + a.get("group"));
        }
        System.out.printf("%d passed, %d failed%s%n", t.passed, t.failures.size(),
                t.failures.isEmpty() ? "" : ": " + t.failures);
        Launch.stopAll();
        System.exit(t.failures.isEmpty() ? 0 : 1);
    }

    public static void assertTrue(boolean cond, String what) {
        if (!cond) throw new AssertionError(what);
    }

    public static void assertEquals(Object expected, Object actual, String what) {
        if (expected == null ? actual != null : !expected.equals(actual)) {
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
    }

    public static void assertNear(double expected, double actual, double tolerance, String what) {
        if (Math.abs(expected - actual) > tolerance) {
            throw new AssertionError(what + ": expected " + expected + " but was " + actual);
        }
    }

    public static void assertContains(String haystack, String needle, String what) {
        if (haystack == null || !haystack.contains(needle)) {
            throw new AssertionError(what + ": <" + needle + "> not found in <" + haystack + ">");
        }
    }
}

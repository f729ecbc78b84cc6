package rivor.pdf.http;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;
import rivor.pdf.Settings;

/** The temporary folder of one request; removed with everything in it when the request ends. */
public final class Work {
    public final Path dir;
    public final Settings settings;
    private final AtomicInteger counter = new AtomicInteger();
    /** Inputs a tool had to recover from damage while reading them (their names). */
    public final java.util.Set<String> repaired = java.util.concurrent.ConcurrentHashMap.newKeySet();

    private final java.util.regex.Pattern scrubber;
    /** The structure checks of the inputs that run while the tool works, by input file. */
    private final java.util.Map<Path, java.util.concurrent.Future<?>> inputChecks = new java.util.concurrent.ConcurrentHashMap<>();

    public Work(Path dir, Settings settings) {
        this.dir = dir;
        this.settings = settings;
        this.scrubber = java.util.regex.Pattern.compile(java.util.regex.Pattern.quote(dir.toString()) + "[^\\s:,()'\"]*");
    }

    /**
     * A program's words without this request's folder: a path in it becomes "the file", so no answer
     * shows where the server keeps its files.
     */
    public String scrub(String text) {
        if (text == null) return null;
        return scrubber.matcher(text).replaceAll("the file");
    }

    /** Notes the structure check started for an input, so the tool can read what it found instead of asking qpdf again. */
    public void checking(Path input, java.util.concurrent.Future<?> check) {
        inputChecks.put(input, check);
    }

    /** The structure check running for this input, or null. */
    public java.util.concurrent.Future<?> checkOf(Path input) {
        return inputChecks.get(input);
    }

    public Path newFile(String suffix) {
        return dir.resolve("f" + counter.incrementAndGet() + suffix);
    }

    public Path newDir(String prefix) throws IOException {
        return Files.createDirectory(dir.resolve(prefix + counter.incrementAndGet()));
    }
}

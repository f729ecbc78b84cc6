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

    public Work(Path dir, Settings settings) {
        this.dir = dir;
        this.settings = settings;
    }

    public Path newFile(String suffix) {
        return dir.resolve("f" + counter.incrementAndGet() + suffix);
    }

    public Path newDir(String prefix) throws IOException {
        return Files.createDirectory(dir.resolve(prefix + counter.incrementAndGet()));
    }
}

package rivor.pdf.programs;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import rivor.pdf.document.Names;
import rivor.pdf.document.NaturalOrder;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Work;

/**
 * Unpacking uploaded archives (web pages as ZIP, comic books as CBZ and CBR) into a request's folder,
 * with the limits of the interface's own ZIP intake: no entry above 100 MiB, no more than 500 MiB in
 * all, counted on the bytes really inflated. Entry names never leave the target folder.
 */
public final class Archives {
    static final long MAX_ENTRY_BYTES = 100L << 20;
    static final long MAX_TOTAL_BYTES = 500L << 20;
    static final int MAX_ENTRIES = 10_000;

    private Archives() {}

    private static ApiError tooLarge(String name, String what) {
        return new ApiError(413, "too-large", "The archive " + name + " " + what);
    }

    /** The folder-relative path of an entry name, or null for names that would leave the folder. */
    public static Path inside(Path dir, String entryName) {
        String n = entryName.replace('\\', '/');
        while (n.startsWith("/")) n = n.substring(1);
        if (n.isEmpty() || n.matches("^[A-Za-z]:.*")) return null;
        Path p = dir.resolve(n).normalize();
        return p.startsWith(dir) && !p.equals(dir) ? p : null;
    }

    /** Unpacks a ZIP upload into a new folder of the request; answers the folder. */
    public static Path unzip(Form.Upload u, Work work) throws IOException {
        Path dir = work.newDir("unzip");
        long total = 0;
        int entries = 0;
        byte[] buf = new byte[64 * 1024];
        try (InputStream in = Files.newInputStream(u.path); ZipInputStream z = new ZipInputStream(in)) {
            for (ZipEntry e = z.getNextEntry(); e != null; e = z.getNextEntry()) {
                Limits.checkpoint();
                if (++entries > MAX_ENTRIES) throw tooLarge(u.name, "has more than " + MAX_ENTRIES + " entries");
                Path target = inside(dir, e.getName());
                if (target == null) continue;
                if (e.isDirectory()) {
                    Files.createDirectories(target);
                    continue;
                }
                Files.createDirectories(target.getParent());
                long size = 0;
                try (OutputStream out = Files.newOutputStream(target)) {
                    for (int n; (n = z.read(buf)) > 0; ) {
                        size += n;
                        total += n;
                        if (size > MAX_ENTRY_BYTES) {
                            throw tooLarge(u.name, "holds \"" + e.getName() + "\", larger than "
                                    + Names.formatBytes(MAX_ENTRY_BYTES) + " unpacked");
                        }
                        if (total > MAX_TOTAL_BYTES) {
                            throw tooLarge(u.name, "unpacks to more than " + Names.formatBytes(MAX_TOTAL_BYTES));
                        }
                        out.write(buf, 0, n);
                    }
                }
            }
        } catch (java.util.zip.ZipException e) {
            throw ApiError.invalidFile(u.name, "not a readable ZIP archive: " + e.getMessage(), List.of());
        }
        if (entries == 0) throw ApiError.invalidFile(u.name, "not a ZIP archive, or an empty one", List.of());
        return dir;
    }

    /**
     * Unpacks any archive unar reads (RAR for CBR): its listing is checked against the limits first,
     * and what was written is checked again; links in it are ignored.
     */
    public static Path unar(Form.Upload u, Work work) throws IOException {
        Programs.require("lsar", "unar");
        Path listing = work.newFile(".json");
        int rc = Proc.run(List.of("lsar", "-j", u.path.toString()), listing, work, "unar (lsar)");
        JsonNode root;
        try {
            root = new ObjectMapper().readTree(listing.toFile());
        } catch (IOException e) {
            root = null;
        }
        if (rc != 0 || root == null || !root.path("lsarContents").isArray()) {
            throw ApiError.invalidFile(u.name, "not an archive that can be read", List.of());
        }
        long total = 0;
        int entries = 0;
        for (JsonNode e : root.path("lsarContents")) {
            if (++entries > MAX_ENTRIES) throw tooLarge(u.name, "has more than " + MAX_ENTRIES + " entries");
            long size = e.path("XADFileSize").asLong(0);
            if (size > MAX_ENTRY_BYTES) {
                throw tooLarge(u.name, "holds \"" + e.path("XADFileName").asText() + "\", larger than "
                        + Names.formatBytes(MAX_ENTRY_BYTES) + " unpacked");
            }
            total += size;
            if (total > MAX_TOTAL_BYTES) throw tooLarge(u.name, "unpacks to more than " + Names.formatBytes(MAX_TOTAL_BYTES));
        }
        Path dir = work.newDir("unar");
        // The listing's sizes are the archive's own word: what unar writes is watched while it writes,
        // and it is stopped as soon as that passes the bound.
        rc = Proc.run(List.of("unar", "-q", "-f", "-D", "-o", dir.toString(), u.path.toString()), work.newFile(".log"), work,
                () -> {
                    if (written(dir) > MAX_TOTAL_BYTES) {
                        throw tooLarge(u.name, "unpacks to more than " + Names.formatBytes(MAX_TOTAL_BYTES));
                    }
                }, "unar");
        if (rc != 0) throw ApiError.invalidFile(u.name, "the archive could not be unpacked", List.of());
        return dir;
    }

    /** The bytes of the files below a folder (links not followed; files that vanish meanwhile count nothing). */
    static long written(Path dir) throws IOException {
        long[] total = {0};
        try (Stream<Path> s = Files.walk(dir)) {
            s.forEach(p -> {
                try {
                    java.nio.file.attribute.BasicFileAttributes a =
                            Files.readAttributes(p, java.nio.file.attribute.BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
                    if (a.isRegularFile()) total[0] += a.size();
                } catch (IOException e) {
                    // gone meanwhile
                }
            });
        } catch (java.io.UncheckedIOException e) {
            // a folder vanished meanwhile: counted next time
        }
        return total[0];
    }

    /** The regular files below a folder (links are not followed), in natural name order of their paths. */
    public static List<Path> regularFiles(Path dir) throws IOException {
        List<Path> out = new ArrayList<>();
        try (Stream<Path> s = Files.walk(dir)) {
            s.filter(p -> Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS)).forEach(out::add);
        }
        out.sort((a, b) -> NaturalOrder.INSTANCE.compare(dir.relativize(a).toString(), dir.relativize(b).toString()));
        return out;
    }
}

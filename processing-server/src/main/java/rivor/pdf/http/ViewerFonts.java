package rivor.pdf.http;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import javax.servlet.http.HttpServletResponse;

/**
 * The web viewer's fallback fonts under /fonts/: a fixed list of file names read from the "fonts"
 * folder beside the server's archive. Request paths are only ever compared with that list, never
 * used to build a file path. Public static data, answered to the same origins as the API.
 */
final class ViewerFonts {
    static final String PREFIX = "/fonts/";
    static final List<String> NAMES = List.of(
            "NotoSans-Regular.ttf",
            "NotoSansArabic-Regular.ttf",
            "NotoSansHebrew-Regular.ttf",
            "NotoSansThai-Regular.ttf",
            "NotoSansJP-Regular.ttf",
            "NotoSansKR-Regular.ttf",
            "NotoSansSC-Regular.ttf",
            "NotoSansTC-Regular.ttf");
    static final String CACHE_CONTROL = "public, max-age=31536000, immutable";

    private final Path dir; // may be null: every font is then missing

    ViewerFonts(Path dir) {
        this.dir = dir;
    }

    /** The "fonts" folder beside the archive this class was loaded from. */
    static ViewerFonts besideArchive() {
        try {
            Path archive = Path.of(ViewerFonts.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            Path parent = archive.getParent();
            Path dir = parent == null ? null : parent.resolve("fonts");
            long found = dir == null ? 0 : NAMES.stream().filter(n -> Files.isRegularFile(dir.resolve(n))).count();
            Log.info("Viewer fonts: " + found + " of " + NAMES.size() + " in " + dir);
            return new ViewerFonts(dir);
        } catch (URISyntaxException | SecurityException | NullPointerException | IllegalArgumentException e) {
            Log.warn("Cannot locate the viewer fonts folder: " + e);
            return new ViewerFonts(null);
        }
    }

    /** Answers GET or HEAD for /fonts/<name>; the caller has already checked the path prefix and the origin. */
    void serve(HttpServletResponse resp, String method, String rawPath) throws IOException {
        String name = rawPath.substring(PREFIX.length());
        int i = NAMES.indexOf(name);
        Path file = i < 0 || dir == null ? null : dir.resolve(NAMES.get(i));
        if (file == null || !Files.isRegularFile(file)) throw new ApiError(404, "not-found", "No such font: " + rawPath);
        boolean head = method.equals("HEAD");
        if (!head && !method.equals("GET")) throw new ApiError(405, "method-not-allowed", "Use GET for " + rawPath);

        long size = Files.size(file);
        resp.setStatus(200);
        resp.setContentType(contentType(file));
        resp.setHeader("Cache-Control", CACHE_CONTROL);
        resp.setHeader("X-Content-Type-Options", "nosniff");
        resp.setContentLengthLong(size);
        if (head) return;
        try (OutputStream out = resp.getOutputStream()) {
            Files.copy(file, out);
        }
    }

    /** OpenType fonts with PostScript outlines start with "OTTO"; everything else here is TrueType. */
    static String contentType(Path file) throws IOException {
        byte[] tag = new byte[4];
        int n;
        try (InputStream in = Files.newInputStream(file)) {
            n = in.readNBytes(tag, 0, 4);
        }
        return n == 4 && tag[0] == 'O' && tag[1] == 'T' && tag[2] == 'T' && tag[3] == 'O' ? "font/otf" : "font/ttf";
    }
}

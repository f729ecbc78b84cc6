package rivor.pdf.programs;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Work;

/**
 * WebP pictures, which Java's image library neither reads nor writes, through ImageMagick. Each call
 * names the coder on both sides, so an upload is only ever decoded as WebP.
 */
public final class WebP {
    /** ImageMagick's command: "magick" (version 7), else Debian's version 6 "convert-im6.q16". */
    static final List<String> PROGRAMS = List.of("magick", "convert-im6.q16");
    /** The requirement as tools declare it: either command. */
    public static final String PROGRAM = String.join(Programs.EITHER, PROGRAMS);

    private WebP() {}

    public static String program() {
        for (String p : PROGRAMS) if (Programs.find(p) != null) return p;
        return null;
    }

    public static void require() {
        if (program() == null) {
            throw new ApiError(503, "dependency-missing", "ImageMagick is not installed on this machine, so WebP pictures are unavailable");
        }
    }

    public static Path toPng(Path webp, Work work) throws IOException {
        Path out = work.newFile(".png");
        run("webp:" + webp, "png:" + out, work);
        return out;
    }

    public static void fromPng(Path png, Path out, Work work) throws IOException {
        run("png:" + png, "webp:" + out, work);
    }

    private static void run(String from, String to, Work work) throws IOException {
        require();
        Path log = work.newFile(".log");
        int rc = Proc.run(List.of(program(), from, to), log, work, "ImageMagick");
        Path written = Path.of(to.substring(to.indexOf(':') + 1));
        if (rc != 0 || !Files.isRegularFile(written) || Files.size(written) == 0) {
            throw new ApiError(422, "invalid-file", "ImageMagick could not convert the WebP picture: " + Proc.tail(log).trim());
        }
    }
}

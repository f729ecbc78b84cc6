package rivor.pdf.programs;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Work;

/** Outlook messages (.msg, an OLE2 compound file) turned into plain e-mail (.eml) by msgconvert. */
public final class OutlookMail {
    private static final byte[] OLE2 = {(byte) 0xD0, (byte) 0xCF, 0x11, (byte) 0xE0, (byte) 0xA1, (byte) 0xB1, 0x1A, (byte) 0xE1};

    private OutlookMail() {}

    /** Whether the file starts as an OLE2 compound file, the container every .msg is. */
    public static boolean isCompoundFile(Path file) throws IOException {
        try (InputStream in = Files.newInputStream(file)) {
            return Arrays.equals(in.readNBytes(OLE2.length), OLE2);
        }
    }

    /**
     * The message as .eml, written in a folder of its own inside the request's folder. The program only ever
     * sees a copy named by us, so the upload's name cannot reach its arguments.
     */
    public static Path toEml(Path msg, String name, Work work) throws IOException {
        if (!isCompoundFile(msg)) throw ApiError.invalidFile(name, "it is not an Outlook message (.msg)", List.of());
        Path dir = work.newDir("outlook");
        Path in = dir.resolve("message.msg");
        Path out = dir.resolve("message.eml");
        Files.copy(msg, in);
        Path log = dir.resolve("msgconvert.log");
        int rc = Proc.run(List.of("msgconvert", "--outfile", out.toString(), in.toString()), log, work, "msgconvert");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            throw ApiError.invalidFile(name, "msgconvert could not read it: " + Proc.tail(log).trim(), List.of());
        }
        // A damaged file still leaves msgconvert content with a bare message; one without sender or subject is refused.
        if (!hasSenderOrSubject(out)) throw ApiError.invalidFile(name, "it holds no readable message", List.of());
        return out;
    }

    private static boolean hasSenderOrSubject(Path eml) throws IOException {
        try (java.io.BufferedReader r = Files.newBufferedReader(eml, java.nio.charset.StandardCharsets.ISO_8859_1)) {
            for (String line = r.readLine(); line != null && !line.isEmpty(); line = r.readLine()) {
                String l = line.toLowerCase(java.util.Locale.ROOT);
                if ((l.startsWith("from:") || l.startsWith("subject:")) && l.indexOf(':') < l.length() - 1) return true;
            }
        }
        return false;
    }
}

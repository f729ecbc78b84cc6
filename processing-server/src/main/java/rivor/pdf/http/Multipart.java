package rivor.pdf.http;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import org.eclipse.jetty.http.BadMessageException;
import org.eclipse.jetty.http.MultiPartParser;
import org.eclipse.jetty.util.BufferUtil;
import rivor.pdf.Private;
import rivor.pdf.document.Names;

/**
 * Streaming multipart/form-data intake on the HTTP library's part parser. File parts go straight
 * to private files in the request's temporary folder, text parts to memory, each field and all
 * fields together capped; the whole body is capped by the upload limit. Nothing is buffered
 * beyond one read window.
 */
public final class Multipart {
    static final int MAX_HEADER_BYTES = 16 * 1024;
    static final int MAX_FIELD_BYTES = 4 * 1024 * 1024;
    static final long MAX_TEXT_BYTES = 16L * 1024 * 1024;
    static final int MAX_PARTS = 5000;
    private static final int WINDOW = 64 * 1024;

    private Multipart() {}

    public static String boundaryOf(String contentType) {
        if (contentType == null) return null;
        String lower = contentType.toLowerCase(Locale.ROOT);
        if (!lower.startsWith("multipart/form-data")) return null;
        for (String p : contentType.split(";")) {
            String t = p.trim();
            if (t.regionMatches(true, 0, "boundary=", 0, 9)) {
                String b = t.substring(9).trim();
                if (b.length() >= 2 && b.startsWith("\"") && b.endsWith("\"")) b = b.substring(1, b.length() - 1);
                return b.isEmpty() || b.length() > 200 ? null : b;
            }
        }
        return null;
    }

    public static Form parse(InputStream body, String boundary, long limit, Path tempDir) throws IOException {
        Intake intake = new Intake(tempDir);
        MultiPartParser parser = new MultiPartParser(intake, boundary);
        byte[] window = new byte[WINDOW];
        long total = 0;
        try {
            while (!intake.complete) {
                int n = body.read(window);
                if (n < 0) {
                    parser.parse(BufferUtil.EMPTY_BUFFER, true);
                    intake.rethrow();
                    break;
                }
                total += n;
                if (total > limit) throw tooLarge(limit);
                ByteBuffer chunk = ByteBuffer.wrap(window, 0, n);
                while (chunk.hasRemaining() && !intake.complete) {
                    parser.parse(chunk, false);
                    intake.rethrow();
                }
            }
        } catch (BadMessageException | IllegalArgumentException | IllegalStateException e) {
            // the part parser's refusals: bad characters, a header line over its length limit
            intake.closeQuietly();
            throw ApiError.badRequest("Malformed multipart body: " + e.getMessage());
        } catch (IOException | RuntimeException e) {
            intake.closeQuietly();
            throw e;
        }
        if (!intake.complete) {
            intake.closeQuietly();
            throw ApiError.badRequest(intake.parts == 0 ? "Malformed multipart body: no boundary"
                    : "Malformed multipart body: truncated " + (intake.sink == null ? "part headers" : intake.what));
        }
        return intake.form;
    }

    /** Receives the parser's events; a refusal is kept and raised by the reading loop. */
    private static final class Intake implements MultiPartParser.Handler {
        final Form form = new Form();
        final Path dir;
        int parts;
        int files;
        long textBytes;
        int headerBytes;
        String disposition;
        String type;
        String name;
        String filename;
        String what;
        OutputStream sink; // the current part's content: a private file, or a capped text buffer
        Path file;
        long size;
        boolean complete;
        RuntimeException refused;
        IOException failed;

        Intake(Path dir) {
            this.dir = dir;
        }

        void rethrow() throws IOException {
            if (failed != null) throw failed;
            if (refused != null) throw refused;
        }

        private boolean refuse(RuntimeException e) {
            if (refused == null) refused = e;
            return true;
        }

        @Override
        public void startPart() {
            disposition = type = name = filename = null;
            headerBytes = 0;
            sink = null;
            size = 0;
        }

        @Override
        public void parsedField(String key, String value) {
            headerBytes += key.length() + value.length() + 4;
            if (headerBytes > MAX_HEADER_BYTES) {
                refuse(ApiError.badRequest("The multipart headers are too large"));
                return;
            }
            String k = key.toLowerCase(Locale.ROOT);
            if (k.equals("content-disposition")) disposition = value;
            else if (k.equals("content-type")) type = value;
        }

        @Override
        public boolean headerComplete() {
            if (refused != null) return true;
            if (parts++ >= MAX_PARTS) return refuse(ApiError.badRequest("Too many parts in the request"));
            name = disposition == null ? null : param(disposition, "name");
            filename = disposition == null ? null : param(disposition, "filename");
            if (name == null) return refuse(ApiError.badRequest("Malformed multipart body: part without a name"));
            try {
                if (filename != null) {
                    file = Private.createFile(dir.resolve("upload-" + (files++)));
                    sink = Files.newOutputStream(file);
                    what = "file part";
                } else {
                    sink = new ByteArrayOutputStream();
                    what = "field";
                }
            } catch (IOException e) {
                failed = e;
                return true;
            }
            return false;
        }

        @Override
        public boolean content(ByteBuffer buffer, boolean last) {
            if (sink == null) return refused != null || failed != null;
            int n = buffer.remaining();
            size += n;
            if (filename == null) {
                textBytes += n;
                if (size > MAX_FIELD_BYTES) return refuse(fieldTooLarge("The field '" + name + "' is too large"));
                if (textBytes > MAX_TEXT_BYTES) return refuse(fieldTooLarge("The text fields of the request are too large"));
            }
            try {
                if (buffer.hasArray()) {
                    sink.write(buffer.array(), buffer.arrayOffset() + buffer.position(), n);
                    buffer.position(buffer.limit());
                } else {
                    byte[] copy = new byte[n];
                    buffer.get(copy);
                    sink.write(copy);
                }
                if (last) finishPart();
            } catch (IOException e) {
                failed = e;
                return true;
            }
            return false;
        }

        private void finishPart() throws IOException {
            OutputStream s = sink;
            sink = null;
            s.close();
            if (filename != null) {
                form.addFile(new Form.Upload(name, Names.clean(filename), type, file, size));
            } else {
                form.addText(name, new String(((ByteArrayOutputStream) s).toByteArray(), StandardCharsets.UTF_8));
            }
        }

        @Override
        public boolean messageComplete() {
            complete = refused == null && failed == null;
            return true;
        }

        @Override
        public void earlyEOF() {
            closeQuietly();
        }

        void closeQuietly() {
            if (sink == null) return;
            try {
                sink.close();
            } catch (IOException ignored) {
                // the request's folder is removed with the request
            }
            sink = null;
            what = filename != null ? "file part" : "field";
        }
    }

    static ApiError fieldTooLarge(String message) {
        return new ApiError(413, "field-too-large", message);
    }

    /** Value of a parameter of a Content-Disposition header (quoted or bare; the RFC 5987 form wins). */
    public static String param(String header, String key) {
        String plain = null, extended = null;
        int i = 0, n = header.length();
        while (i < n) {
            int semi = indexOfUnquoted(header, ';', i);
            String part = header.substring(i, semi < 0 ? n : semi).trim();
            i = semi < 0 ? n : semi + 1;
            int eq = part.indexOf('=');
            if (eq < 0) continue;
            String k = part.substring(0, eq).trim().toLowerCase(Locale.ROOT);
            String v = part.substring(eq + 1).trim();
            if (k.equals(key)) {
                if (v.length() >= 2 && v.startsWith("\"") && v.endsWith("\"")) {
                    v = v.substring(1, v.length() - 1).replace("\\\"", "\"").replace("\\\\", "\\");
                }
                plain = v;
            } else if (k.equals(key + "*")) {
                int q = v.indexOf("''");
                if (q >= 0) extended = Names.percentDecode(v.substring(q + 2));
            }
        }
        return extended != null ? extended : plain;
    }

    private static int indexOfUnquoted(String s, char c, int from) {
        boolean quoted = false;
        for (int i = from; i < s.length(); i++) {
            char ch = s.charAt(i);
            if (ch == '\\' && quoted) { i++; continue; }
            if (ch == '"') quoted = !quoted;
            else if (ch == c && !quoted) return i;
        }
        return -1;
    }

    static ApiError tooLarge(long limit) {
        return new ApiError(413, "upload-too-large",
                "The upload is larger than this server accepts (" + Names.formatBytes(limit) + ")");
    }
}

package rivor.pdf;

import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;

/**
 * Streaming multipart/form-data reader. File parts go straight to files in the request's
 * temporary folder, text parts to memory (each capped); the whole body is capped by the
 * upload limit. Nothing is buffered beyond one read window.
 */
public final class Multipart {
    static final int MAX_HEADER_BYTES = 16 * 1024;
    static final int MAX_FIELD_BYTES = 4 * 1024 * 1024;
    static final int MAX_PARTS = 5000;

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
        Form form = new Form();
        Reader r = new Reader(new Limited(body, limit), ("\r\n--" + boundary).getBytes(StandardCharsets.ISO_8859_1));
        byte[] first = ("--" + boundary).getBytes(StandardCharsets.ISO_8859_1);
        if (!r.readUntil(first, OutputStream.nullOutputStream())) throw ApiError.badRequest("Malformed multipart body: no boundary");
        int fileCounter = 0;
        while (true) {
            int a = r.read(), b = r.read();
            if (a == '-' && b == '-') break; // closing delimiter
            while (a == ' ' || a == '\t') { a = b; b = r.read(); }
            if (a != '\r' || b != '\n') throw ApiError.badRequest("Malformed multipart body");
            if (form.partCount() >= MAX_PARTS) throw ApiError.badRequest("Too many parts in the request");
            Capped head = new Capped(MAX_HEADER_BYTES, "multipart headers");
            if (!r.readUntil("\r\n\r\n".getBytes(StandardCharsets.ISO_8859_1), head)) {
                throw ApiError.badRequest("Malformed multipart body: truncated part headers");
            }
            String headers = head.text();
            String disposition = null, type = null;
            for (String line : headers.split("\r\n")) {
                int colon = line.indexOf(':');
                if (colon < 0) continue;
                String key = line.substring(0, colon).trim().toLowerCase(Locale.ROOT);
                String value = line.substring(colon + 1).trim();
                if (key.equals("content-disposition")) disposition = value;
                else if (key.equals("content-type")) type = value;
            }
            String name = disposition == null ? null : param(disposition, "name");
            String filename = disposition == null ? null : param(disposition, "filename");
            if (name == null) throw ApiError.badRequest("Malformed multipart body: part without a name");
            if (filename != null) {
                Path file = tempDir.resolve("upload-" + (fileCounter++));
                long size;
                try (OutputStream out = Files.newOutputStream(file)) {
                    Counting c = new Counting(out);
                    if (!r.readUntil(r.delimiter, c)) throw ApiError.badRequest("Malformed multipart body: truncated file part");
                    size = c.count;
                }
                form.addFile(new Form.Upload(name, Names.clean(filename), type, file, size));
            } else {
                Capped value = new Capped(MAX_FIELD_BYTES, "field '" + name + "'");
                if (!r.readUntil(r.delimiter, value)) throw ApiError.badRequest("Malformed multipart body: truncated field");
                form.addText(name, value.text());
            }
        }
        return form;
    }

    /** Value of a parameter of a Content-Disposition header (quoted or bare; the RFC 5987 form wins). */
    static String param(String header, String key) {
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

    /** A window over the body that streams everything before a delimiter into a sink. */
    private static final class Reader {
        final InputStream in;
        final byte[] delimiter;
        byte[] buf = new byte[128 * 1024];
        int start, end;
        boolean eof;

        Reader(InputStream in, byte[] delimiter) {
            this.in = in;
            this.delimiter = delimiter;
        }

        int read() throws IOException {
            if (start == end && !fill()) return -1;
            return buf[start++] & 0xff;
        }

        private boolean fill() throws IOException {
            if (eof) return false;
            if (start > 0) {
                System.arraycopy(buf, start, buf, 0, end - start);
                end -= start;
                start = 0;
            }
            if (end == buf.length) buf = Arrays.copyOf(buf, buf.length * 2);
            int n = in.read(buf, end, buf.length - end);
            if (n < 0) {
                eof = true;
                return false;
            }
            end += n;
            return true;
        }

        boolean readUntil(byte[] delim, OutputStream sink) throws IOException {
            while (true) {
                int idx = indexOf(delim);
                if (idx >= 0) {
                    sink.write(buf, start, idx - start);
                    start = idx + delim.length;
                    return true;
                }
                int safe = end - (delim.length - 1);
                if (safe > start) {
                    sink.write(buf, start, safe - start);
                    start = safe;
                }
                if (!fill()) return false;
            }
        }

        private int indexOf(byte[] d) {
            byte first = d[0];
            int last = end - d.length;
            outer:
            for (int i = start; i <= last; i++) {
                if (buf[i] != first) continue;
                for (int j = 1; j < d.length; j++) if (buf[i + j] != d[j]) continue outer;
                return i;
            }
            return -1;
        }
    }

    /** The upload limit: reading past it answers 413. */
    static final class Limited extends FilterInputStream {
        final long limit;
        long count;

        Limited(InputStream in, long limit) {
            super(in);
            this.limit = limit;
        }

        @Override
        public int read() throws IOException {
            int b = super.read();
            if (b >= 0) check(1);
            return b;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n = super.read(b, off, len);
            if (n > 0) check(n);
            return n;
        }

        private void check(long n) {
            count += n;
            if (count > limit) throw tooLarge(limit);
        }
    }

    static ApiError tooLarge(long limit) {
        return new ApiError(413, "upload-too-large",
                "The upload is larger than this server accepts (" + Names.formatBytes(limit) + ")");
    }

    private static final class Capped extends ByteArrayOutputStream {
        final int cap;
        final String what;

        Capped(int cap, String what) {
            this.cap = cap;
            this.what = what;
        }

        @Override
        public synchronized void write(byte[] b, int off, int len) {
            if (count + len > cap) throw ApiError.badRequest("The " + what + " is too large");
            super.write(b, off, len);
        }

        String text() {
            return new String(buf, 0, count, StandardCharsets.UTF_8);
        }
    }

    private static final class Counting extends OutputStream {
        final OutputStream out;
        long count;

        Counting(OutputStream out) {
            this.out = out;
        }

        @Override
        public void write(int b) throws IOException {
            out.write(b);
            count++;
        }

        @Override
        public void write(byte[] b, int off, int len) throws IOException {
            out.write(b, off, len);
            count += len;
        }
    }
}

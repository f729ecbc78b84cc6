package rivor.pdf.http;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;

/** What a request answers on success: a file from the work folder, or a small body in memory. */
public final class Result {
    public final int status;
    public final Path file;
    public final byte[] body;
    public final String name; // null: no Content-Disposition
    public final String contentType;
    /** An answer written straight into the response as it is made (no length known beforehand). */
    @FunctionalInterface
    public interface Writer {
        void writeTo(OutputStream out) throws IOException;
    }

    /** Set for a streamed answer. */
    public final Writer writer;
    /** Extra response headers. */
    public final Map<String, String> headers = new LinkedHashMap<>();
    /** Whether every PDF in it was written by qpdf from the inputs: the parts are not read a second time;
     *  they are as sound as the inputs, which get the full check instead (see Repair.checkedByQpdf). */
    private boolean writtenByQpdf;

    private Result(int status, Path file, byte[] body, String name, String contentType) {
        this(status, file, body, name, contentType, null);
    }

    private Result(int status, Path file, byte[] body, String name, String contentType, Writer writer) {
        this.writer = writer;
        this.status = status;
        this.file = file;
        this.body = body;
        this.name = name;
        this.contentType = contentType;
    }

    public static Result file(Path file, String name, String contentType) {
        return new Result(200, file, null, name, contentType);
    }

    /** Written into the response by the writer. Only for answers that need no check of their own. */
    public static Result streamed(Writer writer, String name, String contentType) {
        return new Result(200, null, null, name, contentType, writer);
    }

    public static Result pdf(Path file, String name) {
        return file(file, name, "application/pdf");
    }

    public static Result json(Object value) {
        return new Result(200, null, Json.write(value).getBytes(StandardCharsets.UTF_8), null, "application/json");
    }

    public static Result jsonFile(Object value, String name) {
        return new Result(200, null, Json.write(value).getBytes(StandardCharsets.UTF_8), name, "application/json");
    }

    public Result withHeader(String name, String value) {
        headers.put(name, value);
        return this;
    }

    public Result writtenByQpdf() {
        writtenByQpdf = true;
        return this;
    }

    public boolean isWrittenByQpdf() {
        return writtenByQpdf;
    }

    /** Bytes held in memory, with no file name. */
    public static Result binary(byte[] body, String contentType) {
        return new Result(200, null, body, null, contentType);
    }

    public static Result empty(int status) {
        return new Result(status, null, new byte[0], null, null);
    }
}

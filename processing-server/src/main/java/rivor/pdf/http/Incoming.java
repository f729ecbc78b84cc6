package rivor.pdf.http;

import java.io.IOException;
import java.io.InputStream;

/** A request as handlers outside the HTTP front see it: its headers and its body, none of the HTTP library's types. */
public interface Incoming {
    /** The header's value, or null when the request has none. */
    String header(String name);

    /** The media type of the body, or null. */
    String contentType();

    /** The length the request declares for its body, -1 when it declares none. */
    long contentLength();

    InputStream body() throws IOException;
}

package rivor.pdf;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;

/**
 * A few small requests the server sends to itself: the archive of preloaded classes is made from a
 * run that did them, and after the start they bring the request path's code up to compiled speed
 * before the first user waits on it.
 */
final class Exercise {
    private static final String BOUNDARY = "exercise-7f3a9c";

    private Exercise() {}

    /**
     * Merges and splits two small documents through the server on this port; it stops as soon as a
     * request of someone else arrives (that one is not to share the machine with it). Failures only end
     * the exercise.
     */
    static void run(int port, int rounds) {
        try {
            byte[] a = document(2, "A");
            byte[] b = document(3, "B");
            long sent = rivor.pdf.http.Server.toolRequests();
            for (int i = 0; i < rounds; i++) {
                for (String tool : new String[] {"general/merge-pdfs", "general/split-pages"}) {
                    if (rivor.pdf.http.Server.toolRequests() != sent) return;
                    sent++;
                    post(port, tool, tool.endsWith("merge-pdfs") ? new byte[][] {a, b} : new byte[][] {b});
                }
            }
        } catch (IOException | RuntimeException e) {
            rivor.pdf.http.Log.info("Exercise stopped: " + e.getMessage());
        }
    }

    static byte[] document(int pages, String label) throws IOException {
        try (PDDocument doc = new PDDocument()) {
            for (int i = 0; i < pages; i++) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.beginText();
                    cs.setFont(PDType1Font.HELVETICA, 12);
                    cs.newLineAtOffset(72, 720);
                    cs.showText(label + " " + (i + 1));
                    cs.endText();
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    private static void post(int port, String path, byte[][] files) throws IOException {
        HttpURLConnection c = (HttpURLConnection) new URL("http://127.0.0.1:" + port + "/api/v1/" + path).openConnection();
        c.setConnectTimeout(10_000);
        c.setReadTimeout(60_000);
        c.setDoOutput(true);
        c.setRequestMethod("POST");
        c.setRequestProperty("Content-Type", "multipart/form-data; boundary=" + BOUNDARY);
        try (OutputStream out = c.getOutputStream()) {
            for (int i = 0; i < files.length; i++) {
                out.write(("--" + BOUNDARY + "\r\nContent-Disposition: form-data; name=\"fileInput\"; filename=\"part-" + i
                        + ".pdf\"\r\nContent-Type: application/pdf\r\n\r\n").getBytes(StandardCharsets.US_ASCII));
                out.write(files[i]);
                out.write("\r\n".getBytes(StandardCharsets.US_ASCII));
            }
            out.write(("--" + BOUNDARY + "\r\nContent-Disposition: form-data; name=\"pageNumbers\"\r\n\r\nall\r\n--"
                    + BOUNDARY + "--\r\n").getBytes(StandardCharsets.US_ASCII));
        }
        int status = c.getResponseCode();
        try (InputStream in = status < 400 ? c.getInputStream() : c.getErrorStream()) {
            if (in != null) in.transferTo(OutputStream.nullOutputStream());
        }
        if (status != 200) throw new IOException(path + " answered " + status);
    }
}

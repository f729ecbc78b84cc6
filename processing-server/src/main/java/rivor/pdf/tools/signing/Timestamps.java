package rivor.pdf.tools.signing;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.math.BigInteger;
import java.net.HttpURLConnection;
import java.net.Proxy;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.Calendar;
import java.util.List;
import java.util.Locale;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.bouncycastle.tsp.TSPAlgorithms;
import org.bouncycastle.tsp.TSPException;
import org.bouncycastle.tsp.TimeStampRequest;
import org.bouncycastle.tsp.TimeStampRequestGenerator;
import org.bouncycastle.tsp.TimeStampResponse;
import org.bouncycastle.tsp.TimeStampToken;
import rivor.pdf.Settings;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * RFC 3161 document timestamps. The server asks only the time-stamp authorities an administrator put on
 * its "timestampAllowedUrls" list (exact addresses, http or https), never follows a redirect, and caps the
 * time and size of the answer; only the SHA-256 hash of the document leaves the machine.
 */
public final class Timestamps {
    static final int CONNECT_TIMEOUT_MS = 10_000;
    static final int READ_TIMEOUT_MS = 30_000;
    static final int MAX_ANSWER_BYTES = 1 << 20;
    private static final SecureRandom RANDOM = new SecureRandom();

    private Timestamps() {}

    public static Result timestamp(Form form, Work work) throws Exception {
        Form.Upload in = form.singleFile();
        URI tsa = allowed(work.settings, form.required("tsaUrl"));
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDSignature sig = new PDSignature();
            sig.setType(COSName.getPDFName("DocTimeStamp"));
            sig.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            sig.setSubFilter(COSName.getPDFName("ETSI.RFC3161"));
            sig.setSignDate(Calendar.getInstance());
            try (SignatureOptions options = new SignatureOptions()) {
                options.setPreferredSignatureSize(32 * 1024);
                doc.addSignature(sig, content -> {
                    try {
                        MessageDigest md = MessageDigest.getInstance("SHA-256");
                        byte[] buf = new byte[64 * 1024];
                        int n;
                        while ((n = content.read(buf)) > 0) md.update(buf, 0, n);
                        return token(tsa, md.digest()).getEncoded();
                    } catch (java.security.NoSuchAlgorithmException e) {
                        throw new IOException(e);
                    }
                }, options);
                Path out = work.newFile(".pdf");
                try (OutputStream os = Files.newOutputStream(out)) {
                    doc.saveIncremental(os);
                }
                return Result.pdf(out, Pdfs.pdfName(in));
            }
        } catch (IOException e) {
            // PDFBox wraps what the signing callback throws; hand the authority's own refusal back as it was.
            for (Throwable c = e; c != null; c = c.getCause()) if (c instanceof ApiError) throw (ApiError) c;
            throw e;
        }
    }

    /** The address when it is on the allow-list and speaks http or https; a refusal otherwise. */
    static URI allowed(Settings settings, String url) {
        String u = url.trim();
        URI uri;
        try {
            uri = new URI(u);
        } catch (URISyntaxException e) {
            throw ApiError.badRequest("The time-stamp authority address is not a valid URL");
        }
        String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
        if (!scheme.equals("https") && !scheme.equals("http")) {
            throw ApiError.badRequest("The time-stamp authority address must start with https:// or http://");
        }
        if (uri.getHost() == null || uri.getRawUserInfo() != null) {
            throw ApiError.badRequest("The time-stamp authority address must name a host and no user");
        }
        if (!settings.timestampAllowedUrls.contains(u)) {
            throw new ApiError(403, "tsa-not-allowed", "This time-stamp authority is not on the server's list of allowed addresses"
                    + " (setting timestampAllowedUrls)");
        }
        return uri;
    }

    /** Asks the authority for a token over the hash and checks that the answer is for this request. */
    static TimeStampToken token(URI tsa, byte[] sha256) throws IOException {
        TimeStampRequestGenerator gen = new TimeStampRequestGenerator();
        gen.setCertReq(true);
        TimeStampRequest request = gen.generate(TSPAlgorithms.SHA256, sha256, new BigInteger(64, RANDOM));
        byte[] body = request.getEncoded();
        HttpURLConnection c = (HttpURLConnection) tsa.toURL().openConnection(Proxy.NO_PROXY);
        try {
            c.setInstanceFollowRedirects(false);
            c.setConnectTimeout(CONNECT_TIMEOUT_MS);
            c.setReadTimeout(READ_TIMEOUT_MS);
            c.setDoOutput(true);
            c.setRequestMethod("POST");
            c.setRequestProperty("Content-Type", "application/timestamp-query");
            c.setFixedLengthStreamingMode(body.length);
            try (OutputStream os = c.getOutputStream()) {
                os.write(body);
            }
            int status = c.getResponseCode();
            if (status != 200) {
                throw new ApiError(502, "tsa-failed", "The time-stamp authority answered HTTP " + status);
            }
            byte[] answer;
            try (InputStream is = c.getInputStream()) {
                answer = readCapped(is);
            }
            TimeStampResponse response = new TimeStampResponse(answer);
            response.validate(request);
            TimeStampToken token = response.getTimeStampToken();
            if (token == null) {
                String why = response.getStatusString();
                throw new ApiError(502, "tsa-failed", "The time-stamp authority refused the request"
                        + (why == null ? "" : ": " + why));
            }
            return token;
        } catch (TSPException e) {
            throw new ApiError(502, "tsa-failed", "The time-stamp authority's answer is not valid: " + e.getMessage());
        } catch (java.net.SocketTimeoutException e) {
            throw new ApiError(504, "tsa-timeout", "The time-stamp authority did not answer in time");
        } catch (java.net.ConnectException | java.net.UnknownHostException e) {
            throw new ApiError(502, "tsa-unreachable", "Could not reach the time-stamp authority");
        } finally {
            c.disconnect();
        }
    }

    private static byte[] readCapped(InputStream is) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        int n;
        while ((n = is.read(buf)) > 0) {
            if (out.size() + n > MAX_ANSWER_BYTES) throw new ApiError(502, "tsa-failed", "The time-stamp authority's answer is too large");
            out.write(buf, 0, n);
        }
        return out.toByteArray();
    }
}

package rivor.pdf.tools.signing;

import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.net.ServerSocket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import rivor.pdf.programs.Programs;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.SignatureCases;
import rivor.pdf.testing.TestMain;

/**
 * The signature-trust table: every case {@link SignatureCases} makes with openssl is validated by the server, and
 * each verdict is compared with what openssl (cms for the signed bytes; verify, ocsp and ts for the certificate)
 * and pdfsig (with a certificate database that trusts the test root and knows the issuing CA's CRL, and an OCSP
 * responder stand-in on 127.0.0.1) say of the same file.
 */
final class SignatureTrustTests {
    private static final ObjectMapper JSON = new ObjectMapper();
    /**
     * Cases whose evidence pdfsig does not take into account, so that it trusts a certificate openssl refuses
     * (or the reverse). The server follows openssl there; the test checks that pdfsig still differs only so.
     */
    private static final Map<String, String> PDFSIG_BLIND = Map.of(
            "stale-crl", "NSS takes a CRL past its next update as no information",
            "crl-signed-by-another-key", "NSS will not import a CRL its issuer did not sign, so it has none",
            "trusted-timestamp-authority", "pdfsig judges the certificate now and ignores signature time-stamps");

    private SignatureTrustTests() {}

    static final class Ran {
        final int status;
        final String out;

        Ran(int status, String out) {
            this.status = status;
            this.out = out;
        }
    }

    static Ran exec(Path dir, List<String> cmd) throws Exception {
        Process p = new ProcessBuilder(cmd).directory(dir.toFile()).redirectErrorStream(true).start();
        p.getOutputStream().close();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError(cmd + " hung");
        }
        return new Ran(p.exitValue(), out);
    }

    static List<String> openssl(JsonNode args) {
        List<String> cmd = new ArrayList<>(List.of("openssl"));
        for (JsonNode a : args) cmd.add(a.asText());
        return cmd;
    }

    static int freePort() throws Exception {
        try (ServerSocket s = new ServerSocket(0)) {
            return s.getLocalPort();
        }
    }

    /** Runs the table in scratch/trust-cases and answers that folder (the PKI is reused by other checks). */
    static Path run(TestMain t, Http h, Path scratch) throws Exception {
        int port = freePort();
        Path dir = scratch.resolve("trust-cases");
        JsonNode table = JSON.readTree(SignatureCases.make(dir, port).toFile());
        byte[] root = Files.readAllBytes(Path.of(table.get("anchor").asText()));
        boolean withPdfsig = Programs.firstMissing(List.of("pdfsig", "certutil", "crlutil")) == null;
        Process responder = null;
        try {
            if (withPdfsig) {
                // pdfsig's certificate database: the test root trusted, the issuing CA and its current CRL known.
                Path nss = dir.resolve("nss");
                Files.createDirectories(nss);
                String db = "sql:" + nss;
                for (List<String> cmd : List.of(
                        List.of("certutil", "-N", "-d", db, "--empty-password"),
                        List.of("certutil", "-A", "-d", db, "-n", "root", "-t", "C,C,C", "-i", table.get("anchor").asText()),
                        List.of("certutil", "-A", "-d", db, "-n", "issuing", "-t", ",,", "-i", table.get("intermediate").asText()),
                        List.of("crlutil", "-I", "-d", db, "-t", "1", "-i", table.get("intermediateCrl").asText()))) {
                    Ran r = exec(dir, cmd);
                    assertEquals(0, r.status, cmd + ": " + r.out);
                }
                responder = new ProcessBuilder(openssl(table.get("ocspResponder"))).directory(dir.toFile())
                        .redirectErrorStream(true).redirectOutput(dir.resolve("ocsp.log").toFile()).start();
                waitListening(port);
            }
            boolean pdfsig = withPdfsig;
            t.check("every case of the trust table gets the verdict openssl and pdfsig give it", () -> {
                List<String> kinds = new ArrayList<>();
                for (JsonNode c : table.get("cases")) {
                    String name = c.get("name").asText();
                    byte[] pdf = Files.readAllBytes(Path.of(c.get("pdf").asText()));
                    JsonNode sig = SignatureToolTests.single(SignatureToolTests.validate(h, pdf, root));
                    boolean bytesOk = sig.get("valid").asBoolean();
                    boolean whole = sig.get("coversEntireDocument").asBoolean();
                    String rev = sig.get("revocationStatus").asText();
                    boolean certOk = sig.get("chainValid").asBoolean() && sig.get("trustValid").asBoolean() && sig.get("notExpired").asBoolean()
                            && !rev.equals("revoked") && !rev.equals("soft-fail");
                    String why = name + " " + sig;

                    assertEquals(cmsVerifies(dir, name, pdf), bytesOk, why + ": the signed bytes, as openssl cms judges them");
                    boolean tsTrusted = c.has("ts") && exec(dir, openssl(c.get("ts"))).status == 0;
                    List<String> verify = openssl(c.get("verify"));
                    if (tsTrusted) verify.addAll(verify.size() - 1, List.of("-attime", c.get("tsTime").asText()));
                    boolean opensslCert = exec(dir, verify).status == 0
                            && !(c.has("ocsp") && exec(dir, openssl(c.get("ocsp"))).out.contains(": revoked"));
                    assertEquals(opensslCert, certOk, why + ": the certificate, as openssl verify, ocsp and ts judge it");
                    assertEquals(tsTrusted ? "signature-timestamp" : "current-time", sig.get("validationTimeSource").asText(),
                            name + ": the validation time");

                    if (pdfsig) {
                        Path f = dir.resolve(name + ".pdf");
                        String out = exec(dir, List.of("pdfsig", "-nssdir", "sql:" + dir.resolve("nss"), f.toString())).out;
                        assertEquals(out.contains("Signature Validation: Signature is Valid."), bytesOk, why + ": pdfsig on the signed bytes\n" + out);
                        assertEquals(out.contains("- Total document signed"), whole, why + ": pdfsig on the byte range\n" + out);
                        if (out.contains("Certificate Validation:")) {
                            boolean trusted = out.contains("Certificate is Trusted.");
                            assertEquals(PDFSIG_BLIND.containsKey(name) ? !certOk : certOk, trusted, why + ": pdfsig on the certificate\n" + out);
                        }
                    }
                    kinds.add(!bytesOk ? "invalid" : certOk && whole ? "valid" : "warning");
                }
                assertTrue(kinds.containsAll(List.of("valid", "warning", "invalid")), "the table holds every kind of verdict: " + kinds);
            });

            t.check("each failed rule is named in the report", () -> {
                Object[][] expect = {
                    {"non-ca-intermediate", "may not sign certificates (key usage)"},
                    {"expired-intermediate", "\"Rivor Test Retired CA\" had expired at the validation time"},
                    {"wrong-key-usage", "may not be used for signatures (key usage)"},
                    {"revoked-by-crl", "was revoked on"},
                    {"revoked-by-ocsp", "(superseded)"},
                    {"stale-crl", "is not current at the validation time"},
                    {"crl-signed-by-another-key", "is not signed by its key"},
                    {"untrusted-timestamp-authority", "time-stamp authority \"Rogue Time Stamp Authority\" is not trusted"},
                    {"back-dated-signing-time", "is the signer's own claim"},
                    {"bytes-appended", "bytes after the signed part"},
                    {"byte-range-gap-wider-than-contents", "not exactly the signature's /Contents value"},
                    {"digest-algorithms-disagree", "not among those the signature lists"},
                };
                for (Object[] e : expect) {
                    JsonNode sig = SignatureToolTests.single(SignatureToolTests.validate(h,
                            Files.readAllBytes(dir.resolve(e[0] + ".pdf")), root));
                    List<String> notes = new ArrayList<>();
                    sig.get("validationNotes").forEach(n -> notes.add(n.asText()));
                    assertTrue(notes.stream().anyMatch(n -> n.contains((String) e[1])), e[0] + ": " + notes);
                }
                JsonNode revoked = SignatureToolTests.single(SignatureToolTests.validate(h, Files.readAllBytes(dir.resolve("revoked-by-crl.pdf")), root));
                assertEquals("key compromise", revoked.get("revocationReason").asText(), "revocation reason");
                assertTrue(!revoked.get("revocationDate").isNull(), "revocation date");
            });

            t.check("revocation fetching, when allowed, never asks this machine or a private network", () -> {
                Object[][] addresses = {
                    {"127.0.0.1", false}, {"10.1.2.3", false}, {"172.16.0.1", false}, {"192.168.1.1", false}, {"169.254.1.1", false},
                    {"100.64.0.1", false}, {"0.0.0.0", false}, {"224.0.0.1", false}, {"::1", false}, {"fc00::1", false},
                    {"fe80::1", false}, {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"8.8.8.8", true}, {"2001:4860::8888", true},
                };
                for (Object[] a : addresses) {
                    assertEquals(a[1], RevocationFetch.publicAddress(java.net.InetAddress.getByName((String) a[0])), (String) a[0]);
                }
                // The OCSP-revoked signer names the responder stand-in on 127.0.0.1 (which is listening): signed anew
                // without the OCSP answer embedded, a server allowed to fetch still does not ask it.
                Launch fetching = Launch.start(ProcessHandle.current().pid(), Map.of("revocationNetworkChecks", "true"));
                byte[] signed = Http.expect(200, fetching.http.post("/api/v1/security/cert-sign", Http.form()
                        .file("fileInput", "doc.pdf", Fixtures.pdf(1, "Fetch")).field("certType", "PEM")
                        .file("privateKeyFile", "k.pem", Files.readAllBytes(dir.resolve("revoked-ocsp.key")))
                        .file("certFile", "c.pem", (Files.readString(dir.resolve("revoked-ocsp.pem")) + Files.readString(dir.resolve("inter.pem")))
                                .getBytes(StandardCharsets.US_ASCII)))).body();
                JsonNode sig = SignatureToolTests.single(SignatureToolTests.validate(fetching.http, signed, root));
                assertEquals("not-checked", sig.get("revocationStatus").asText(), "nothing fetched: " + sig);
                assertTrue(sig.get("validationNotes").toString().contains("on this machine or a private network"), "refusal noted: " + sig);
            });
            return dir;
        } finally {
            if (responder != null) {
                responder.destroy();
                responder.waitFor(5, TimeUnit.SECONDS);
            }
        }
    }

    /** openssl cms over the byte ranges the signature names, without judging the certificate. */
    private static boolean cmsVerifies(Path dir, String name, byte[] pdf) throws Exception {
        Path der = dir.resolve(name + ".p7s");
        Path data = dir.resolve(name + ".signed");
        try (PDDocument d = PDDocument.load(pdf)) {
            PDSignature s = d.getSignatureDictionaries().get(0);
            Files.write(der, s.getContents());
            Files.write(data, s.getSignedContent(pdf));
        }
        return exec(dir, List.of("openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", der.toString(), "-content",
                data.toString(), "-noverify", "-out", "/dev/null")).status == 0;
    }

    /**
     * Waits until the responder listens, seen in the system's socket tables: a probe connection that closes
     * without a request would send openssl's responder into a loop that holds a processor core to the end.
     */
    private static void waitListening(int port) throws Exception {
        String local = String.format(":%04X", port);
        long deadline = System.currentTimeMillis() + 20_000;
        while (System.currentTimeMillis() < deadline) {
            for (String table : List.of("/proc/net/tcp", "/proc/net/tcp6")) {
                if (!Files.exists(Path.of(table))) continue; // no IPv6 on this machine
                for (String line : Files.readAllLines(Path.of(table))) {
                    String[] f = line.trim().split("\\s+");
                    if (f.length > 3 && f[1].endsWith(local) && f[3].equals("0A")) return; // 0A: listening
                }
            }
            Thread.sleep(50);
        }
        throw new AssertionError("the OCSP stand-in did not listen on " + port);
    }
}

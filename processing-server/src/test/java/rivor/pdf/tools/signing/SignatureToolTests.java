package rivor.pdf.tools.signing;

import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.ByteArrayOutputStream;
import java.io.StringWriter;
import java.math.BigInteger;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.BasicConstraints;
import org.bouncycastle.asn1.x509.Extension;
import org.bouncycastle.asn1.x509.KeyUsage;
import org.bouncycastle.cert.X509v3CertificateBuilder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.openssl.jcajce.JcaPEMWriter;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import rivor.pdf.programs.Programs;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;
import rivor.pdf.testing.TimestampAuthority;
import rivor.pdf.tools.content.ContentToolTests;

/** Certificate signing, document timestamps, signature removal and validation, against a test CA made here. */
public final class SignatureToolTests {
    private static final ObjectMapper JSON = new ObjectMapper();
    private static final String SIGN = "/api/v1/security/cert-sign";
    private static final String VALIDATE = "/api/v1/security/validate-signature";
    private static final String STAMP = "/api/v1/security/timestamp-pdf";

    private SignatureToolTests() {}

    /** A test CA and one signer certificate it issued, with the signer's key in every upload format. */
    static final class TestPki {
        final KeyPair caKeys;
        final X509Certificate ca;
        final KeyPair signerKeys;
        final X509Certificate signer;

        TestPki() throws Exception {
            KeyPairGenerator g = KeyPairGenerator.getInstance("RSA");
            g.initialize(2048);
            caKeys = g.generateKeyPair();
            signerKeys = g.generateKeyPair();
            ca = certificate("CN=Test Root CA", caKeys, "CN=Test Root CA", caKeys, true);
            signer = certificate("CN=Test Signer,O=Rivor Tests", signerKeys, "CN=Test Root CA", caKeys, false);
        }

        static X509Certificate certificate(String subject, KeyPair subjectKeys, String issuer, KeyPair issuerKeys, boolean isCa) throws Exception {
            Date from = new Date(System.currentTimeMillis() - 3_600_000);
            X509v3CertificateBuilder b = new JcaX509v3CertificateBuilder(new X500Name(issuer), BigInteger.valueOf(System.nanoTime()),
                    from, new Date(from.getTime() + 30L * 86_400_000L), new X500Name(subject), subjectKeys.getPublic());
            b.addExtension(Extension.basicConstraints, true, new BasicConstraints(isCa));
            b.addExtension(Extension.keyUsage, true, new KeyUsage(isCa ? KeyUsage.keyCertSign | KeyUsage.cRLSign
                    : KeyUsage.digitalSignature | KeyUsage.nonRepudiation));
            return new JcaX509CertificateConverter().getCertificate(
                    b.build(new JcaContentSignerBuilder("SHA256withRSA").build(issuerKeys.getPrivate())));
        }

        byte[] keystore(String type, String password) throws Exception {
            KeyStore ks = KeyStore.getInstance(type);
            ks.load(null, null);
            ks.setKeyEntry("signer", signerKeys.getPrivate(), password.toCharArray(), new Certificate[] {signer, ca});
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            ks.store(out, password.toCharArray());
            return out.toByteArray();
        }

        static byte[] pem(Object... values) throws Exception {
            StringWriter sw = new StringWriter();
            try (JcaPEMWriter w = new JcaPEMWriter(sw)) {
                for (Object v : values) w.writeObject(v);
            }
            return sw.toString().getBytes(StandardCharsets.US_ASCII);
        }
    }

    public static void run(TestMain t) throws Exception {
        TestPki pki = new TestPki();
        byte[] caPem = TestPki.pem(pki.ca);
        byte[] two = Fixtures.pdf(2, "Sig");
        try (TimestampAuthority tsa = TimestampAuthority.start()) {
            Launch s = Launch.start(ProcessHandle.current().pid(), Map.of("timestampAllowedUrls", tsa.url() + "," + tsa.url() + "moved"));
            Http h = s.http;

            t.check("each upload format signs; the signature validates and chains to the uploaded CA", () -> {
                Object[][] cases = {
                    {"PKCS12", Http.form().field("certType", "PKCS12").file("p12File", "k.p12", pki.keystore("PKCS12", "p12-pass")).field("password", "p12-pass")},
                    {"PFX", Http.form().field("certType", "PFX").file("p12File", "k.pfx", pki.keystore("PKCS12", "p12-pass")).field("password", "p12-pass")},
                    {"JKS", Http.form().field("certType", "JKS").file("jksFile", "k.jks", pki.keystore("JKS", "jks-pass")).field("password", "jks-pass")},
                    {"PEM", Http.form().field("certType", "PEM").file("privateKeyFile", "k.pem", TestPki.pem(pki.signerKeys.getPrivate()))
                            .file("certFile", "c.pem", TestPki.pem(pki.signer, pki.ca))},
                };
                for (Object[] c : cases) {
                    Http.Multi form = ((Http.Multi) c[1]).file("fileInput", "doc.pdf", two).field("reason", "Approval").field("location", "Lab");
                    byte[] signed = Http.expect(200, h.post(SIGN, form)).body();
                    assertTrue(qpdfCheck(signed), c[0] + ": qpdf --check");
                    assertTrue(new String(signed, 0, two.length, StandardCharsets.ISO_8859_1)
                            .equals(new String(two, StandardCharsets.ISO_8859_1)), c[0] + ": the original revision is kept byte for byte");
                    JsonNode sig = single(validate(h, signed, caPem));
                    for (String f : new String[] {"valid", "chainValid", "trustValid", "notExpired", "coversEntireDocument"}) {
                        assertEquals(true, sig.get(f).asBoolean(), c[0] + ": " + f);
                    }
                    assertEquals("Test Signer", sig.get("signerName").asText(), c[0] + ": signer");
                    assertEquals("Approval", sig.get("reason").asText(), c[0] + ": reason");
                    assertEquals("Lab", sig.get("location").asText(), c[0] + ": location");
                    assertEquals("CN=Test Root CA", sig.get("issuerDN").asText(), c[0] + ": issuer");
                    assertEquals(2048, sig.get("keySize").asInt(), c[0] + ": key size");
                    assertEquals("[\"digitalSignature\",\"nonRepudiation\"]", sig.get("keyUsages").toString(), c[0] + ": key usages");
                    assertEquals(false, sig.get("selfSigned").asBoolean(), c[0] + ": not self-signed");
                }
            });

            t.check("pdfsig accepts the signature; without the CA the signature is intact but untrusted", () -> {
                byte[] signed = signedAndCheckedByPdfsig(h, pki, two);
                JsonNode sig = single(validate(h, signed, null));
                assertEquals(true, sig.get("valid").asBoolean(), "cryptographically valid");
                assertEquals(false, sig.get("trustValid").asBoolean(), "not trusted without the CA");
                assertEquals("not-checked", sig.get("revocationStatus").asText(), "no revocation information");
            });

            t.check("one changed byte inside the signed range makes the signature invalid", () -> {
                byte[] signed = Http.expect(200, h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "PKCS12")
                        .file("p12File", "k.p12", pki.keystore("PKCS12", "pw")).field("password", "pw"))).body();
                // The version digit of the header: still a readable PDF, but no longer the bytes that were signed.
                int at = new String(signed, StandardCharsets.ISO_8859_1).indexOf("%PDF-1.") + 7;
                signed[at] = (byte) (signed[at] == '7' ? '6' : '7');
                JsonNode sig = single(validate(h, signed, caPem));
                assertEquals(false, sig.get("valid").asBoolean(), "tampered signature is invalid");
            });

            t.check("a visible signature lands on the chosen page; the server's own certificate signs self-signed", () -> {
                byte[] signed = Http.expect(200, h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "SERVER")
                        .field("showSignature", "true").field("pageNumber", "2").field("name", "Jane Roe").field("showLogo", "false"))).body();
                assertTrue(qpdfCheck(signed), "qpdf --check");
                try (PDDocument d = PDDocument.load(signed)) {
                    assertEquals(0, d.getPage(0).getAnnotations().size(), "page 1 untouched");
                    List<PDAnnotation> annots = d.getPage(1).getAnnotations();
                    assertEquals(1, annots.size(), "one widget on page 2");
                    assertTrue(annots.get(0).getRectangle().getWidth() > 50, "visible size");
                    assertTrue(annots.get(0).getAppearance() != null, "with an appearance");
                }
                JsonNode sig = single(validate(h, signed, null));
                assertEquals(true, sig.get("valid").asBoolean(), "valid");
                assertEquals(true, sig.get("selfSigned").asBoolean(), "self-signed");
                assertEquals("Jane Roe", sig.get("signerName").asText(), "the name given");
                HttpResponse<byte[]> outside = h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "SERVER")
                        .field("showSignature", "true").field("pageNumber", "3"));
                assertEquals(400, outside.statusCode(), "page outside the document");
            });

            t.check("every signature call works as the first request of a fresh server", () -> {
                byte[] signed = signedAndCheckedByPdfsig(h, pki, two);
                byte[] stamped = Http.expect(200, h.post(STAMP, Http.form().file("fileInput", "doc.pdf", two).field("tsaUrl", tsa.url()))).body();
                // Each case: what the fresh server is asked first, then what its answer must be.
                Map<String, FirstCall> cases = new LinkedHashMap<>();
                // No certificate uploaded: reading one would load the signing code, which the server must not rely on.
                cases.put("validate a signed document", fresh -> {
                    JsonNode sig = single(validate(fresh, signed, null));
                    assertEquals(true, sig.get("valid").asBoolean(), "valid: " + sig);
                });
                cases.put("validate a time-stamped document", fresh -> {
                    JsonNode sig = single(validate(fresh, stamped, null));
                    assertEquals(true, sig.get("valid").asBoolean(), "valid: " + sig);
                });
                cases.put("time-stamp", fresh -> {
                    byte[] out = Http.expect(200, fresh.post(STAMP, Http.form().file("fileInput", "doc.pdf", two).field("tsaUrl", tsa.url()))).body();
                    assertEquals(true, single(validate(fresh, out, null)).get("valid").asBoolean(), "the new time-stamp is valid");
                });
                cases.put("remove a signature", fresh -> {
                    byte[] out = Http.expect(200, fresh.post("/api/v1/security/remove-cert-sign", Http.form().file("fileInput", "doc.pdf", signed))).body();
                    assertTrue(qpdfCheck(out), "qpdf --check");
                    assertEquals(0, validate(fresh, out, null).size(), "no signatures left");
                });
                List<String> failed = new ArrayList<>();
                for (Map.Entry<String, FirstCall> c : cases.entrySet()) {
                    Launch fresh = Launch.start(ProcessHandle.current().pid(), Map.of("timestampAllowedUrls", tsa.url()));
                    try {
                        c.getValue().run(fresh.http);
                    } catch (AssertionError e) {
                        failed.add(c.getKey() + ": " + e.getMessage());
                    } finally {
                        fresh.stop();
                    }
                }
                assertEquals(List.of(), failed, "calls that failed as a fresh server's first request");
            });

            t.check("a wrong keystore password is refused without echoing it", () -> {
                HttpResponse<byte[]> r = h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "PKCS12")
                        .file("p12File", "k.p12", pki.keystore("PKCS12", "right-one")).field("password", "Wr0ngSecret!"));
                assertEquals(400, r.statusCode(), "status");
                assertTrue(!Http.text(r).contains("Wr0ngSecret"), "password not in the answer: " + Http.text(r));
                String log = java.nio.file.Files.readString(s.appData.resolve("logs/vantorel-pdf.log"));
                assertTrue(!log.contains("Wr0ngSecret") && !log.contains("right-one"), "password not in the log");
            });

            t.check("a document timestamp from the allowed authority validates", () -> {
                int before = tsa.answered();
                byte[] stamped = Http.expect(200, h.post(STAMP, Http.form().file("fileInput", "doc.pdf", two).field("tsaUrl", tsa.url()))).body();
                assertEquals(before + 1, tsa.answered(), "the authority was asked once");
                assertTrue(qpdfCheck(stamped), "qpdf --check");
                JsonNode sig = single(validate(h, stamped, null));
                assertEquals(true, sig.get("valid").asBoolean(), "timestamp valid");
                assertEquals("document-timestamp", sig.get("validationTimeSource").asText(), "time source");
                assertEquals("Stand-in Time Stamp Authority", sig.get("signerName").asText(), "authority named");
            });

            t.check("authority addresses off the allow-list, of other schemes or redirecting are refused", () -> {
                int before = tsa.answered();
                String[][] cases = {
                    {"http://127.0.0.1:" + (s.port) + "/", "403"},
                    {tsa.url() + "other", "403"},
                    {"file:///etc/passwd", "400"},
                    {"ftp://127.0.0.1/", "400"},
                    {tsa.url() + "moved", "502"},
                };
                for (String[] c : cases) {
                    HttpResponse<byte[]> r = h.post(STAMP, Http.form().file("fileInput", "doc.pdf", two).field("tsaUrl", c[0]));
                    assertEquals(Integer.parseInt(c[1]), r.statusCode(), c[0] + ": " + Http.text(r));
                }
                assertEquals(before, tsa.answered(), "no query reached the authority");
            });

            t.check("a PKCS#11 module path from the request is never loaded", () -> {
                HttpResponse<byte[]> r = h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "PKCS11")
                        .field("pkcs11LibraryPath", "/tmp/evil.so").field("alias", "a").field("password", "1234"));
                assertEquals(403, r.statusCode(), "refused: " + Http.text(r));
                JsonNode config = JSON.readTree(Http.expect(200, h.get("/api/v1/config/app-config")).body());
                assertEquals(false, config.get("hardwareSigningAvailable").asBoolean(), "token signing reported unavailable");
                assertEquals(tsa.url(), config.get("timestampDefaultTsaUrl").asText(), "allowed authority offered");
            });

            t.check("remove-cert-sign leaves no signature to validate", () -> {
                byte[] signed = Http.expect(200, h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "SERVER"))).body();
                byte[] removed = Http.expect(200, h.post("/api/v1/security/remove-cert-sign", Http.form().file("fileInput", "doc.pdf", signed))).body();
                assertEquals(0, validate(h, removed, null).size(), "no signatures");
                assertEquals(0, validate(h, two, null).size(), "an unsigned document has none");
            });

            t.check("many certificates under one name that all sign each other are judged without a long search", () -> {
                KeyPairGenerator g = KeyPairGenerator.getInstance("RSA");
                g.initialize(2048);
                List<KeyPair> keys = new java.util.ArrayList<>();
                for (int i = 0; i < 6; i++) keys.add(g.generateKeyPair());
                List<Object> chain = new java.util.ArrayList<>();
                chain.add(TestPki.certificate("CN=Looped Signer", pki.signerKeys, "CN=Loop", keys.get(0), false));
                for (KeyPair subject : keys) for (KeyPair issuer : keys) chain.add(TestPki.certificate("CN=Loop", subject, "CN=Loop", issuer, true));
                byte[] signed = Http.expect(200, h.post(SIGN, Http.form().file("fileInput", "doc.pdf", two).field("certType", "PEM")
                        .file("privateKeyFile", "k.pem", TestPki.pem(pki.signerKeys.getPrivate()))
                        .file("certFile", "c.pem", TestPki.pem(chain.toArray())))).body();
                JsonNode sig = single(validate(h, signed, caPem));
                assertEquals(true, sig.get("valid").asBoolean(), "the signature itself verifies");
                assertEquals(false, sig.get("trustValid").asBoolean(), "no path to the trusted CA");
            });

            Path cases = SignatureTrustTests.run(t, h, Launch.scratchRoot);
            DeviceSigningTests.run(t, Launch.scratchRoot, cases);
        }
    }

    /** The document signed with the test signer's PKCS#12 key; pdfsig, when installed, must find the signature valid. */
    static byte[] signedAndCheckedByPdfsig(Http h, TestPki pki, byte[] pdf) throws Exception {
        byte[] signed = Http.expect(200, h.post(SIGN, Http.form().file("fileInput", "doc.pdf", pdf).field("certType", "PKCS12")
                .file("p12File", "k.p12", pki.keystore("PKCS12", "pw")).field("password", "pw"))).body();
        if (Programs.firstMissing(List.of("pdfsig")) == null) {
            String out = ContentToolTests.run(List.of("pdfsig", "%FILE%"), signed);
            assertTrue(out.contains("Signature Validation: Signature is Valid."), "pdfsig: " + out);
        }
        return signed;
    }

    @FunctionalInterface
    interface FirstCall {
        void run(Http fresh) throws Exception;
    }

    static JsonNode validate(Http h, byte[] pdf, byte[] certPem) throws Exception {
        Http.Multi form = Http.form().file("fileInput", "doc.pdf", pdf);
        if (certPem != null) form.file("certFile", "ca.pem", certPem);
        return JSON.readTree(Http.expect(200, h.post(VALIDATE, form)).body());
    }

    static JsonNode single(JsonNode list) {
        assertEquals(1, list.size(), "signature count in " + list);
        return list.get(0);
    }

    public static boolean qpdfCheck(byte[] pdf) throws Exception {
        String out = ContentToolTests.run(List.of("qpdf", "--check", "%FILE%"), pdf);
        return out.contains("No syntax or stream encoding errors found");
    }
}

package rivor.pdf.tools.signing;

import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.OutputStream;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.Security;
import java.security.cert.Certificate;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import rivor.pdf.programs.Programs;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;
import rivor.pdf.tools.content.ContentToolTests;

/**
 * "This device" signing against a SoftHSM2 token made by the test and reached through p11-kit's proxy module, the
 * way a smart card would be: the listing calls, signing with the token PIN, and refusals of wrong PINs and modules
 * off the administrator's list.
 */
final class DeviceSigningTests {
    static final String PROXY = "/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so";
    private static final ObjectMapper JSON = new ObjectMapper();
    private static final String PIN = "4711";
    private static final String HW = "/api/v1/security/cert-sign/hardware/";

    private DeviceSigningTests() {}

    /**
     * Puts a key and its certificate chain on a token: run as its own program, since SoftHSM reads its
     * configuration from the environment. The PIN comes on standard input. Arguments: module, key (PKCS#8 PEM), chain.
     */
    public static void main(String[] args) throws Exception {
        char[] pin = new String(System.in.readAllBytes(), StandardCharsets.US_ASCII).trim().toCharArray();
        Provider p = Security.getProvider("SunPKCS11").configure("--name=setup\nlibrary=" + args[0] + "\nslotListIndex=0\n");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, pin);
        String pem = Files.readString(Path.of(args[1])).replaceAll("-----[A-Z ]+-----", "").replaceAll("\\s", "");
        PrivateKey key = java.security.KeyFactory.getInstance("EC").generatePrivate(
                new java.security.spec.PKCS8EncodedKeySpec(java.util.Base64.getDecoder().decode(pem)));
        List<java.security.cert.X509Certificate> chain = CertSign.readCertificates(Files.readAllBytes(Path.of(args[2])), "chain");
        ks.setKeyEntry("Token Signer", key, null, chain.toArray(new Certificate[0]));
    }

    static void run(TestMain t, Path scratch, Path cases) throws Exception {
        List<String> missing = List.of("softhsm2-util");
        if (Programs.firstMissing(missing) != null || !Files.isRegularFile(Path.of(PROXY))) {
            // install-deps.sh brings softhsm2 and p11-kit-modules; without them this is a broken machine, not a pass
            throw new AssertionError("SoftHSM2 or p11-kit's proxy module is not installed");
        }
        Path hsm = scratch.resolve("softhsm");
        Files.createDirectories(hsm.resolve("tokens"));
        Path conf = hsm.resolve("softhsm2.conf");
        Files.writeString(conf, "directories.tokendir = " + hsm.resolve("tokens") + "\nobjectstore.backend = file\nlog.level = ERROR\n");
        Map<String, String> env = Map.of("SOFTHSM2_CONF", conf.toString());
        // A fresh token; its PINs are the test's own.
        SignatureTrustTests.Ran init = exec(env, null, List.of("softhsm2-util", "--init-token", "--free", "--label", "Rivor Test Token",
                "--pin", PIN, "--so-pin", "87654321"));
        assertEquals(0, init.status, "softhsm2-util: " + init.out);
        Path chain = hsm.resolve("chain.pem");
        Files.writeString(chain, Files.readString(cases.resolve("good.pem")) + Files.readString(cases.resolve("inter.pem")));
        String cp = System.getProperty("java.class.path");
        SignatureTrustTests.Ran put = exec(env, PIN, List.of(Launch.java, "-cp", cp, "rivor.pdf.tools.signing.DeviceSigningTests", PROXY,
                cases.resolve("good.key").toString(), chain.toString()));
        assertEquals(0, put.status, "token set-up: " + put.out);

        Launch s = Launch.start(ProcessHandle.current().pid(), Map.of("pkcs11Modules", PROXY), env);
        Http h = s.http;
        byte[] root = Files.readAllBytes(cases.resolve("root.pem"));

        t.check("a token behind p11-kit is offered, listed with its PIN and signs; the signature validates", () -> {
            JsonNode config = JSON.readTree(Http.expect(200, h.get("/api/v1/config/app-config")).body());
            assertEquals(true, config.get("hardwareSigningAvailable").asBoolean(), "device signing offered");
            JsonNode caps = JSON.readTree(Http.expect(200, h.get(HW + "capabilities")).body());
            assertEquals(false, caps.get("windowsStoreSupported").asBoolean(), "no Windows store here");
            assertEquals(true, caps.get("pkcs11Supported").asBoolean(), "tokens supported");
            assertEquals(PROXY, caps.get("detectedLibraries").get(0).get("path").asText(), "the allowed proxy module");

            JsonNode certs = JSON.readTree(Http.expect(200, postJson(h, HW + "pkcs11-certificates",
                    "{\"libraryPath\":\"" + PROXY + "\",\"slot\":null,\"pin\":\"" + PIN + "\"}")).body());
            assertEquals(1, certs.size(), "one key with a certificate: " + certs);
            JsonNode c = certs.get(0);
            assertEquals("Token Signer", c.get("alias").asText(), "alias");
            assertEquals("Good Signer", c.get("subjectCommonName").asText(), "subject");
            assertEquals("Rivor Test Issuing CA", c.get("issuerCommonName").asText(), "issuer");
            assertEquals(false, c.get("expired").asBoolean(), "not expired");

            byte[] signed = Http.expect(200, h.post("/api/v1/security/cert-sign", Http.form().file("fileInput", "doc.pdf", Fixtures.pdf(1, "Token"))
                    .field("certType", "PKCS11").field("pkcs11LibraryPath", PROXY).field("alias", "Token Signer").field("password", PIN))).body();
            assertTrue(SignatureToolTests.qpdfCheck(signed), "qpdf --check");
            JsonNode sig = SignatureToolTests.single(SignatureToolTests.validate(h, signed, root));
            for (String f : new String[] {"valid", "chainValid", "trustValid", "notExpired", "coversEntireDocument"}) {
                assertEquals(true, sig.get(f).asBoolean(), f + " " + sig);
            }
            String out = ContentToolTests.run(List.of("pdfsig", "-nocert", "%FILE%"), signed);
            assertTrue(out.contains("Signature Validation: Signature is Valid."), "pdfsig: " + out);
        });

        t.check("a wrong PIN, a module off the list and a PIN left out are refused; the PIN is never logged", () -> {
            HttpResponse<byte[]> wrong = postJson(h, HW + "pkcs11-certificates", "{\"libraryPath\":\"" + PROXY + "\",\"pin\":\"0000\"}");
            assertEquals(400, wrong.statusCode(), "wrong PIN listing: " + Http.text(wrong));
            HttpResponse<byte[]> signWrong = h.post("/api/v1/security/cert-sign", Http.form().file("fileInput", "doc.pdf", Fixtures.pdf(1, "T"))
                    .field("certType", "PKCS11").field("pkcs11LibraryPath", PROXY).field("alias", "Token Signer").field("password", "0000"));
            assertEquals(400, signWrong.statusCode(), "wrong PIN signing: " + Http.text(signWrong));
            HttpResponse<byte[]> noPin = h.post("/api/v1/security/cert-sign", Http.form().file("fileInput", "doc.pdf", Fixtures.pdf(1, "T"))
                    .field("certType", "PKCS11").field("pkcs11LibraryPath", PROXY).field("alias", "Token Signer"));
            assertEquals(400, noPin.statusCode(), "the session of an earlier request is not reused: " + Http.text(noPin));
            HttpResponse<byte[]> other = postJson(h, HW + "pkcs11-certificates",
                    "{\"libraryPath\":\"/usr/lib/softhsm/libsofthsm2.so\",\"pin\":\"" + PIN + "\"}");
            assertEquals(403, other.statusCode(), "module off the list");
            assertEquals(501, h.get(HW + "windows-certificates").statusCode(), "no Windows store");
            String log = Files.readString(s.appData.resolve("logs/vantorel-pdf.log"));
            assertTrue(!log.contains(PIN), "the PIN is not in the log");
        });
    }

    private static HttpResponse<byte[]> postJson(Http h, String path, String json) throws Exception {
        return h.send(java.net.http.HttpRequest.newBuilder(java.net.URI.create(h.base + path)).header("Content-Type", "application/json")
                .POST(java.net.http.HttpRequest.BodyPublishers.ofString(json)));
    }

    private static SignatureTrustTests.Ran exec(Map<String, String> env, String stdin, List<String> cmd) throws Exception {
        ProcessBuilder pb = new ProcessBuilder(cmd).redirectErrorStream(true);
        pb.environment().putAll(env);
        Process p = pb.start();
        try (OutputStream os = p.getOutputStream()) {
            if (stdin != null) os.write(stdin.getBytes(StandardCharsets.US_ASCII));
        }
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new AssertionError(cmd + " hung");
        }
        return new SignatureTrustTests.Ran(p.exitValue(), out);
    }
}

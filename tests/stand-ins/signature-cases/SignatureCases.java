package rivor.pdf.testing;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.Reader;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.Date;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TimeZone;
import java.util.concurrent.TimeUnit;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.ASN1Primitive;
import org.bouncycastle.asn1.DERNull;
import org.bouncycastle.asn1.cms.CMSObjectIdentifiers;
import org.bouncycastle.asn1.cms.ContentInfo;
import org.bouncycastle.asn1.cms.SignedData;
import org.bouncycastle.asn1.oiw.OIWObjectIdentifiers;
import org.bouncycastle.asn1.DERSet;
import org.bouncycastle.asn1.cms.Attribute;
import org.bouncycastle.asn1.cms.AttributeTable;
import org.bouncycastle.asn1.cms.CMSAttributes;
import org.bouncycastle.asn1.cms.Time;
import org.bouncycastle.asn1.nist.NISTObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.PrivateKeyInfo;
import org.bouncycastle.asn1.x509.AlgorithmIdentifier;
import org.bouncycastle.cert.X509CRLHolder;
import org.bouncycastle.cert.jcajce.JcaCertStore;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedData;
import org.bouncycastle.cms.CMSSignedDataGenerator;
import org.bouncycastle.cms.DefaultSignedAttributeTableGenerator;
import org.bouncycastle.cms.SignerInformation;
import org.bouncycastle.cms.SignerInformationStore;
import org.bouncycastle.cms.jcajce.JcaSignerInfoGeneratorBuilder;
import org.bouncycastle.cms.jcajce.JcaSimpleSignerInfoGeneratorBuilder;
import org.bouncycastle.openssl.PEMParser;
import org.bouncycastle.openssl.jcajce.JcaPEMKeyConverter;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;
import org.bouncycastle.tsp.TSPAlgorithms;
import org.bouncycastle.tsp.TimeStampRequestGenerator;
import org.bouncycastle.tsp.TimeStampToken;
import org.bouncycastle.tsp.TimeStampTokenGenerator;

/**
 * A small PKI made with openssl (root CA, intermediate CA, OCSP responder, time-stamp authorities and one
 * signer per case) and one signed PDF per case of the signature-trust table: forged chains, expired and
 * revoked certificates, stale and forged CRLs, untrusted time-stamps, back-dated claims and tampered byte
 * ranges. Certificates, CRLs and OCSP answers come from openssl; the PDFs are signed here with PDFBox and
 * BouncyCastle so that signing times, time-stamps and byte ranges can be set as each case needs.
 *
 * Writes into the folder: one PDF per case, "root.pem" (the trust anchor), and "cases.json" naming the anchor,
 * the issuing CA and its current CRL (for pdfsig's certificate database), and, per case, the openssl commands that judge it independently (verify of the chain, purpose and time; ocsp of an embedded
 * OCSP answer; ts of a signature time-stamp) and the command line of an OCSP responder for pdfsig.
 * Run alone: java -cp <server jar> SignatureCases.java <folder> <ocsp port>
 */
public final class SignatureCases {
    static final long DAY = 86_400_000L;
    private final Path dir;
    private final int ocspPort;
    private final long now = System.currentTimeMillis() / 1000 * 1000;
    private final StringBuilder json = new StringBuilder();

    private SignatureCases(Path dir, int ocspPort) {
        this.dir = dir;
        this.ocspPort = ocspPort;
    }

    public static void main(String[] args) throws Exception {
        make(Path.of(args[0]), Integer.parseInt(args[1]));
        System.out.println("cases ready");
    }

    /** Makes the PKI and every case in the folder; answers the path of cases.json. */
    public static Path make(Path dir, int ocspPort) throws Exception {
        Files.createDirectories(dir);
        return new SignatureCases(dir.toAbsolutePath(), ocspPort).build();
    }

    // ---- openssl ---------------------------------------------------------------------------------------------

    private String ossl(String... args) throws Exception {
        List<String> cmd = new ArrayList<>();
        cmd.add("openssl");
        cmd.addAll(List.of(args));
        Process p = new ProcessBuilder(cmd).directory(dir.toFile()).redirectErrorStream(true).start();
        p.getOutputStream().close();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (!p.waitFor(60, TimeUnit.SECONDS)) {
            p.destroyForcibly();
            throw new IOException("openssl " + String.join(" ", args) + " did not finish");
        }
        if (p.exitValue() != 0) throw new IOException("openssl " + String.join(" ", args) + " failed: " + out);
        return out;
    }

    private static String stamp(long millis) {
        SimpleDateFormat f = new SimpleDateFormat("yyyyMMddHHmmss'Z'", Locale.ROOT);
        f.setTimeZone(TimeZone.getTimeZone("UTC"));
        return f.format(new Date(millis));
    }

    /** A certificate authority folder for "openssl ca": its database, serial and CRL number. */
    private void caFolder(String name) throws Exception {
        Path d = dir.resolve(name);
        Files.createDirectories(d.resolve("new"));
        Files.writeString(d.resolve("index.txt"), "");
        Files.writeString(d.resolve("serial"), String.format("%02X%014X\n", name.hashCode() & 0x7f, now));
        Files.writeString(d.resolve("crlnumber"), "01\n");
        Files.writeString(d.resolve("ca.cnf"), String.join("\n",
                "[ca]", "default_ca = this", "[this]", "dir = " + d, "database = $dir/index.txt", "new_certs_dir = $dir/new",
                "serial = $dir/serial", "crlnumber = $dir/crlnumber", "default_md = sha256", "policy = any", "unique_subject = no",
                "copy_extensions = none", "default_crl_days = 7", "[any]", "commonName = supplied", "organizationName = optional",
                "[root]", "basicConstraints = critical,CA:TRUE", "keyUsage = critical,keyCertSign,cRLSign",
                "subjectKeyIdentifier = hash",
                "[ca_ext]", "basicConstraints = critical,CA:TRUE", "keyUsage = critical,keyCertSign,cRLSign",
                "subjectKeyIdentifier = hash", "authorityKeyIdentifier = keyid",
                "[signer]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,digitalSignature,nonRepudiation",
                "subjectKeyIdentifier = hash", "authorityKeyIdentifier = keyid",
                "[signer_ocsp]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,digitalSignature,nonRepudiation",
                "authorityInfoAccess = OCSP;URI:http://127.0.0.1:" + ocspPort + "/",
                "[encipher_only]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,keyEncipherment",
                "[plain_ee]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,digitalSignature",
                "[ocsp_signer]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,digitalSignature",
                "extendedKeyUsage = critical,OCSPSigning",
                "[tsa]", "basicConstraints = critical,CA:FALSE", "keyUsage = critical,digitalSignature",
                "extendedKeyUsage = critical,timeStamping", ""));
    }

    private void key(String name) throws Exception {
        ossl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", name + ".key");
    }

    /**
     * Issues "name.pem" for "name.key" from the authority folder ca (signing key caKey, certificate caCert; with
     * caCert null the certificate signs itself), valid between the two times, with the extension section ext.
     */
    private void issue(String name, String cn, String ca, String caKey, String caCert, long from, long to, String ext) throws Exception {
        key(name);
        ossl("req", "-new", "-key", name + ".key", "-subj", "/CN=" + cn + "/O=Rivor Test PKI", "-out", name + ".csr");
        List<String> a = new ArrayList<>(List.of("ca", "-batch", "-notext", "-config", ca + "/ca.cnf", "-in", name + ".csr",
                "-out", name + ".pem", "-startdate", stamp(from), "-enddate", stamp(to), "-extensions", ext, "-keyfile", caKey));
        if (caCert == null) a.add("-selfsign");
        else a.addAll(List.of("-cert", caCert));
        ossl(a.toArray(new String[0]));
    }

    private void crl(String ca, String caKey, String caCert, String out, long last, long next) throws Exception {
        ossl("ca", "-gencrl", "-config", ca + "/ca.cnf", "-keyfile", caKey, "-cert", caCert, "-out", out + ".pem",
                "-crl_lastupdate", stamp(last), "-crl_nextupdate", stamp(next));
        ossl("crl", "-in", out + ".pem", "-outform", "DER", "-out", out + ".der");
    }

    // ---- the cases -------------------------------------------------------------------------------------------

    private Path build() throws Exception {
        long past = now - 120 * DAY;
        long future = now + 365 * DAY;
        caFolder("root-ca");
        caFolder("inter-ca");
        caFolder("other-ca");
        caFolder("rogue-ca");
        issue("root", "Rivor Test Root CA", "root-ca", "root.key", null, past, future, "root");
        issue("inter", "Rivor Test Issuing CA", "root-ca", "root.key", "root.pem", past, future, "ca_ext");
        issue("inter-old", "Rivor Test Retired CA", "root-ca", "root.key", "root.pem", past, now - DAY, "ca_ext");
        issue("tsa", "Rivor Test Time Stamp Authority", "root-ca", "root.key", "root.pem", past, future, "tsa");
        issue("rogue-tsa", "Rogue Time Stamp Authority", "rogue-ca", "rogue-tsa.key", null, past, future, "tsa");
        issue("ocsp", "Rivor Test OCSP Responder", "inter-ca", "inter.key", "inter.pem", past, future, "ocsp_signer");
        // A second authority under the issuing CA's very name but with a key of its own.
        issue("inter-fake", "Rivor Test Issuing CA", "other-ca", "inter-fake.key", null, past, future, "root");

        long valid = now - 30 * DAY;
        issue("good", "Good Signer", "inter-ca", "inter.key", "inter.pem", valid, future, "signer");
        issue("ee", "Plain End Entity", "inter-ca", "inter.key", "inter.pem", valid, future, "plain_ee");
        issue("forged", "Forged Signer", "inter-ca", "ee.key", "ee.pem", valid, future, "signer");
        issue("under-old", "Signer Under Retired CA", "inter-ca", "inter-old.key", "inter-old.pem", valid, future, "signer");
        issue("encipher", "Encipherment Only", "inter-ca", "inter.key", "inter.pem", valid, future, "encipher_only");
        issue("revoked-crl", "Revoked By CRL", "inter-ca", "inter.key", "inter.pem", valid, future, "signer");
        issue("revoked-ocsp", "Revoked By OCSP", "inter-ca", "inter.key", "inter.pem", valid, future, "signer_ocsp");
        issue("lapsed", "Lapsed Signer", "inter-ca", "inter.key", "inter.pem", now - 60 * DAY, now - 10 * DAY, "signer");
        ossl("ca", "-config", "inter-ca/ca.cnf", "-keyfile", "inter.key", "-cert", "inter.pem", "-revoke", "revoked-crl.pem",
                "-crl_compromise", stamp(now - 2 * DAY));
        ossl("ca", "-config", "inter-ca/ca.cnf", "-keyfile", "inter.key", "-cert", "inter.pem", "-revoke", "revoked-ocsp.pem",
                "-crl_reason", "superseded");
        crl("inter-ca", "inter.key", "inter.pem", "inter-crl", now - DAY, now + 6 * DAY);
        crl("root-ca", "root.key", "root.pem", "root-crl", now - DAY, now + 6 * DAY);
        crl("inter-ca", "inter.key", "inter.pem", "inter-crl-stale", now - 20 * DAY, now - 13 * DAY);
        crl("other-ca", "inter-fake.key", "inter-fake.pem", "inter-crl-forged", now - DAY, now + 6 * DAY);
        ossl("ocsp", "-issuer", "inter.pem", "-cert", "revoked-ocsp.pem", "-no_nonce", "-reqout", "ocsp-req.der");
        ossl("ocsp", "-index", "inter-ca/index.txt", "-rsigner", "ocsp.pem", "-rkey", "ocsp.key", "-CA", "inter.pem",
                "-reqin", "ocsp-req.der", "-respout", "revoked-ocsp.ocsp", "-ndays", "7");

        json.append("{\n  \"anchor\": ").append(q(dir.resolve("root.pem")))
                .append(",\n  \"intermediate\": ").append(q(dir.resolve("inter.pem")))
                .append(",\n  \"intermediateCrl\": ").append(q(dir.resolve("inter-crl.der")))
                .append(",\n  \"ocspResponder\": [")
                .append(list("ocsp", "-index", p("inter-ca/index.txt"), "-port", String.valueOf(ocspPort), "-rsigner", p("ocsp.pem"),
                        "-rkey", p("ocsp.key"), "-CA", p("inter.pem"), "-ndays", "7"))
                .append("],\n  \"cases\": [\n");

        byte[] rootCrl = der("root-crl.der");
        byte[] interCrl = der("inter-crl.der");
        Case good = signed("good", "good", List.of("inter"), Map.of("dssCrls", List.of(interCrl, rootCrl)));
        add(good, verify("good", List.of("inter"), List.of("inter-crl.pem")), null, null);
        Case c = signed("non-ca-intermediate", "forged", List.of("ee", "inter"), Map.of());
        add(c, verify("forged", List.of("ee", "inter"), List.of()), null, null);
        c = signed("expired-intermediate", "under-old", List.of("inter-old"), Map.of());
        add(c, verify("under-old", List.of("inter-old"), List.of()), null, null);
        c = signed("wrong-key-usage", "encipher", List.of("inter"), Map.of());
        add(c, verify("encipher", List.of("inter"), List.of()), null, null);
        c = signed("revoked-by-crl", "revoked-crl", List.of("inter"), Map.of("cmsCrls", List.of(interCrl)));
        add(c, verify("revoked-crl", List.of("inter"), List.of("inter-crl.pem")), null, null);
        c = signed("revoked-by-ocsp", "revoked-ocsp", List.of("inter"), Map.of("dssOcsps", List.of(der("revoked-ocsp.ocsp"))));
        add(c, verify("revoked-ocsp", List.of("inter"), List.of()), list("ocsp", "-respin", p("revoked-ocsp.ocsp"), "-issuer", p("inter.pem"),
                "-cert", p("revoked-ocsp.pem"), "-CAfile", p("root.pem"), "-verify_other", p("inter.pem")), null);
        c = signed("stale-crl", "good", List.of("inter"), Map.of("dssCrls", List.of(der("inter-crl-stale.der"))));
        add(c, verify("good", List.of("inter"), List.of("inter-crl-stale.pem")), null, null);
        c = signed("crl-signed-by-another-key", "good", List.of("inter"), Map.of("dssCrls", List.of(der("inter-crl-forged.der"))));
        add(c, verify("good", List.of("inter"), List.of("inter-crl-forged.pem")), null, null);
        long claimed = now - 20 * DAY;
        c = signed("untrusted-timestamp-authority", "lapsed", List.of("inter"), Map.of("time", claimed, "tsa", "rogue-tsa"));
        add(c, verify("lapsed", List.of("inter"), List.of()), null, tsVerify(c));
        c = signed("trusted-timestamp-authority", "lapsed", List.of("inter"), Map.of("time", claimed, "tsa", "tsa"));
        add(c, verify("lapsed", List.of("inter"), List.of()), null, tsVerify(c));
        c = signed("back-dated-signing-time", "lapsed", List.of("inter"), Map.of("time", claimed));
        add(c, verify("lapsed", List.of("inter"), List.of()), null, null);

        byte[] base = Files.readAllBytes(good.pdf);
        byte[] altered = base.clone();
        int at = new String(altered, StandardCharsets.ISO_8859_1).indexOf("Signature case") + 10;
        altered[at] = (byte) (altered[at] == 'c' ? 'C' : 'c');
        add(derived("altered-byte-in-range", good, altered), verify("good", List.of("inter"), List.of()), null, null);
        ByteArrayOutputStream appended = new ByteArrayOutputStream();
        appended.write(base);
        appended.write("\n% bytes added after signing\n".getBytes(StandardCharsets.US_ASCII));
        add(derived("bytes-appended", good, appended.toByteArray()), verify("good", List.of("inter"), List.of()), null, null);
        add(derived("byte-range-gap-wider-than-contents", good, widenGap(base, "good", List.of("inter"))),
                verify("good", List.of("inter"), List.of()), null, null);
        add(derived("digest-algorithms-disagree", good, relistDigests(base)), verify("good", List.of("inter"), List.of()), null, null);
        json.setLength(json.length() - 2);
        json.append("\n  ]\n}\n");
        Path out = dir.resolve("cases.json");
        Files.writeString(out, json.toString());
        return out;
    }

    static final class Case {
        String name;
        Path pdf;
        Date tsaTime;
        String tsaDigest;
        Path token;
    }

    private Case derived(String name, Case from, byte[] bytes) throws IOException {
        Case c = new Case();
        c.name = name;
        c.pdf = dir.resolve(name + ".pdf");
        Files.write(c.pdf, bytes);
        return c;
    }

    /** openssl verify of the signer's certificate against the root, at the time openssl decides (now by default). */
    private String verify(String leaf, List<String> chain, List<String> crls) throws Exception {
        Path untrusted = dir.resolve("chain-" + String.join("-", chain) + ".pem");
        StringBuilder sb = new StringBuilder();
        for (String part : chain) sb.append(Files.readString(dir.resolve(part + ".pem")));
        Files.writeString(untrusted, sb.toString());
        List<String> a = new ArrayList<>(List.of("verify", "-CAfile", p("root.pem"), "-untrusted", untrusted.toString(),
                "-purpose", "smimesign"));
        if (!crls.isEmpty()) a.add("-crl_check");
        for (String crl : crls) a.addAll(List.of("-CRLfile", p(crl)));
        a.add(p(leaf + ".pem"));
        return list(a.toArray(new String[0]));
    }

    private String tsVerify(Case c) throws Exception {
        return list("ts", "-verify", "-token_in", "-in", c.token.toString(), "-digest", c.tsaDigest, "-CAfile", p("root.pem"));
    }

    private void add(Case c, String verify, String ocsp, String ts) {
        json.append("    {\"name\": ").append(q(c.name)).append(", \"pdf\": ").append(q(c.pdf)).append(", \"verify\": [").append(verify)
                .append("]");
        if (ocsp != null) json.append(", \"ocsp\": [").append(ocsp).append("]");
        if (ts != null) json.append(", \"ts\": [").append(ts).append("], \"tsTime\": ").append(c.tsaTime.getTime() / 1000);
        json.append("},\n");
    }

    // ---- signing ---------------------------------------------------------------------------------------------

    /** A one-page PDF carrying the given revocation data in its document security store, signed by leaf. */
    @SuppressWarnings("unchecked")
    private Case signed(String name, String leaf, List<String> chain, Map<String, Object> opts) throws Exception {
        Case c = new Case();
        c.name = name;
        c.pdf = dir.resolve(name + ".pdf");
        long when = (Long) opts.getOrDefault("time", now);
        byte[] base = basePdf(name, (List<byte[]>) opts.getOrDefault("dssCrls", List.of()),
                (List<byte[]>) opts.getOrDefault("dssOcsps", List.of()));
        List<X509Certificate> certs = new ArrayList<>();
        certs.add(cert(leaf));
        for (String ch : chain) certs.add(cert(ch));
        PrivateKey key = privateKey(leaf);
        List<byte[]> cmsCrls = (List<byte[]>) opts.getOrDefault("cmsCrls", List.of());
        String tsa = (String) opts.get("tsa");
        try (PDDocument doc = PDDocument.load(base); SignatureOptions so = new SignatureOptions()) {
            PDSignature sig = new PDSignature();
            sig.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
            sig.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
            sig.setName(name);
            sig.setReason("Case " + name);
            Calendar cal = Calendar.getInstance(TimeZone.getTimeZone("UTC"));
            cal.setTimeInMillis(when);
            sig.setSignDate(cal);
            so.setPreferredSignatureSize(24 * 1024);
            doc.addSignature(sig, content -> {
                try {
                    return cms(content.readAllBytes(), key, certs, new Date(when), cmsCrls, tsa, c);
                } catch (IOException e) {
                    throw e;
                } catch (Exception e) {
                    throw new IOException(e);
                }
            }, so);
            try (var os = Files.newOutputStream(c.pdf)) {
                doc.saveIncremental(os);
            }
        }
        return c;
    }

    private byte[] cms(byte[] data, PrivateKey key, List<X509Certificate> certs, Date when, List<byte[]> crls, String tsa, Case c)
            throws Exception {
        CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
        AttributeTable signedAttrs = new AttributeTable(new Attribute(CMSAttributes.signingTime, new DERSet(new Time(when))));
        gen.addSignerInfoGenerator(new JcaSignerInfoGeneratorBuilder(new JcaDigestCalculatorProviderBuilder().build())
                .setSignedAttributeGenerator(new DefaultSignedAttributeTableGenerator(signedAttrs))
                .build(new JcaContentSignerBuilder("SHA256withECDSA").build(key), certs.get(0)));
        gen.addCertificates(new JcaCertStore(certs));
        for (byte[] crl : crls) gen.addCRL(new X509CRLHolder(crl));
        CMSSignedData s = gen.generate(new CMSProcessableByteArray(data), false);
        if (tsa == null) return s.getEncoded();
        SignerInformation si = s.getSignerInfos().getSigners().iterator().next();
        byte[] imprint = MessageDigest.getInstance("SHA-256").digest(si.getSignature());
        X509Certificate tsaCert = cert(tsa);
        TimeStampTokenGenerator tg = new TimeStampTokenGenerator(
                new JcaSimpleSignerInfoGeneratorBuilder().build("SHA256withECDSA", privateKey(tsa), tsaCert),
                new JcaDigestCalculatorProviderBuilder().build().get(new AlgorithmIdentifier(NISTObjectIdentifiers.id_sha256)),
                new ASN1ObjectIdentifier("1.3.6.1.4.1.99999.2"));
        tg.addCertificates(new JcaCertStore(List.of(tsaCert)));
        TimeStampRequestGenerator rg = new TimeStampRequestGenerator();
        rg.setCertReq(true);
        TimeStampToken token = tg.generate(rg.generate(TSPAlgorithms.SHA256, imprint), BigInteger.valueOf(now), when);
        c.tsaTime = when;
        c.tsaDigest = hex(imprint);
        c.token = dir.resolve(c.name + ".tst");
        Files.write(c.token, token.getEncoded());
        AttributeTable unsigned = new AttributeTable(new Attribute(PKCSObjectIdentifiers.id_aa_signatureTimeStampToken,
                new DERSet(token.toCMSSignedData().toASN1Structure())));
        si = SignerInformation.replaceUnsignedAttributes(si, unsigned);
        return CMSSignedData.replaceSigners(s, new SignerInformationStore(si)).getEncoded();
    }

    /**
     * The signed file again, but with the byte range's gap starting eight bytes before the /Contents string, and
     * the signature made anew over those ranges: cryptographically sound, yet bytes outside the signature's own
     * value are left unsigned.
     */
    private byte[] widenGap(byte[] pdf, String leaf, List<String> chain) throws Exception {
        byte[] out = pdf.clone();
        String text = new String(out, StandardCharsets.ISO_8859_1);
        int brAt = text.lastIndexOf("/ByteRange [");
        int brEnd = text.indexOf(']', brAt);
        String[] nums = text.substring(brAt + 12, brEnd).trim().split("\\s+");
        long a = Long.parseLong(nums[1]), b = Long.parseLong(nums[2]), cLen = Long.parseLong(nums[3]);
        String widened = "/ByteRange [0 " + (a - 8) + " " + b + " " + cLen;
        StringBuilder pad = new StringBuilder(widened);
        while (pad.length() < brEnd - brAt) pad.append(' ');
        if (pad.length() != brEnd - brAt) throw new IllegalStateException("no room to rewrite the byte range");
        System.arraycopy(pad.toString().getBytes(StandardCharsets.ISO_8859_1), 0, out, brAt, pad.length());
        ByteArrayOutputStream signedPart = new ByteArrayOutputStream();
        signedPart.write(out, 0, (int) (a - 8));
        signedPart.write(out, (int) b, (int) cLen);
        List<X509Certificate> certs = new ArrayList<>();
        certs.add(cert(leaf));
        for (String ch : chain) certs.add(cert(ch));
        byte[] sig = cms(signedPart.toByteArray(), privateKey(leaf), certs, new Date(now), List.of(), null, null);
        String h = hex(sig);
        int room = (int) (b - a - 2);
        if (h.length() > room) throw new IllegalStateException("signature too large");
        StringBuilder hexPad = new StringBuilder(h);
        while (hexPad.length() < room) hexPad.append('0');
        System.arraycopy(hexPad.toString().getBytes(StandardCharsets.US_ASCII), 0, out, (int) a + 1, room);
        return out;
    }

    /**
     * The signed file with its signature's list of digest algorithms changed to SHA-1 while the signer hashed with
     * SHA-256: the signer's own values still verify, but the signature's parts disagree.
     */
    private static byte[] relistDigests(byte[] pdf) throws Exception {
        byte[] out = pdf.clone();
        String text = new String(out, StandardCharsets.ISO_8859_1);
        int brAt = text.lastIndexOf("/ByteRange [");
        String[] nums = text.substring(brAt + 12, text.indexOf(']', brAt)).trim().split("\\s+");
        int a = Integer.parseInt(nums[1]), b = Integer.parseInt(nums[2]);
        byte[] der;
        try (PDDocument doc = PDDocument.load(pdf)) {
            der = doc.getSignatureDictionaries().get(0).getContents();
        }
        ContentInfo ci = ContentInfo.getInstance(ASN1Primitive.fromByteArray(trimmed(der)));
        SignedData sd = SignedData.getInstance(ci.getContent());
        SignedData changed = new SignedData(new DERSet(new AlgorithmIdentifier(OIWObjectIdentifiers.idSHA1, DERNull.INSTANCE)),
                sd.getEncapContentInfo(), sd.getCertificates(), sd.getCRLs(), sd.getSignerInfos());
        String h = hex(new ContentInfo(CMSObjectIdentifiers.signedData, changed).getEncoded("DER"));
        StringBuilder pad = new StringBuilder(h);
        while (pad.length() < b - a - 2) pad.append('0');
        System.arraycopy(pad.toString().getBytes(StandardCharsets.US_ASCII), 0, out, a + 1, b - a - 2);
        return out;
    }

    /** A DER value without the zero padding that follows it in a /Contents string. */
    private static byte[] trimmed(byte[] der) throws IOException {
        try (var in = new org.bouncycastle.asn1.ASN1InputStream(der)) {
            return in.readObject().getEncoded("DER");
        }
    }

    private byte[] basePdf(String name, List<byte[]> crls, List<byte[]> ocsps) throws IOException {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage();
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                cs.beginText();
                cs.setFont(PDType1Font.HELVETICA, 14);
                cs.newLineAtOffset(72, 700);
                cs.showText("Signature case " + name);
                cs.endText();
            }
            if (!crls.isEmpty() || !ocsps.isEmpty()) {
                COSDictionary dss = new COSDictionary();
                dss.setItem(COSName.getPDFName("CRLs"), streams(doc, crls));
                dss.setItem(COSName.getPDFName("OCSPs"), streams(doc, ocsps));
                doc.getDocumentCatalog().getCOSObject().setItem(COSName.getPDFName("DSS"), dss);
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    private static COSArray streams(PDDocument doc, List<byte[]> items) throws IOException {
        COSArray a = new COSArray();
        for (byte[] item : items) {
            COSStream s = doc.getDocument().createCOSStream();
            try (var os = s.createOutputStream()) {
                os.write(item);
            }
            a.add(s);
        }
        return a;
    }

    // ---- small helpers ---------------------------------------------------------------------------------------

    private X509Certificate cert(String name) throws Exception {
        try (var in = Files.newInputStream(dir.resolve(name + ".pem"))) {
            return (X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(in);
        }
    }

    private PrivateKey privateKey(String name) throws Exception {
        try (Reader r = Files.newBufferedReader(dir.resolve(name + ".key")); PEMParser parser = new PEMParser(r)) {
            return new JcaPEMKeyConverter().getPrivateKey((PrivateKeyInfo) parser.readObject());
        }
    }

    private byte[] der(String name) throws IOException {
        return Files.readAllBytes(dir.resolve(name));
    }

    private String p(String name) {
        return dir.resolve(name).toString();
    }

    private static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b) sb.append(String.format("%02X", x));
        return sb.toString();
    }

    private static String q(Object s) {
        return "\"" + s.toString().replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
    }

    private static String list(String... items) {
        List<String> quoted = new ArrayList<>();
        for (String s : items) quoted.add(q(s));
        return String.join(", ", quoted);
    }

}

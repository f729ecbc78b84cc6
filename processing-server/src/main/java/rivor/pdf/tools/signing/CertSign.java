package rivor.pdf.tools.signing;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.Reader;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.SecureRandom;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Calendar;
import java.util.Collection;
import java.util.Collections;
import java.util.Date;
import java.util.List;
import java.util.Locale;
import java.util.TimeZone;
import javax.security.auth.x500.X500Principal;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureInterface;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.SignatureOptions;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.cms.CMSObjectIdentifiers;
import org.bouncycastle.asn1.pkcs.PrivateKeyInfo;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.BasicConstraints;
import org.bouncycastle.asn1.x509.Extension;
import org.bouncycastle.asn1.x509.KeyUsage;
import org.bouncycastle.cert.X509v3CertificateBuilder;
import org.bouncycastle.cert.jcajce.JcaCertStore;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.cms.CMSException;
import org.bouncycastle.cms.CMSSignedDataGenerator;
import org.bouncycastle.cms.CMSTypedData;
import org.bouncycastle.cms.jcajce.JcaSignerInfoGeneratorBuilder;
import org.bouncycastle.openssl.PEMEncryptedKeyPair;
import org.bouncycastle.openssl.PEMKeyPair;
import org.bouncycastle.openssl.PEMParser;
import org.bouncycastle.openssl.jcajce.JcaPEMKeyConverter;
import org.bouncycastle.openssl.jcajce.JcaPEMWriter;
import org.bouncycastle.openssl.jcajce.JceOpenSSLPKCS8DecryptorProviderBuilder;
import org.bouncycastle.openssl.jcajce.JcePEMDecryptorProviderBuilder;
import org.bouncycastle.operator.ContentSigner;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;
import org.bouncycastle.pkcs.PKCS8EncryptedPrivateKeyInfo;
import rivor.pdf.Settings;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Signing PDFs with a certificate: keys from an uploaded PKCS#12, JKS or PEM pair, from the server's own
 * self-issued certificate, or from a PKCS#11 token whose module an administrator listed. The signature is
 * a detached CMS signature appended as an incremental update, so earlier revisions stay byte for byte.
 * Passwords live only in char arrays that are wiped when the request is done; they are never logged.
 */
public final class CertSign {
    static final String SERVER_KEY_FILE = "server-signing-key.pem";
    static final String SERVER_CERT_FILE = "server-signing-cert.pem";
    private static final Object SERVER_KEY_LOCK = new Object();

    private CertSign() {}

    /** A private key with its certificate chain (signer first) and the provider that must use the key. */
    static final class SigningKey {
        final PrivateKey key;
        final List<X509Certificate> chain;
        final Provider provider; // null: the default providers

        SigningKey(PrivateKey key, List<X509Certificate> chain, Provider provider) {
            this.key = key;
            this.chain = chain;
            this.provider = provider;
        }
    }

    public static Result sign(Form form, Work work) throws Exception {
        Form.Upload in = form.singleFile();
        char[] password = password(form);
        try {
            SigningKey key = loadKey(form, password, work.settings);
            boolean visible = form.bool("showSignature", false);
            try (PDDocument doc = Pdfs.open(in, work, List.of())) {
                PDSignature sig = new PDSignature();
                sig.setFilter(PDSignature.FILTER_ADOBE_PPKLITE);
                sig.setSubFilter(PDSignature.SUBFILTER_ADBE_PKCS7_DETACHED);
                String name = form.text("name", commonName(key.chain.get(0).getSubjectX500Principal()));
                sig.setName(name);
                String reason = form.text("reason", "");
                String location = form.text("location", "");
                if (!reason.isEmpty()) sig.setReason(reason);
                if (!location.isEmpty()) sig.setLocation(location);
                Calendar now = Calendar.getInstance();
                sig.setSignDate(now);
                SignatureOptions options = new SignatureOptions();
                options.setPreferredSignatureSize(Math.max(SignatureOptions.DEFAULT_SIGNATURE_SIZE, 4096 + chainSize(key.chain) * 2));
                try {
                    if (visible) {
                        int pageNumber = form.integer("pageNumber", 1);
                        if (pageNumber < 1 || pageNumber > doc.getNumberOfPages()) {
                            throw ApiError.badRequest("Page number " + pageNumber + " is outside the document (1 to "
                                    + doc.getNumberOfPages() + ")");
                        }
                        PDPage page = doc.getPage(pageNumber - 1);
                        options.setVisualSignature(appearance(page, name, reason, location, now.getTime(),
                                form.bool("showLogo", true)));
                        options.setPage(pageNumber - 1);
                    }
                    doc.addSignature(sig, cms(key), options);
                    Path out = work.newFile(".pdf");
                    try (OutputStream os = Files.newOutputStream(out)) {
                        doc.saveIncremental(os);
                    }
                    return Result.pdf(out, Pdfs.pdfName(in));
                } finally {
                    options.close();
                }
            }
        } finally {
            Arrays.fill(password, '\0');
        }
    }

    static char[] password(Form form) {
        List<String> l = form.texts().get("password");
        return l == null || l.isEmpty() ? new char[0] : l.get(0).toCharArray();
    }

    /** The key and chain the request names by its "certType". */
    static SigningKey loadKey(Form form, char[] password, Settings settings) throws Exception {
        String type = form.text("certType", "").toUpperCase(Locale.ROOT);
        switch (type) {
            case "PKCS12":
            case "PFX":
                return fromKeyStore("PKCS12", upload(form, "p12File", "a PKCS#12 keystore"), password, form.text("alias"));
            case "JKS":
                return fromKeyStore("JKS", upload(form, "jksFile", "a JKS keystore"), password, form.text("alias"));
            case "PEM":
                return fromPem(upload(form, "privateKeyFile", "a private key file"), upload(form, "certFile", "a certificate file"), password);
            case "SERVER":
                if (!settings.serverCertificateEnabled) {
                    throw new ApiError(403, "server-certificate-disabled", "Signing with the server's certificate is switched off in its settings");
                }
                return serverKey(settings);
            case "PKCS11":
                return Pkcs11.key(settings, form.text("pkcs11LibraryPath", ""), form.text("pkcs11Slot"), form.text("alias", ""), password);
            case "WINDOWS_STORE":
                throw new ApiError(400, "not-available", "The Windows certificate store is not available on this system");
            case "":
                throw ApiError.missingField("certType");
            default:
                throw ApiError.badRequest("Unknown certificate type '" + type + "' (use PKCS12, PFX, JKS, PEM, SERVER or PKCS11)");
        }
    }

    private static Form.Upload upload(Form form, String field, String what) {
        List<Form.Upload> l = form.files(field);
        if (l.isEmpty() || l.get(0).size == 0) throw new ApiError(400, "missing-field", "The request needs " + what + " under \"" + field + "\"");
        return l.get(0);
    }

    static SigningKey fromKeyStore(String type, Form.Upload file, char[] password, String alias) throws IOException {
        KeyStore ks;
        try (InputStream in = Files.newInputStream(file.path)) {
            ks = KeyStore.getInstance(type);
            ks.load(in, password);
        } catch (IOException e) {
            // Wrong passwords and damaged stores both end here; neither message may echo the password.
            throw new ApiError(400, "bad-certificate", "Could not open the keystore " + file.name
                    + ": the password is wrong or the file is not a " + type + " keystore");
        } catch (GeneralSecurityException e) {
            throw new ApiError(400, "bad-certificate", "Could not read the keystore " + file.name + ": " + e.getMessage());
        }
        try {
            List<String> aliases = alias == null || alias.isEmpty() ? Collections.list(ks.aliases()) : List.of(alias);
            for (String a : aliases) {
                if (!ks.isKeyEntry(a)) continue;
                PrivateKey key = (PrivateKey) ks.getKey(a, password);
                Certificate[] chain = ks.getCertificateChain(a);
                if (key == null || chain == null || chain.length == 0) continue;
                List<X509Certificate> certs = new ArrayList<>();
                for (Certificate c : chain) certs.add((X509Certificate) c);
                return new SigningKey(key, certs, null);
            }
        } catch (GeneralSecurityException e) {
            throw new ApiError(400, "bad-certificate", "Could not read the private key of " + file.name + ": the key password is wrong");
        }
        throw new ApiError(400, "bad-certificate", "The keystore " + file.name + " holds no private key with a certificate"
                + (alias == null || alias.isEmpty() ? "" : " under the alias " + alias));
    }

    static SigningKey fromPem(Form.Upload keyFile, Form.Upload certFile, char[] password) throws IOException {
        PrivateKey key = readPrivateKey(Files.readAllBytes(keyFile.path), password, keyFile.name);
        List<X509Certificate> chain = readCertificates(Files.readAllBytes(certFile.path), certFile.name);
        if (chain.isEmpty()) throw new ApiError(400, "bad-certificate", "No certificate found in " + certFile.name);
        return new SigningKey(key, chain, null);
    }

    /** A PEM (PKCS#8, encrypted PKCS#8, PKCS#1 or SEC1) or DER PKCS#8 private key. */
    static PrivateKey readPrivateKey(byte[] bytes, char[] password, String name) {
        JcaPEMKeyConverter converter = new JcaPEMKeyConverter();
        try {
            String text = new String(bytes, StandardCharsets.US_ASCII);
            if (!text.contains("-----BEGIN")) {
                return converter.getPrivateKey(PrivateKeyInfo.getInstance(bytes));
            }
            try (Reader r = new java.io.StringReader(text); PEMParser parser = new PEMParser(r)) {
                Object o;
                while ((o = parser.readObject()) != null) {
                    if (o instanceof PrivateKeyInfo) return converter.getPrivateKey((PrivateKeyInfo) o);
                    if (o instanceof PEMKeyPair) return converter.getKeyPair((PEMKeyPair) o).getPrivate();
                    if (o instanceof PKCS8EncryptedPrivateKeyInfo) {
                        return converter.getPrivateKey(((PKCS8EncryptedPrivateKeyInfo) o).decryptPrivateKeyInfo(
                                new JceOpenSSLPKCS8DecryptorProviderBuilder().build(password)));
                    }
                    if (o instanceof PEMEncryptedKeyPair) {
                        return converter.getKeyPair(((PEMEncryptedKeyPair) o).decryptKeyPair(
                                new JcePEMDecryptorProviderBuilder().build(password))).getPrivate();
                    }
                }
            }
        } catch (ApiError e) {
            throw e;
        } catch (Exception e) {
            throw new ApiError(400, "bad-certificate", "Could not read the private key " + name
                    + ": the password is wrong or the file is not a PEM or DER private key");
        }
        throw new ApiError(400, "bad-certificate", "No private key found in " + name);
    }

    /** Every certificate of a PEM or DER file, in file order. */
    static List<X509Certificate> readCertificates(byte[] bytes, String name) {
        try {
            Collection<? extends Certificate> all = CertificateFactory.getInstance("X.509").generateCertificates(new ByteArrayInputStream(bytes));
            List<X509Certificate> out = new ArrayList<>();
            for (Certificate c : all) out.add((X509Certificate) c);
            return out;
        } catch (GeneralSecurityException e) {
            throw new ApiError(400, "bad-certificate", "Could not read the certificate " + name + ": not a PEM or DER X.509 certificate");
        }
    }

    /**
     * The server's own signing key: made on first use (RSA 2048, self-issued, ten years) and kept in the
     * config folder, readable by the owner only.
     */
    static SigningKey serverKey(Settings settings) throws Exception {
        Path keyPath = settings.configDir.resolve(SERVER_KEY_FILE);
        Path certPath = settings.configDir.resolve(SERVER_CERT_FILE);
        synchronized (SERVER_KEY_LOCK) {
            if (!Files.isRegularFile(keyPath) || !Files.isRegularFile(certPath)) {
                KeyPairGenerator g = KeyPairGenerator.getInstance("RSA");
                g.initialize(2048);
                KeyPair pair = g.generateKeyPair();
                X509Certificate cert = selfIssued(pair, "CN=Ludrin Rivor local signing", 3650);
                Files.createDirectories(settings.configDir);
                writePem(keyPath, pair.getPrivate(), true);
                writePem(certPath, cert, false);
            }
            PrivateKey key = readPrivateKey(Files.readAllBytes(keyPath), new char[0], SERVER_KEY_FILE);
            return new SigningKey(key, readCertificates(Files.readAllBytes(certPath), SERVER_CERT_FILE), null);
        }
    }

    private static void writePem(Path path, Object value, boolean secret) throws IOException {
        Path tmp = path.resolveSibling(path.getFileName() + ".tmp");
        Files.deleteIfExists(tmp);
        try {
            Files.createFile(tmp, PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString(secret ? "rw-------" : "rw-r--r--")));
        } catch (UnsupportedOperationException e) {
            Files.createFile(tmp);
        }
        try (var w = new JcaPEMWriter(Files.newBufferedWriter(tmp, StandardCharsets.US_ASCII, StandardOpenOption.TRUNCATE_EXISTING))) {
            w.writeObject(value);
        }
        Files.move(tmp, path, java.nio.file.StandardCopyOption.REPLACE_EXISTING, java.nio.file.StandardCopyOption.ATOMIC_MOVE);
    }

    /** A self-issued certificate for digital signatures. */
    static X509Certificate selfIssued(KeyPair pair, String subject, int days) throws Exception {
        X500Name name = new X500Name(subject);
        Date from = new Date(System.currentTimeMillis() - 60_000);
        Date to = new Date(from.getTime() + days * 86_400_000L);
        X509v3CertificateBuilder b = new JcaX509v3CertificateBuilder(name, new BigInteger(64, new SecureRandom()), from, to, name, pair.getPublic());
        b.addExtension(Extension.basicConstraints, true, new BasicConstraints(false));
        b.addExtension(Extension.keyUsage, true, new KeyUsage(KeyUsage.digitalSignature | KeyUsage.nonRepudiation));
        ContentSigner signer = new JcaContentSignerBuilder("SHA256withRSA").build(pair.getPrivate());
        return new JcaX509CertificateConverter().getCertificate(b.build(signer));
    }

    private static int chainSize(List<X509Certificate> chain) {
        int n = 0;
        for (X509Certificate c : chain) {
            try {
                n += c.getEncoded().length;
            } catch (GeneralSecurityException e) {
                n += 2048;
            }
        }
        return n;
    }

    static String commonName(X500Principal p) {
        for (String part : p.getName(X500Principal.RFC2253).split(",(?=(?:[^\"]*\"[^\"]*\")*[^\"]*$)")) {
            if (part.startsWith("CN=")) return part.substring(3).replace("\\", "");
        }
        return p.getName();
    }

    /** The detached CMS signature (SHA-256) over the byte ranges PDFBox hands over. */
    static SignatureInterface cms(SigningKey key) {
        return content -> {
            try {
                String alg = signatureAlgorithm(key.key.getAlgorithm());
                JcaContentSignerBuilder builder = new JcaContentSignerBuilder(alg);
                if (key.provider != null) builder.setProvider(key.provider);
                ContentSigner signer = builder.build(key.key);
                CMSSignedDataGenerator gen = new CMSSignedDataGenerator();
                gen.addSignerInfoGenerator(new JcaSignerInfoGeneratorBuilder(new JcaDigestCalculatorProviderBuilder().build())
                        .build(signer, key.chain.get(0)));
                gen.addCertificates(new JcaCertStore(key.chain));
                return gen.generate(typed(content), false).getEncoded();
            } catch (GeneralSecurityException | CMSException | org.bouncycastle.operator.OperatorCreationException e) {
                throw new IOException("Signing failed: " + e.getMessage(), e);
            }
        };
    }

    static String signatureAlgorithm(String keyAlgorithm) {
        switch (keyAlgorithm) {
            case "EC": case "ECDSA": return "SHA256withECDSA";
            case "DSA": return "SHA256withDSA";
            case "Ed25519": return "Ed25519";
            default: return "SHA256withRSA";
        }
    }

    private static CMSTypedData typed(InputStream content) {
        return new CMSTypedData() {
            @Override
            public ASN1ObjectIdentifier getContentType() {
                return CMSObjectIdentifiers.data;
            }

            @Override
            public void write(OutputStream out) throws IOException {
                content.transferTo(out);
                content.close();
            }

            @Override
            public Object getContent() {
                return content;
            }
        };
    }

    /**
     * A one-page template holding the signature field's widget and its appearance: a light box at the
     * lower left of the page with the signer, date, reason and location, and a small check mark as logo.
     */
    static InputStream appearance(PDPage target, String name, String reason, String location, Date when, boolean logo) throws IOException {
        PDRectangle box = target.getCropBox();
        float w = Math.min(240, box.getWidth() - 20);
        float h = 72;
        float x = box.getLowerLeftX() + 36;
        float y = box.getLowerLeftY() + 36;
        int rotation = ((target.getRotation() % 360) + 360) % 360;
        try (PDDocument template = new PDDocument()) {
            PDPage page = new PDPage(target.getMediaBox());
            page.setRotation(rotation);
            template.addPage(page);
            PDAcroForm acro = new PDAcroForm(template);
            template.getDocumentCatalog().setAcroForm(acro);
            PDSignatureField field = new PDSignatureField(acro);
            PDAnnotationWidget widget = field.getWidgets().get(0);
            acro.setSignaturesExist(true);
            acro.setAppendOnly(true);
            acro.getCOSObject().setDirect(true);
            acro.getFields().add(field);
            widget.setRectangle(new PDRectangle(x, y, w, h));
            widget.setPage(page);
            page.getAnnotations().add(widget);

            PDStream stream = new PDStream(template);
            PDFormXObject form = new PDFormXObject(stream);
            form.setResources(new PDResources());
            form.setFormType(1);
            form.setBBox(new PDRectangle(w, h));
            PDAppearanceDictionary ap = new PDAppearanceDictionary();
            ap.getCOSObject().setDirect(true);
            PDAppearanceStream aps = new PDAppearanceStream(form.getCOSObject());
            ap.setNormalAppearance(aps);
            widget.setAppearance(ap);
            try (PDPageContentStream cs = new PDPageContentStream(template, aps)) {
                cs.setNonStrokingColor(0.95f, 0.97f, 1f);
                cs.setStrokingColor(0.23f, 0.51f, 0.96f);
                cs.addRect(0.5f, 0.5f, w - 1, h - 1);
                cs.fillAndStroke();
                float textX = 8;
                if (logo) {
                    cs.setLineWidth(3);
                    cs.moveTo(10, 36);
                    cs.lineTo(20, 24);
                    cs.lineTo(38, 50);
                    cs.stroke();
                    textX = 48;
                }
                SimpleDateFormat fmt = new SimpleDateFormat("yyyy-MM-dd HH:mm:ss z", Locale.ROOT);
                fmt.setTimeZone(TimeZone.getDefault());
                List<String> lines = new ArrayList<>();
                lines.add("Digitally signed by " + name);
                lines.add("Date: " + fmt.format(when));
                if (!reason.isEmpty()) lines.add("Reason: " + reason);
                if (!location.isEmpty()) lines.add("Location: " + location);
                PDFont font = PDType1Font.HELVETICA;
                float size = 8.5f;
                float lineY = h - 14;
                cs.setNonStrokingColor(0.12f, 0.16f, 0.23f);
                for (String line : lines) {
                    cs.beginText();
                    cs.setFont(font, size);
                    cs.newLineAtOffset(textX, lineY);
                    cs.showText(fit(font, size, encodable(font, line), w - textX - 6));
                    cs.endText();
                    lineY -= size + 4;
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            template.save(out);
            return new ByteArrayInputStream(out.toByteArray());
        }
    }

    /** The text with characters the standard font cannot show replaced by "?". */
    static String encodable(PDFont font, String text) {
        StringBuilder sb = new StringBuilder();
        text.codePoints().forEach(cp -> {
            String ch = new String(Character.toChars(cp));
            try {
                font.encode(ch);
                sb.append(ch);
            } catch (IOException | IllegalArgumentException e) {
                sb.append('?');
            }
        });
        return sb.toString();
    }

    private static String fit(PDFont font, float size, String text, float width) throws IOException {
        String t = text;
        while (!t.isEmpty() && font.getStringWidth(t) / 1000 * size > width) t = t.substring(0, t.length() - 1);
        return t.length() == text.length() ? t : t.substring(0, Math.max(0, t.length() - 3)) + "...";
    }

    static {
        if (Security.getProvider("BC") == null) Security.addProvider(new org.bouncycastle.jce.provider.BouncyCastleProvider());
    }
}

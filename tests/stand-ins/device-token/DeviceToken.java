package rivor.pdf.testing;

import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyStore;
import java.security.Provider;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.Base64;
import java.util.Date;
import org.bouncycastle.asn1.x500.X500Name;
import org.bouncycastle.asn1.x509.BasicConstraints;
import org.bouncycastle.asn1.x509.Extension;
import org.bouncycastle.asn1.x509.KeyUsage;
import org.bouncycastle.cert.X509v3CertificateBuilder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cert.jcajce.JcaX509v3CertificateBuilder;
import org.bouncycastle.operator.jcajce.JcaContentSignerBuilder;

/**
 * Fills a freshly initialised SoftHSM token the way a user's smart card would be: a signing key whose certificate is
 * valid now and one whose certificate has expired, both issued by a CA of their own. Run as a source program with the
 * server archive on the class path and SOFTHSM2_CONF in the environment; the user PIN comes on standard input.
 * Arguments: the PKCS#11 module to reach the token through, and a folder for "root.pem" (the CA certificate).
 */
public final class DeviceToken {
    private static final long DAY = 86_400_000L;

    private DeviceToken() {}

    public static void main(String[] args) throws Exception {
        char[] pin = new String(System.in.readAllBytes(), StandardCharsets.US_ASCII).trim().toCharArray();
        Provider p = Security.getProvider("SunPKCS11").configure("--name=setup\nlibrary=" + args[0] + "\nslotListIndex=0\n");
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        ks.load(null, pin);

        KeyPairGenerator ec = KeyPairGenerator.getInstance("EC");
        ec.initialize(256);
        KeyPair ca = ec.generateKeyPair();
        long now = System.currentTimeMillis();
        X509Certificate root = certificate("CN=Device Test CA", ca, "CN=Device Test CA", ca, true, now - DAY, now + 30 * DAY);
        KeyPair good = ec.generateKeyPair();
        ks.setKeyEntry("Token Signer", good.getPrivate(), null, new Certificate[] {
            certificate("CN=Token Signer", good, "CN=Device Test CA", ca, false, now - DAY, now + 30 * DAY), root});
        KeyPair old = ec.generateKeyPair();
        ks.setKeyEntry("Old Signer", old.getPrivate(), null, new Certificate[] {
            certificate("CN=Old Signer", old, "CN=Device Test CA", ca, false, now - 20 * DAY, now - 10 * DAY), root});

        String pem = "-----BEGIN CERTIFICATE-----\n" + Base64.getMimeEncoder(64, "\n".getBytes(StandardCharsets.US_ASCII)).encodeToString(root.getEncoded())
                + "\n-----END CERTIFICATE-----\n";
        Files.writeString(Path.of(args[1], "root.pem"), pem);
    }

    private static X509Certificate certificate(String subject, KeyPair subjectKeys, String issuer, KeyPair issuerKeys, boolean ca, long from, long to)
            throws Exception {
        X509v3CertificateBuilder b = new JcaX509v3CertificateBuilder(new X500Name(issuer), BigInteger.valueOf(System.nanoTime()), new Date(from),
                new Date(to), new X500Name(subject), subjectKeys.getPublic());
        b.addExtension(Extension.basicConstraints, true, new BasicConstraints(ca));
        b.addExtension(Extension.keyUsage, true, new KeyUsage(ca ? KeyUsage.keyCertSign | KeyUsage.cRLSign : KeyUsage.digitalSignature | KeyUsage.nonRepudiation));
        return new JcaX509CertificateConverter().getCertificate(b.build(new JcaContentSignerBuilder("SHA256withECDSA").build(issuerKeys.getPrivate())));
    }
}

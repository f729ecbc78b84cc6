package rivor.pdf.tools.signing;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.math.BigInteger;
import java.net.Inet4Address;
import java.net.Inet6Address;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.net.URI;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.net.ssl.SNIHostName;
import javax.net.ssl.SSLParameters;
import javax.net.ssl.SSLSocket;
import javax.net.ssl.SSLSocketFactory;
import org.bouncycastle.asn1.ASN1OctetString;
import org.bouncycastle.asn1.ASN1Primitive;
import org.bouncycastle.asn1.DEROctetString;
import org.bouncycastle.asn1.ocsp.OCSPObjectIdentifiers;
import org.bouncycastle.asn1.x509.AccessDescription;
import org.bouncycastle.asn1.x509.AuthorityInformationAccess;
import org.bouncycastle.asn1.x509.CRLDistPoint;
import org.bouncycastle.asn1.x509.DistributionPoint;
import org.bouncycastle.asn1.x509.DistributionPointName;
import org.bouncycastle.asn1.x509.Extension;
import org.bouncycastle.asn1.x509.Extensions;
import org.bouncycastle.asn1.x509.GeneralName;
import org.bouncycastle.asn1.x509.GeneralNames;
import org.bouncycastle.cert.jcajce.JcaX509CertificateHolder;
import org.bouncycastle.cert.ocsp.CertificateID;
import org.bouncycastle.cert.ocsp.OCSPReqBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;
import rivor.pdf.Settings;

/**
 * Fetching revocation data the certificates point at (their OCSP responder and CRL distribution points), only when
 * the server's "revocationNetworkChecks" setting allows it (off by default). Only http and https addresses of hosts
 * whose every address is public are asked: never this machine, a private or link-local network, nor the addresses
 * the name resolves to after it was checked (the connection goes to the checked address). Each fetch has a time
 * limit and a size cap, and redirects are not followed.
 */
final class RevocationFetch {
    private static final SecureRandom RANDOM = new SecureRandom();

    private RevocationFetch() {}

    /** Adds what the responders and distribution points of the path's certificates answer. */
    static void fill(List<X509Certificate> path, Revocation.Evidence ev, Settings settings, List<String> notes) {
        for (int i = 0; i + 1 < path.size(); i++) {
            X509Certificate cert = path.get(i);
            X509Certificate issuer = path.get(i + 1);
            for (String url : urls(cert, true)) {
                try {
                    CertificateID id = new CertificateID(new JcaDigestCalculatorProviderBuilder().build().get(CertificateID.HASH_SHA1),
                            new JcaX509CertificateHolder(issuer), cert.getSerialNumber());
                    OCSPReqBuilder b = new OCSPReqBuilder().addRequest(id);
                    b.setRequestExtensions(new Extensions(new Extension(OCSPObjectIdentifiers.id_pkix_ocsp_nonce, false,
                            new DEROctetString(new DEROctetString(new BigInteger(64, RANDOM).toByteArray())))));
                    ev.addOcsp(fetch(url, b.build().getEncoded(), settings));
                    break;
                } catch (Exception e) {
                    notes.add("The OCSP responder " + url + " was not asked or did not answer: " + e.getMessage());
                }
            }
            for (String url : urls(cert, false)) {
                try {
                    ev.crls.add((X509CRL) CertificateFactory.getInstance("X.509").generateCRL(new ByteArrayInputStream(fetch(url, null, settings))));
                    break;
                } catch (Exception e) {
                    notes.add("The CRL at " + url + " was not fetched: " + e.getMessage());
                }
            }
        }
    }

    /** The OCSP responder addresses (ocsp true) or CRL distribution points of a certificate. */
    static List<String> urls(X509Certificate cert, boolean ocsp) {
        List<String> out = new ArrayList<>();
        try {
            byte[] ext = cert.getExtensionValue((ocsp ? Extension.authorityInfoAccess : Extension.cRLDistributionPoints).getId());
            if (ext == null) return out;
            ASN1Primitive value = ASN1Primitive.fromByteArray(ASN1OctetString.getInstance(ext).getOctets());
            if (ocsp) {
                for (AccessDescription d : AuthorityInformationAccess.getInstance(value).getAccessDescriptions()) {
                    if (d.getAccessMethod().equals(AccessDescription.id_ad_ocsp)) uri(d.getAccessLocation(), out);
                }
            } else {
                for (DistributionPoint dp : CRLDistPoint.getInstance(value).getDistributionPoints()) {
                    DistributionPointName n = dp.getDistributionPoint();
                    if (n == null || n.getType() != DistributionPointName.FULL_NAME) continue;
                    for (GeneralName g : GeneralNames.getInstance(n.getName()).getNames()) uri(g, out);
                }
            }
        } catch (Exception e) {
            // a malformed extension names nothing
        }
        return out;
    }

    private static void uri(GeneralName g, List<String> out) {
        if (g.getTagNo() == GeneralName.uniformResourceIdentifier) out.add(g.getName().toString());
    }

    /** GET (body null) or POST of an OCSP request, to a public address only. */
    static byte[] fetch(String url, byte[] body, Settings settings) throws IOException {
        URI uri;
        try {
            uri = new URI(url);
        } catch (Exception e) {
            throw new IOException("not a valid address");
        }
        String scheme = uri.getScheme() == null ? "" : uri.getScheme().toLowerCase(Locale.ROOT);
        if (!scheme.equals("http") && !scheme.equals("https")) throw new IOException("only http and https addresses are asked");
        String host = uri.getHost();
        if (host == null || uri.getRawUserInfo() != null) throw new IOException("the address names no host");
        InetAddress[] all = InetAddress.getAllByName(host);
        for (InetAddress a : all) {
            if (!publicAddress(a)) throw new IOException("the host is on this machine or a private network");
        }
        int port = uri.getPort() > 0 ? uri.getPort() : scheme.equals("https") ? 443 : 80;
        int timeout = (int) settings.revocationFetchTimeoutMillis;
        Socket socket = new Socket();
        try {
            socket.connect(new InetSocketAddress(all[0], port), timeout);
            socket.setSoTimeout(timeout);
            if (scheme.equals("https")) {
                SSLSocket tls = (SSLSocket) ((SSLSocketFactory) SSLSocketFactory.getDefault()).createSocket(socket, host, port, true);
                SSLParameters p = tls.getSSLParameters();
                p.setEndpointIdentificationAlgorithm("HTTPS");
                p.setServerNames(List.of(new SNIHostName(host)));
                tls.setSSLParameters(p);
                tls.startHandshake();
                socket = tls;
            }
            String target = uri.getRawPath() == null || uri.getRawPath().isEmpty() ? "/" : uri.getRawPath();
            if (uri.getRawQuery() != null) target += "?" + uri.getRawQuery();
            StringBuilder head = new StringBuilder();
            head.append(body == null ? "GET " : "POST ").append(target).append(" HTTP/1.0\r\nHost: ").append(host)
                    .append(uri.getPort() > 0 ? ":" + port : "").append("\r\nConnection: close\r\n");
            if (body != null) head.append("Content-Type: application/ocsp-request\r\nContent-Length: ").append(body.length).append("\r\n");
            head.append("\r\n");
            OutputStream os = socket.getOutputStream();
            os.write(head.toString().getBytes(StandardCharsets.US_ASCII));
            if (body != null) os.write(body);
            os.flush();
            return answer(socket.getInputStream(), settings.revocationFetchMaxBytes);
        } finally {
            socket.close();
        }
    }

    private static byte[] answer(InputStream in, long cap) throws IOException {
        ByteArrayOutputStream all = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        int n;
        long limit = cap + 16 * 1024;
        while ((n = in.read(buf)) > 0) {
            all.write(buf, 0, n);
            if (all.size() > limit) throw new IOException("the answer is larger than " + cap + " bytes");
        }
        byte[] bytes = all.toByteArray();
        int end = -1;
        for (int i = 0; i + 3 < bytes.length; i++) {
            if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' && bytes[i + 3] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0) throw new IOException("the answer is not HTTP");
        String statusLine = new String(bytes, 0, Math.min(end, 200), StandardCharsets.ISO_8859_1).split("\r\n", 2)[0];
        String[] parts = statusLine.split(" ");
        if (parts.length < 2 || !parts[1].equals("200")) throw new IOException("the server answered " + statusLine);
        int from = end + 4;
        if (bytes.length - from > cap) throw new IOException("the answer is larger than " + cap + " bytes");
        byte[] out = new byte[bytes.length - from];
        System.arraycopy(bytes, from, out, 0, out.length);
        return out;
    }

    /** An address on the public internet: not loopback, unspecified, private, link-local, shared or multicast. */
    static boolean publicAddress(InetAddress a) {
        if (a.isLoopbackAddress() || a.isAnyLocalAddress() || a.isLinkLocalAddress() || a.isSiteLocalAddress() || a.isMulticastAddress()) {
            return false;
        }
        byte[] b = a.getAddress();
        if (a instanceof Inet4Address) {
            int first = b[0] & 0xff, second = b[1] & 0xff;
            if (first == 0 || first >= 240) return false; // "this network", reserved and broadcast
            if (first == 100 && second >= 64 && second < 128) return false; // shared address space
            if (first == 192 && second == 0 && (b[2] & 0xff) == 0) return false; // protocol assignments
            if (first == 198 && (second == 18 || second == 19)) return false; // benchmarking
            return true;
        }
        if (a instanceof Inet6Address) {
            if ((b[0] & 0xfe) == 0xfc) return false; // unique local
            boolean mapped = true;
            for (int i = 0; i < 10; i++) mapped &= b[i] == 0;
            if (mapped && (b[10] & 0xff) == 0xff && (b[11] & 0xff) == 0xff) {
                try {
                    return publicAddress(InetAddress.getByAddress(new byte[] {b[12], b[13], b[14], b[15]}));
                } catch (IOException e) {
                    return false;
                }
            }
        }
        return true;
    }
}

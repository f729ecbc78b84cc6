package rivor.pdf.tools.signing;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.security.MessageDigest;
import java.security.PublicKey;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509Certificate;
import java.security.interfaces.DSAPublicKey;
import java.security.interfaces.ECPublicKey;
import java.security.interfaces.RSAPublicKey;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.net.ssl.TrustManagerFactory;
import javax.net.ssl.X509TrustManager;
import javax.security.auth.x500.X500Principal;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.digitalsignature.PDSignature;
import org.bouncycastle.asn1.ASN1Encodable;
import org.bouncycastle.asn1.ASN1ObjectIdentifier;
import org.bouncycastle.asn1.ASN1Sequence;
import org.bouncycastle.asn1.ASN1TaggedObject;
import org.bouncycastle.asn1.cms.Attribute;
import org.bouncycastle.asn1.cms.AttributeTable;
import org.bouncycastle.asn1.cms.CMSAttributes;
import org.bouncycastle.asn1.cms.CMSObjectIdentifiers;
import org.bouncycastle.asn1.cms.Time;
import org.bouncycastle.asn1.pkcs.PKCSObjectIdentifiers;
import org.bouncycastle.cert.X509CRLHolder;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CRLConverter;
import org.bouncycastle.cert.jcajce.JcaX509CertificateConverter;
import org.bouncycastle.cms.CMSProcessableByteArray;
import org.bouncycastle.cms.CMSSignedData;
import org.bouncycastle.cms.SignerId;
import org.bouncycastle.cms.SignerInformation;
import org.bouncycastle.cms.jcajce.JcaSimpleSignerInfoVerifierBuilder;
import org.bouncycastle.tsp.TimeStampToken;
import org.bouncycastle.util.Store;
import rivor.pdf.Settings;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.Form;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Checks every signature of a PDF: the byte ranges it covers, the cryptographic signature over them, the
 * signer's certification path up to a trust anchor (the certificates the user uploads; the system's trust
 * store only when the server's settings say so, since it holds web-server authorities) with the rules of
 * {@link TrustPath}, revocation from the CRLs and OCSP answers the signature and the document carry
 * ({@link Revocation}), and the validation time: that of a signature time-stamp whose own token verifies and
 * whose authority chains to a trust anchor, otherwise now (a signing time the signer wrote is only a claim).
 * RFC 3161 document timestamps are checked the same way. Revocation data is fetched from the network only when the
 * server's settings allow it ({@link RevocationFetch}).
 */
public final class SignatureCheck {
    private static final String[] KEY_USAGES = {"digitalSignature", "nonRepudiation", "keyEncipherment", "dataEncipherment",
            "keyAgreement", "keyCertSign", "cRLSign", "encipherOnly", "decipherOnly"};
    /** Entries read from each list of the document security store; a real store holds a handful. */
    private static final int MAX_STORE_ENTRIES = 500;
    /** The signed attribute in which signers keep the CRLs and OCSP answers of their path. */
    private static final ASN1ObjectIdentifier REVOCATION_ARCHIVAL = new ASN1ObjectIdentifier("1.2.840.113583.1.1.8");

    static {
        BouncyCastle.register();
    }

    private SignatureCheck() {}

    public static Result validate(Form form, Work work) throws Exception {
        Form.Upload in = form.singleFile();
        List<X509Certificate> anchors = new ArrayList<>();
        for (Form.Upload u : form.files("certFile")) {
            if (u.size > 0) anchors.addAll(CertSign.readCertificates(Files.readAllBytes(u.path), u.name));
        }
        if (work.settings.signatureSystemTrust) anchors.addAll(systemAnchors());
        byte[] pdf = Files.readAllBytes(in.path);
        List<Map<String, Object>> out = new ArrayList<>();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            Store store = documentStore(doc);
            for (PDSignature sig : doc.getSignatureDictionaries()) {
                out.add(check(sig, pdf, anchors, store, new Date(), work.settings));
            }
        }
        return Result.json(out);
    }

    static List<X509Certificate> systemAnchors() {
        try {
            TrustManagerFactory tmf = TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
            tmf.init((java.security.KeyStore) null);
            for (var tm : tmf.getTrustManagers()) {
                if (tm instanceof X509TrustManager) return Arrays.asList(((X509TrustManager) tm).getAcceptedIssuers());
            }
        } catch (Exception e) {
            Log.warn("Could not read the system trust store: " + e.getMessage());
        }
        return List.of();
    }

    /** What the document's security store (/DSS) holds: certificates, CRLs and OCSP answers. */
    static final class Store {
        final List<X509Certificate> certs = new ArrayList<>();
        final Revocation.Evidence evidence = new Revocation.Evidence();
    }

    @SuppressWarnings("unchecked")
    static Map<String, Object> check(PDSignature sig, byte[] pdf, List<X509Certificate> anchors, Store store, Date now, Settings settings) {
        Map<String, Object> r = new LinkedHashMap<>();
        List<String> notes = new ArrayList<>();
        r.put("valid", false);
        r.put("chainValid", false);
        r.put("trustValid", false);
        r.put("notExpired", false);
        r.put("coversEntireDocument", false);
        r.put("revocationChecked", false);
        r.put("revocationStatus", "not-checked");
        r.put("validationTimeSource", null);
        r.put("signerName", nz(sig.getName()));
        r.put("signatureDate", sig.getSignDate() == null ? "" : iso(sig.getSignDate().getTime()));
        r.put("reason", nz(sig.getReason()));
        r.put("location", nz(sig.getLocation()));
        r.put("errorMessage", null);
        try {
            int[] br = sig.getByteRange();
            byte[] contents = sig.getContents();
            String range = ByteRanges.problem(br, pdf, contents);
            if (ByteRanges.MALFORMED.equals(range)) {
                throw new IllegalStateException("The signature's byte range is malformed: it must be two ranges inside the file");
            }
            r.put("coversEntireDocument", range == null);
            if (range != null) notes.add(range);
            byte[] signed = sig.getSignedContent(pdf);
            String subFilter = nz(sig.getSubFilter());
            X509Certificate signer;
            Date validationTime;
            List<X509Certificate> carried = new ArrayList<>(store.certs);
            Revocation.Evidence evidence = new Revocation.Evidence();
            evidence.crls.addAll(store.evidence.crls);
            evidence.ocsps.addAll(store.evidence.ocsps);
            TrustPath.Purpose purpose = TrustPath.Purpose.DOCUMENT_SIGNING;
            if (subFilter.equals("ETSI.RFC3161")) {
                TimeStampToken token = new TimeStampToken(new CMSSignedData(contents));
                carried.addAll(certificates(token.getCertificates()));
                signer = signerOf(carried, token.getSID());
                boolean ok = signer != null && verifies(token, signer)
                        && Arrays.equals(token.getTimeStampInfo().getMessageImprintDigest(),
                                digest(token.getTimeStampInfo().getMessageImprintAlgOID().getId(), signed));
                r.put("valid", ok);
                validationTime = token.getTimeStampInfo().getGenTime();
                r.put("signatureDate", iso(validationTime));
                r.put("validationTimeSource", "document-timestamp");
                purpose = TrustPath.Purpose.TIME_STAMPING;
                if (r.get("signerName").equals("") && signer != null) r.put("signerName", CertSign.commonName(signer.getSubjectX500Principal()));
            } else {
                CMSSignedData cms = subFilter.equals("adbe.pkcs7.sha1")
                        ? new CMSSignedData(contents) : new CMSSignedData(new CMSProcessableByteArray(signed), contents);
                carried.addAll(certificates(cms.getCertificates()));
                evidence.crls.addAll(crls(cms.getCRLs()));
                for (Object o : cms.getOtherRevocationInfo(CMSObjectIdentifiers.id_ri_ocsp_response).getMatches(null)) {
                    evidence.addOcsp(((ASN1Encodable) o).toASN1Primitive().getEncoded());
                }
                SignerInformation si = cms.getSignerInfos().getSigners().iterator().next();
                archived(si, evidence);
                signer = signerOf(carried, si.getSID());
                boolean ok = signer != null && listed(cms, si, notes) && intact(si, signer, notes);
                if (ok && subFilter.equals("adbe.pkcs7.sha1")) {
                    byte[] inner = (byte[]) cms.getSignedContent().getContent();
                    ok = Arrays.equals(inner, MessageDigest.getInstance("SHA-1").digest(signed));
                }
                r.put("valid", ok);
                validationTime = trustedTimestamp(si, anchors, now, notes);
                Date claimed = signingTime(si);
                if (claimed == null && sig.getSignDate() != null) claimed = sig.getSignDate().getTime();
                if (validationTime != null) {
                    r.put("validationTimeSource", "signature-timestamp");
                } else {
                    validationTime = now;
                    r.put("validationTimeSource", "current-time");
                    if (claimed != null) {
                        notes.add("The signing time " + iso(claimed) + " is the signer's own claim; without a trusted "
                                + "time-stamp the certificate is judged now");
                    }
                }
                if (r.get("signatureDate").equals("")) r.put("signatureDate", iso(claimed != null ? claimed : validationTime));
            }
            if (signer == null) throw new IllegalStateException("The signer's certificate is not in the signature");
            if (r.get("signerName").equals("")) r.put("signerName", CertSign.commonName(signer.getSubjectX500Principal()));
            describe(r, signer);
            r.put("validationTime", iso(validationTime));
            TrustPath.Verdict path = TrustPath.judge(signer, carried, anchors, validationTime, purpose);
            r.put("chainValid", path.chainValid);
            r.put("trustValid", path.trusted);
            r.put("notExpired", path.notExpired);
            notes.addAll(path.problems);
            Revocation.Outcome rev = Revocation.check(path.path, evidence, validationTime, now);
            if (settings.revocationNetworkChecks && (rev.status.equals("not-checked") || rev.status.equals("soft-fail"))) {
                RevocationFetch.fill(path.path, evidence, settings, notes);
                rev = Revocation.check(path.path, evidence, validationTime, now);
            }
            r.put("revocationChecked", !rev.status.equals("not-checked"));
            r.put("revocationStatus", rev.status);
            r.putAll(rev.describe());
            notes.addAll(rev.notes);
        } catch (Exception e) {
            r.put("valid", false);
            r.put("errorMessage", "Could not check this signature: " + (e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage()));
        }
        r.put("validationNotes", notes);
        return r;
    }

    /**
     * Whether the signer's digest algorithm is among those the signature lists for its signers: a signature whose
     * parts disagree on how the signed bytes are hashed is refused, as openssl and pdfsig refuse it.
     */
    private static boolean listed(CMSSignedData cms, SignerInformation si, List<String> notes) {
        for (var id : cms.getDigestAlgorithmIDs()) if (id.getAlgorithm().equals(si.getDigestAlgorithmID().getAlgorithm())) return true;
        notes.add("The signer's digest algorithm is not among those the signature lists; the signature is malformed");
        return false;
    }

    /** Whether the signer's signature verifies over the signed bytes; a digest that does not match is a "no". */
    private static boolean intact(SignerInformation si, X509Certificate signer, List<String> notes) throws Exception {
        try {
            if (si.verify(new JcaSimpleSignerInfoVerifierBuilder().setProvider(BouncyCastle.NAME).build(signer))) return true;
        } catch (org.bouncycastle.cms.CMSException e) {
            // a digest that does not match the signed bytes ends here
        }
        notes.add("The signed bytes are not the bytes that were signed: the document was changed after signing");
        return false;
    }

    private static boolean verifies(TimeStampToken token, X509Certificate cert) {
        try {
            token.validate(new JcaSimpleSignerInfoVerifierBuilder().setProvider(BouncyCastle.NAME).build(cert));
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    /**
     * The time of the signature's time-stamp when that token verifies, covers this signature's value and its
     * authority chains to a trust anchor for time-stamping; null otherwise (with the reason in the notes).
     */
    private static Date trustedTimestamp(SignerInformation si, List<X509Certificate> anchors, Date now, List<String> notes) {
        AttributeTable unsigned = si.getUnsignedAttributes();
        if (unsigned == null) return null;
        Attribute a = unsigned.get(PKCSObjectIdentifiers.id_aa_signatureTimeStampToken);
        if (a == null || a.getAttrValues().size() == 0) return null;
        try {
            TimeStampToken ts = new TimeStampToken(new CMSSignedData(a.getAttrValues().getObjectAt(0).toASN1Primitive().getEncoded()));
            List<X509Certificate> tsCerts = certificates(ts.getCertificates());
            X509Certificate tsa = signerOf(tsCerts, ts.getSID());
            boolean covers = tsa != null && verifies(ts, tsa) && Arrays.equals(ts.getTimeStampInfo().getMessageImprintDigest(),
                    digest(ts.getTimeStampInfo().getMessageImprintAlgOID().getId(), si.getSignature()));
            if (!covers) {
                notes.add("The signature's time-stamp does not verify or is not over this signature; it was not used");
                return null;
            }
            Date at = ts.getTimeStampInfo().getGenTime();
            if (at.getTime() > now.getTime() + 5 * 60_000L) {
                notes.add("The signature's time-stamp lies in the future; it was not used");
                return null;
            }
            TrustPath.Verdict v = TrustPath.judge(tsa, tsCerts, anchors, at, TrustPath.Purpose.TIME_STAMPING);
            if (!v.ok()) {
                notes.add("The signature's time-stamp authority " + TrustPath.cn(tsa) + " is not trusted ("
                        + String.join("; ", v.problems) + "); its time was not used");
                return null;
            }
            return at;
        } catch (Exception e) {
            notes.add("The signature's time-stamp could not be read; it was not used");
            return null;
        }
    }

    private static Date signingTime(SignerInformation si) {
        AttributeTable signedAttrs = si.getSignedAttributes();
        if (signedAttrs == null) return null;
        Attribute a = signedAttrs.get(CMSAttributes.signingTime);
        if (a == null || a.getAttrValues().size() == 0) return null;
        return Time.getInstance(a.getAttrValues().getObjectAt(0)).getDate();
    }

    /** CRLs and OCSP answers the signer archived in a signed attribute. */
    private static void archived(SignerInformation si, Revocation.Evidence ev) {
        AttributeTable signedAttrs = si.getSignedAttributes();
        Attribute a = signedAttrs == null ? null : signedAttrs.get(REVOCATION_ARCHIVAL);
        if (a == null || a.getAttrValues().size() == 0) return;
        try {
            for (ASN1Encodable e : ASN1Sequence.getInstance(a.getAttrValues().getObjectAt(0))) {
                ASN1TaggedObject t = ASN1TaggedObject.getInstance(e);
                for (ASN1Encodable item : ASN1Sequence.getInstance(t.getExplicitBaseObject())) {
                    byte[] der = item.toASN1Primitive().getEncoded();
                    if (t.getTagNo() == 0) crl(der, ev.crls);
                    else if (t.getTagNo() == 1) ev.addOcsp(der);
                }
            }
        } catch (Exception e) {
            // a malformed archive is no evidence either way
        }
    }

    private static void crl(byte[] der, List<X509CRL> into) {
        try {
            into.add((X509CRL) CertificateFactory.getInstance("X.509").generateCRL(new ByteArrayInputStream(der)));
        } catch (Exception e) {
            // an unreadable entry is no evidence either way
        }
    }

    private static byte[] digest(String oid, byte[] data) throws Exception {
        return MessageDigest.getInstance(oid, BouncyCastle.NAME).digest(data);
    }

    private static List<X509Certificate> certificates(org.bouncycastle.util.Store<X509CertificateHolder> store) throws Exception {
        List<X509Certificate> out = new ArrayList<>();
        JcaX509CertificateConverter conv = new JcaX509CertificateConverter();
        for (X509CertificateHolder h : store.getMatches(null)) out.add(conv.getCertificate(h));
        return out;
    }

    @SuppressWarnings({"unchecked", "rawtypes"})
    private static List<X509CRL> crls(org.bouncycastle.util.Store store) throws Exception {
        List<X509CRL> out = new ArrayList<>();
        JcaX509CRLConverter conv = new JcaX509CRLConverter();
        for (Object o : store.getMatches(null)) out.add(conv.getCRL((X509CRLHolder) o));
        return out;
    }

    private static X509Certificate signerOf(List<X509Certificate> certs, SignerId sid) {
        for (X509Certificate c : certs) {
            try {
                if (sid.match(new X509CertificateHolder(c.getEncoded()))) return c;
            } catch (Exception ignored) {
                // not this one
            }
        }
        return null;
    }

    /** The document security store: /DSS /Certs, /CRLs and /OCSPs. */
    private static Store documentStore(PDDocument doc) {
        Store out = new Store();
        COSDictionary dss = doc.getDocumentCatalog().getCOSObject().getCOSDictionary(COSName.getPDFName("DSS"));
        if (dss == null) return out;
        for (byte[] der : streams(dss, "Certs")) {
            try {
                out.certs.add((X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(new ByteArrayInputStream(der)));
            } catch (Exception e) {
                // an unreadable entry adds nothing
            }
        }
        for (byte[] der : streams(dss, "CRLs")) crl(der, out.evidence.crls);
        for (byte[] der : streams(dss, "OCSPs")) out.evidence.addOcsp(der);
        return out;
    }

    private static List<byte[]> streams(COSDictionary dss, String key) {
        List<byte[]> out = new ArrayList<>();
        COSArray list = dss.getCOSArray(COSName.getPDFName(key));
        if (list == null) return out;
        for (COSBase b : list) {
            if (out.size() >= MAX_STORE_ENTRIES) break;
            COSBase o = b instanceof COSObject ? ((COSObject) b).getObject() : b;
            if (!(o instanceof COSStream)) continue;
            try (var is = ((COSStream) o).createInputStream()) {
                out.add(is.readNBytes(4 << 20));
            } catch (IOException e) {
                // an unreadable entry adds nothing
            }
        }
        return out;
    }

    private static void describe(Map<String, Object> r, X509Certificate cert) {
        r.put("issuerDN", cert.getIssuerX500Principal().getName(X500Principal.RFC2253));
        r.put("subjectDN", cert.getSubjectX500Principal().getName(X500Principal.RFC2253));
        r.put("serialNumber", cert.getSerialNumber().toString(16).toUpperCase(java.util.Locale.ROOT));
        r.put("validFrom", iso(cert.getNotBefore()));
        r.put("validUntil", iso(cert.getNotAfter()));
        r.put("signatureAlgorithm", cert.getSigAlgName());
        r.put("keySize", keySize(cert.getPublicKey()));
        r.put("version", String.valueOf(cert.getVersion()));
        List<String> usages = new ArrayList<>();
        boolean[] ku = cert.getKeyUsage();
        if (ku != null) for (int i = 0; i < ku.length && i < KEY_USAGES.length; i++) if (ku[i]) usages.add(KEY_USAGES[i]);
        r.put("keyUsages", usages);
        r.put("selfSigned", cert.getSubjectX500Principal().equals(cert.getIssuerX500Principal()) && TrustPath.signedBy(cert, cert));
    }

    private static Integer keySize(PublicKey k) {
        if (k instanceof RSAPublicKey) return ((RSAPublicKey) k).getModulus().bitLength();
        if (k instanceof ECPublicKey) return ((ECPublicKey) k).getParams().getCurve().getField().getFieldSize();
        if (k instanceof DSAPublicKey) return ((DSAPublicKey) k).getParams().getP().bitLength();
        return null;
    }

    private static String iso(Date d) {
        return Instant.ofEpochMilli(d.getTime()).toString();
    }

    private static String nz(String s) {
        return s == null ? "" : s;
    }

    /**
     * The byte range rule: exactly two ranges, the first from the file's start, the second to its end, and the gap
     * between them exactly the signature's /Contents string, so that nothing else of the file goes unsigned.
     */
    static final class ByteRanges {
        static final String MALFORMED = "malformed";

        private ByteRanges() {}

        /** Null when the rule holds; MALFORMED when the ranges cannot be read at all; otherwise what is wrong. */
        static String problem(int[] br, byte[] pdf, byte[] contents) {
            if (br == null || br.length != 4) return MALFORMED;
            long a = br[1], b = br[2];
            if (br[0] < 0 || br[1] < 0 || br[2] < 0 || br[3] < 0 || (long) br[0] + br[1] > b || b + br[3] > pdf.length) return MALFORMED;
            if (br[0] != 0) return "The signed bytes do not start at the beginning of the file";
            if (b + br[3] != pdf.length) return "The file has bytes after the signed part (added after signing)";
            if (b - a < 2 || pdf[(int) a] != '<' || pdf[(int) b - 1] != '>' || !contentsKeyBefore(pdf, (int) a)
                    || !Arrays.equals(hex(pdf, (int) a + 1, (int) b - 1), contents)) {
                return "The unsigned gap in the byte range is not exactly the signature's /Contents value";
            }
            return null;
        }

        private static boolean contentsKeyBefore(byte[] pdf, int at) {
            int i = at - 1;
            while (i >= 0 && (pdf[i] == ' ' || pdf[i] == '\r' || pdf[i] == '\n' || pdf[i] == '\t')) i--;
            byte[] key = "/Contents".getBytes(StandardCharsets.US_ASCII);
            int start = i - key.length + 1;
            return start >= 0 && Arrays.equals(Arrays.copyOfRange(pdf, start, i + 1), key);
        }

        /** The hex digits between from and to decoded; null when anything else stands there. */
        private static byte[] hex(byte[] pdf, int from, int to) {
            if ((to - from) % 2 != 0) return null;
            byte[] out = new byte[(to - from) / 2];
            for (int i = 0; i < out.length; i++) {
                int hi = Character.digit(pdf[from + 2 * i], 16), lo = Character.digit(pdf[from + 2 * i + 1], 16);
                if (hi < 0 || lo < 0) return null;
                out[i] = (byte) (hi << 4 | lo);
            }
            return out;
        }
    }
}

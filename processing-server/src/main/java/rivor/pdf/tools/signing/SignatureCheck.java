package rivor.pdf.tools.signing;

import java.io.IOException;
import java.nio.file.Files;
import java.security.MessageDigest;
import java.security.PublicKey;
import java.security.cert.CRLException;
import java.security.cert.CertificateFactory;
import java.security.cert.X509CRL;
import java.security.cert.X509CRLEntry;
import java.security.cert.X509Certificate;
import java.security.interfaces.DSAPublicKey;
import java.security.interfaces.ECPublicKey;
import java.security.interfaces.RSAPublicKey;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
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
import org.bouncycastle.asn1.cms.Attribute;
import org.bouncycastle.asn1.cms.AttributeTable;
import org.bouncycastle.asn1.cms.CMSAttributes;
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
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.Form;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Checks every signature of a PDF: the cryptographic signature over its byte ranges, the certificate chain
 * up to a trusted certificate (one the user uploads, or the system's trust store), the certificate's
 * validity at the signing time (from a signature timestamp when there is one), revocation from the CRLs
 * the document carries, and RFC 3161 document timestamps. Nothing is fetched from the network.
 */
public final class SignatureCheck {
    private static final String[] KEY_USAGES = {"digitalSignature", "nonRepudiation", "keyEncipherment", "dataEncipherment",
            "keyAgreement", "keyCertSign", "cRLSign", "encipherOnly", "decipherOnly"};

    private SignatureCheck() {}

    public static Result validate(Form form, Work work) throws Exception {
        Form.Upload in = form.singleFile();
        List<X509Certificate> anchors = new ArrayList<>();
        for (Form.Upload u : form.files("certFile")) {
            if (u.size > 0) anchors.addAll(CertSign.readCertificates(Files.readAllBytes(u.path), u.name));
        }
        anchors.addAll(systemAnchors());
        byte[] pdf = Files.readAllBytes(in.path);
        List<Map<String, Object>> out = new ArrayList<>();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            List<X509CRL> documentCrls = documentCrls(doc);
            for (PDSignature sig : doc.getSignatureDictionaries()) {
                out.add(check(sig, pdf, anchors, documentCrls));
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

    static Map<String, Object> check(PDSignature sig, byte[] pdf, List<X509Certificate> anchors, List<X509CRL> documentCrls) {
        Map<String, Object> r = new LinkedHashMap<>();
        r.put("valid", false);
        r.put("chainValid", false);
        r.put("trustValid", false);
        r.put("notExpired", false);
        int[] br = sig.getByteRange();
        r.put("coversEntireDocument", br != null && br.length == 4 && br[0] == 0 && (long) br[2] + br[3] == pdf.length);
        r.put("revocationChecked", false);
        r.put("revocationStatus", "not-checked");
        r.put("validationTimeSource", null);
        r.put("signerName", nz(sig.getName()));
        r.put("signatureDate", sig.getSignDate() == null ? "" : iso(sig.getSignDate().getTime()));
        r.put("reason", nz(sig.getReason()));
        r.put("location", nz(sig.getLocation()));
        r.put("errorMessage", null);
        try {
            byte[] contents = sig.getContents(pdf);
            byte[] signed = sig.getSignedContent(pdf);
            String subFilter = nz(sig.getSubFilter());
            X509Certificate signer;
            Date validationTime;
            List<X509Certificate> carried;
            List<X509CRL> crls = new ArrayList<>(documentCrls);
            if (subFilter.equals("ETSI.RFC3161")) {
                TimeStampToken token = new TimeStampToken(new CMSSignedData(contents));
                carried = certificates(token.getCertificates());
                signer = signerOf(carried, token.getSID());
                boolean ok = signer != null && verifies(token, signer)
                        && Arrays.equals(token.getTimeStampInfo().getMessageImprintDigest(),
                                digest(token.getTimeStampInfo().getMessageImprintAlgOID().getId(), signed));
                r.put("valid", ok);
                validationTime = token.getTimeStampInfo().getGenTime();
                r.put("signatureDate", iso(validationTime));
                r.put("validationTimeSource", "document-timestamp");
                if (r.get("signerName").equals("") && signer != null) r.put("signerName", CertSign.commonName(signer.getSubjectX500Principal()));
            } else {
                CMSSignedData cms = subFilter.equals("adbe.pkcs7.sha1")
                        ? new CMSSignedData(contents) : new CMSSignedData(new CMSProcessableByteArray(signed), contents);
                carried = certificates(cms.getCertificates());
                crls.addAll(crls(cms.getCRLs()));
                SignerInformation si = cms.getSignerInfos().getSigners().iterator().next();
                signer = signerOf(carried, si.getSID());
                boolean ok = signer != null && si.verify(new JcaSimpleSignerInfoVerifierBuilder().setProvider("BC").build(signer));
                if (ok && subFilter.equals("adbe.pkcs7.sha1")) {
                    byte[] inner = (byte[]) cms.getSignedContent().getContent();
                    ok = Arrays.equals(inner, MessageDigest.getInstance("SHA-1").digest(signed));
                }
                r.put("valid", ok);
                validationTime = null;
                TimeStampToken ts = signatureTimestamp(si);
                if (ts != null && timestampCovers(ts, si.getSignature())) {
                    validationTime = ts.getTimeStampInfo().getGenTime();
                    r.put("validationTimeSource", "signature-timestamp");
                }
                if (validationTime == null) {
                    validationTime = signingTime(si);
                    if (validationTime == null && sig.getSignDate() != null) validationTime = sig.getSignDate().getTime();
                    if (validationTime != null) r.put("validationTimeSource", "signing-time");
                }
                if (validationTime == null) {
                    validationTime = new Date();
                    r.put("validationTimeSource", "current-time");
                }
                if (r.get("signatureDate").equals("")) r.put("signatureDate", iso(validationTime));
            }
            if (signer == null) throw new IllegalStateException("The signer's certificate is not in the signature");
            if (r.get("signerName").equals("")) r.put("signerName", CertSign.commonName(signer.getSubjectX500Principal()));
            describe(r, signer);
            try {
                signer.checkValidity(validationTime);
                r.put("notExpired", true);
            } catch (java.security.cert.CertificateException e) {
                r.put("notExpired", false);
            }
            Chain chain = chain(signer, carried, anchors);
            r.put("chainValid", chain.valid);
            r.put("trustValid", chain.trusted);
            revocation(r, signer, chain.issuer, crls, validationTime);
        } catch (Exception e) {
            r.put("valid", false);
            r.put("errorMessage", "Could not check this signature: " + (e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage()));
        }
        return r;
    }

    private static boolean verifies(TimeStampToken token, X509Certificate cert) {
        try {
            token.validate(new JcaSimpleSignerInfoVerifierBuilder().setProvider("BC").build(cert));
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    private static TimeStampToken signatureTimestamp(SignerInformation si) {
        AttributeTable unsigned = si.getUnsignedAttributes();
        if (unsigned == null) return null;
        Attribute a = unsigned.get(PKCSObjectIdentifiers.id_aa_signatureTimeStampToken);
        if (a == null || a.getAttrValues().size() == 0) return null;
        try {
            return new TimeStampToken(new CMSSignedData(a.getAttrValues().getObjectAt(0).toASN1Primitive().getEncoded()));
        } catch (Exception e) {
            return null;
        }
    }

    private static boolean timestampCovers(TimeStampToken ts, byte[] signatureValue) {
        try {
            X509Certificate tsaCert = signerOf(certificates(ts.getCertificates()), ts.getSID());
            return tsaCert != null && verifies(ts, tsaCert) && Arrays.equals(ts.getTimeStampInfo().getMessageImprintDigest(),
                    digest(ts.getTimeStampInfo().getMessageImprintAlgOID().getId(), signatureValue));
        } catch (Exception e) {
            return false;
        }
    }

    private static Date signingTime(SignerInformation si) {
        AttributeTable signedAttrs = si.getSignedAttributes();
        if (signedAttrs == null) return null;
        Attribute a = signedAttrs.get(CMSAttributes.signingTime);
        if (a == null || a.getAttrValues().size() == 0) return null;
        ASN1Encodable v = a.getAttrValues().getObjectAt(0);
        return Time.getInstance(v).getDate();
    }

    private static byte[] digest(String oid, byte[] data) throws Exception {
        return MessageDigest.getInstance(oid, "BC").digest(data);
    }

    @SuppressWarnings("unchecked")
    private static List<X509Certificate> certificates(Store<X509CertificateHolder> store) throws Exception {
        List<X509Certificate> out = new ArrayList<>();
        JcaX509CertificateConverter conv = new JcaX509CertificateConverter();
        for (X509CertificateHolder h : (Collection<X509CertificateHolder>) store.getMatches(null)) out.add(conv.getCertificate(h));
        return out;
    }

    @SuppressWarnings({"unchecked", "rawtypes"})
    private static List<X509CRL> crls(Store store) throws Exception {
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

    /** CRLs kept in the document's security store (/DSS /CRLs). */
    private static List<X509CRL> documentCrls(PDDocument doc) {
        List<X509CRL> out = new ArrayList<>();
        COSDictionary dss = doc.getDocumentCatalog().getCOSObject().getCOSDictionary(COSName.getPDFName("DSS"));
        if (dss == null) return out;
        COSArray list = dss.getCOSArray(COSName.getPDFName("CRLs"));
        if (list == null) return out;
        for (COSBase b : list) {
            COSBase o = b instanceof COSObject ? ((COSObject) b).getObject() : b;
            if (!(o instanceof COSStream)) continue;
            try (var is = ((COSStream) o).createInputStream()) {
                out.add((X509CRL) CertificateFactory.getInstance("X.509").generateCRL(is));
            } catch (IOException | CRLException | java.security.cert.CertificateException e) {
                // an unreadable entry is no evidence either way
            }
        }
        return out;
    }

    static final class Chain {
        boolean valid;
        boolean trusted;
        X509Certificate issuer; // the signer's issuer, when found
    }

    /**
     * Walks from the signer towards a root through the carried certificates and the trust anchors. The chain
     * is valid when every link's signature verifies and it ends at a self-issued certificate or an anchor;
     * trusted when an anchor is on it.
     */
    static Chain chain(X509Certificate signer, List<X509Certificate> carried, List<X509Certificate> anchors) {
        Chain c = new Chain();
        List<X509Certificate> pool = new ArrayList<>(anchors);
        pool.addAll(carried);
        X509Certificate cur = signer;
        for (int depth = 0; depth < 12; depth++) {
            if (isAnchor(cur, anchors)) {
                c.valid = true;
                c.trusted = true;
                return c;
            }
            if (cur.getSubjectX500Principal().equals(cur.getIssuerX500Principal()) && signedBy(cur, cur.getPublicKey())) {
                c.valid = true;
                return c;
            }
            X509Certificate next = null;
            for (X509Certificate cand : pool) {
                if (cand.getSubjectX500Principal().equals(cur.getIssuerX500Principal()) && signedBy(cur, cand.getPublicKey())) {
                    next = cand;
                    break;
                }
            }
            if (next == null) return c;
            if (depth == 0) c.issuer = next;
            cur = next;
        }
        return c;
    }

    private static boolean isAnchor(X509Certificate cert, List<X509Certificate> anchors) {
        for (X509Certificate a : anchors) if (a.equals(cert)) return true;
        return false;
    }

    private static boolean signedBy(X509Certificate cert, PublicKey key) {
        try {
            cert.verify(key);
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    private static void revocation(Map<String, Object> r, X509Certificate signer, X509Certificate issuer, List<X509CRL> crls, Date at) {
        for (X509CRL crl : crls) {
            if (!crl.getIssuerX500Principal().equals(signer.getIssuerX500Principal())) continue;
            if (issuer != null) {
                try {
                    crl.verify(issuer.getPublicKey());
                } catch (Exception e) {
                    continue;
                }
            }
            r.put("revocationChecked", true);
            X509CRLEntry entry = crl.getRevokedCertificate(signer.getSerialNumber());
            if (entry != null && (at == null || !entry.getRevocationDate().after(at))) {
                r.put("revocationStatus", "revoked");
                return;
            }
            r.put("revocationStatus", issuer == null ? "soft-fail" : "good");
        }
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
        r.put("selfSigned", cert.getSubjectX500Principal().equals(cert.getIssuerX500Principal()) && signedBy(cert, cert.getPublicKey()));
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
}

package rivor.pdf.tools.signing;

import java.security.cert.X509CRL;
import java.security.cert.X509CRLEntry;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.bouncycastle.asn1.x509.CRLReason;
import org.bouncycastle.asn1.x509.KeyPurposeId;
import org.bouncycastle.cert.X509CertificateHolder;
import org.bouncycastle.cert.jcajce.JcaX509CertificateHolder;
import org.bouncycastle.cert.ocsp.BasicOCSPResp;
import org.bouncycastle.cert.ocsp.CertificateID;
import org.bouncycastle.cert.ocsp.CertificateStatus;
import org.bouncycastle.cert.ocsp.OCSPResp;
import org.bouncycastle.cert.ocsp.RevokedStatus;
import org.bouncycastle.cert.ocsp.SingleResp;
import org.bouncycastle.cert.ocsp.UnknownStatus;
import org.bouncycastle.operator.jcajce.JcaContentVerifierProviderBuilder;
import org.bouncycastle.operator.jcajce.JcaDigestCalculatorProviderBuilder;

/**
 * Revocation of the certificates on a signer's path from the CRLs and OCSP answers a signature and its document
 * carry (and, when the server allows it, those fetched from the addresses the certificates name). Every CRL must
 * verify with its issuer's key and every OCSP answer with the issuer's key or an OCSP responder that issuer
 * certified; both must be fresh at the validation time. Anything else is no evidence.
 */
final class Revocation {
    /** Clocks differ; an answer dated this far into the future is still taken. */
    private static final long SKEW_MS = 5 * 60_000L;

    /** What the revocation data says of one path. Status: "good", "revoked", "soft-fail" or "not-checked". */
    static final class Outcome {
        String status = "not-checked";
        Date revokedAt;
        String reason;
        final List<String> notes = new ArrayList<>();

        Map<String, Object> describe() {
            Map<String, Object> m = new LinkedHashMap<>();
            m.put("revocationDate", revokedAt == null ? null : revokedAt.toInstant().toString());
            m.put("revocationReason", reason);
            return m;
        }
    }

    /** The evidence at hand: CRLs and OCSP answers in whatever part of the signature or document held them. */
    static final class Evidence {
        final List<X509CRL> crls = new ArrayList<>();
        final List<BasicOCSPResp> ocsps = new ArrayList<>();

        void addOcsp(byte[] der) {
            try {
                OCSPResp r = new OCSPResp(der);
                if (r.getStatus() == OCSPResp.SUCCESSFUL && r.getResponseObject() instanceof BasicOCSPResp) {
                    ocsps.add((BasicOCSPResp) r.getResponseObject());
                }
            } catch (Exception e) {
                // an unreadable answer is no evidence either way
            }
        }
    }

    private enum State { NONE, UNUSABLE, GOOD, REVOKED }

    private Revocation() {}

    /**
     * Judges every certificate of the path except its last (the anchor or the root the path ended at). "at" is the
     * validation time; "now" the time the answers are judged against for being issued in the future.
     */
    static Outcome check(List<X509Certificate> path, Evidence ev, Date at, Date now) {
        Outcome o = new Outcome();
        boolean anyUnusable = false;
        State signerState = State.NONE;
        for (int i = 0; i + 1 < path.size(); i++) {
            X509Certificate cert = path.get(i);
            X509Certificate issuer = path.get(i + 1);
            State s = ocsp(cert, issuer, ev, at, now, o);
            if (s != State.REVOKED && s != State.GOOD) {
                State fromCrl = crl(cert, issuer, ev, at, now, o);
                if (fromCrl != State.NONE) s = fromCrl;
            }
            if (s == State.REVOKED) {
                o.status = "revoked";
                o.notes.add("The certificate " + TrustPath.cn(cert) + " was revoked on " + o.revokedAt.toInstant()
                        + (o.reason == null ? "" : " (" + o.reason + ")"));
                return o;
            }
            if (s == State.UNUSABLE) anyUnusable = true;
            if (i == 0) signerState = s;
        }
        if (signerState == State.GOOD && !anyUnusable) o.status = "good";
        else if (anyUnusable || signerState == State.GOOD) o.status = "soft-fail";
        else o.status = "not-checked";
        return o;
    }

    private static State crl(X509Certificate cert, X509Certificate issuer, Evidence ev, Date at, Date now, Outcome o) {
        State best = State.NONE;
        for (X509CRL crl : ev.crls) {
            if (!crl.getIssuerX500Principal().equals(cert.getIssuerX500Principal())) continue;
            try {
                crl.verify(issuer.getPublicKey());
            } catch (Exception e) {
                o.notes.add("A CRL in the name of " + TrustPath.cn(issuer) + " is not signed by its key and was ignored");
                best = best == State.NONE ? State.UNUSABLE : best;
                continue;
            }
            boolean[] ku = issuer.getKeyUsage();
            if (ku != null && (ku.length < 7 || !ku[6])) {
                o.notes.add("The CRL of " + TrustPath.cn(issuer) + " was ignored: that certificate may not sign CRLs (key usage)");
                best = best == State.NONE ? State.UNUSABLE : best;
                continue;
            }
            if (!fresh(crl.getThisUpdate(), crl.getNextUpdate(), at, now)) {
                o.notes.add("The CRL of " + TrustPath.cn(issuer) + " (valid " + crl.getThisUpdate().toInstant() + " to "
                        + (crl.getNextUpdate() == null ? "?" : crl.getNextUpdate().toInstant()) + ") is not current at the validation time");
                best = best == State.NONE ? State.UNUSABLE : best;
                continue;
            }
            X509CRLEntry entry = crl.getRevokedCertificate(cert);
            if (entry != null && !entry.getRevocationDate().after(at)) {
                o.revokedAt = entry.getRevocationDate();
                o.reason = entry.getRevocationReason() == null ? null : reasonName(entry.getRevocationReason().ordinal());
                return State.REVOKED;
            }
            best = State.GOOD;
        }
        return best;
    }

    private static State ocsp(X509Certificate cert, X509Certificate issuer, Evidence ev, Date at, Date now, Outcome o) {
        State best = State.NONE;
        for (BasicOCSPResp resp : ev.ocsps) {
            for (SingleResp single : resp.getResponses()) {
                CertificateID id = single.getCertID();
                try {
                    if (!id.getSerialNumber().equals(cert.getSerialNumber())
                            || !id.matchesIssuer(new JcaX509CertificateHolder(issuer), new JcaDigestCalculatorProviderBuilder().build())) continue;
                } catch (Exception e) {
                    continue;
                }
                if (!signedByIssuerOrResponder(resp, issuer)) {
                    o.notes.add("An OCSP answer for " + TrustPath.cn(cert) + " is not signed by " + TrustPath.cn(issuer)
                            + " or a responder it authorised, and was ignored");
                    best = best == State.NONE ? State.UNUSABLE : best;
                    continue;
                }
                if (!fresh(single.getThisUpdate(), single.getNextUpdate(), at, now)) {
                    o.notes.add("The OCSP answer for " + TrustPath.cn(cert) + " is not current at the validation time");
                    best = best == State.NONE ? State.UNUSABLE : best;
                    continue;
                }
                CertificateStatus status = single.getCertStatus();
                if (status == CertificateStatus.GOOD) {
                    best = State.GOOD;
                } else if (status instanceof RevokedStatus) {
                    RevokedStatus r = (RevokedStatus) status;
                    if (r.getRevocationTime().after(at)) {
                        best = State.GOOD;
                        continue;
                    }
                    o.revokedAt = r.getRevocationTime();
                    o.reason = r.hasRevocationReason() ? reasonName(r.getRevocationReason()) : null;
                    return State.REVOKED;
                } else if (status instanceof UnknownStatus) {
                    o.notes.add("The OCSP responder does not know " + TrustPath.cn(cert));
                    best = best == State.NONE ? State.UNUSABLE : best;
                }
            }
        }
        return best;
    }

    private static boolean signedByIssuerOrResponder(BasicOCSPResp resp, X509Certificate issuer) {
        try {
            if (resp.isSignatureValid(new JcaContentVerifierProviderBuilder().build(issuer.getPublicKey()))) return true;
        } catch (Exception ignored) {
            // try a delegated responder below
        }
        for (X509CertificateHolder h : resp.getCerts()) {
            try {
                X509Certificate responder = new org.bouncycastle.cert.jcajce.JcaX509CertificateConverter().getCertificate(h);
                List<String> eku = responder.getExtendedKeyUsage();
                if (eku == null || !eku.contains(KeyPurposeId.id_kp_OCSPSigning.getId())) continue;
                if (!responder.getIssuerX500Principal().equals(issuer.getSubjectX500Principal()) || !TrustPath.signedBy(responder, issuer)) continue;
                responder.checkValidity(resp.getProducedAt());
                if (resp.isSignatureValid(new JcaContentVerifierProviderBuilder().build(responder))) return true;
            } catch (Exception ignored) {
                // not this one
            }
        }
        return false;
    }

    /** Issued no later than now (give or take the clock skew) and not yet superseded at the validation time. */
    private static boolean fresh(Date thisUpdate, Date nextUpdate, Date at, Date now) {
        if (thisUpdate == null || thisUpdate.getTime() > now.getTime() + SKEW_MS) return false;
        if (nextUpdate != null) return !nextUpdate.before(at);
        return thisUpdate.getTime() >= at.getTime() - 86_400_000L;
    }

    private static String reasonName(int code) {
        switch (code) {
            case CRLReason.keyCompromise: return "key compromise";
            case CRLReason.cACompromise: return "CA compromise";
            case CRLReason.affiliationChanged: return "affiliation changed";
            case CRLReason.superseded: return "superseded";
            case CRLReason.cessationOfOperation: return "cessation of operation";
            case CRLReason.certificateHold: return "certificate hold";
            case CRLReason.removeFromCRL: return "removed from CRL";
            case CRLReason.privilegeWithdrawn: return "privilege withdrawn";
            case CRLReason.aACompromise: return "AA compromise";
            default: return "unspecified";
        }
    }
}

package rivor.pdf.tools.signing;

import java.security.cert.CertPathValidator;
import java.security.cert.CertPathValidatorException;
import java.security.cert.CertificateFactory;
import java.security.cert.PKIXParameters;
import java.security.cert.PKIXReason;
import java.security.cert.TrustAnchor;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Date;
import java.util.List;
import java.util.Set;

/**
 * The certification path of a signer's (or time-stamp authority's) certificate: found among the certificates a
 * signature and its document carry, ending at one of the trust anchors, and judged by the Java runtime's PKIX
 * validator (basic constraints, key usage of issuers, path length, name constraints, certificate signatures) at
 * the validation time. The runtime finds no path when any rule fails and says little why, so the path is first
 * assembled by names and signatures alone and then handed to the validator, which names the rule that failed.
 * What the validator does not judge for a document signer is checked here: the signer's key usage and extended
 * key usage.
 */
final class TrustPath {
    /** The purposes a certificate's extended key usage may name for it to sign documents. */
    private static final Set<String> SIGNING_PURPOSES = Set.of(
            "2.5.29.37.0", // any purpose
            "1.3.6.1.5.5.7.3.4", // e-mail protection
            "1.3.6.1.5.5.7.3.36", // document signing
            "1.2.840.113583.1.1.5", // authentic documents
            "1.3.6.1.4.1.311.10.3.12"); // document signing (older identifier)
    static final String TIME_STAMPING = "1.3.6.1.5.5.7.3.8";
    private static final int MAX_DEPTH = 10;
    /**
     * Certificates considered and issuer links tried per judgement: a document may carry many certificates under
     * one name that all sign each other, and the search over them must stay small.
     */
    private static final int MAX_POOL = 256;
    private static final int MAX_LINKS = 2000;

    enum Purpose { DOCUMENT_SIGNING, TIME_STAMPING }

    /** The judgement: the path from the certificate up to the last certificate found (signer first). */
    static final class Verdict {
        final List<X509Certificate> path = new ArrayList<>();
        /** Every rule of the path itself holds (trusted or not). */
        boolean chainValid = true;
        /** The path ends at a trust anchor. */
        boolean trusted;
        /** The certificate itself is within its validity at the validation time. */
        boolean notExpired = true;
        final List<String> problems = new ArrayList<>();

        X509Certificate issuerOf(X509Certificate c) {
            int i = path.indexOf(c);
            return i >= 0 && i + 1 < path.size() ? path.get(i + 1) : null;
        }

        /** True when nothing stands against the certificate: a valid, trusted path within its validity. */
        boolean ok() {
            return chainValid && trusted && notExpired;
        }
    }

    private TrustPath() {}

    static Verdict judge(X509Certificate cert, Collection<X509Certificate> carried, List<X509Certificate> anchors, Date at, Purpose purpose) {
        Verdict v = new Verdict();
        List<X509Certificate> pool = new ArrayList<>(anchors);
        for (X509Certificate c : carried) if (!pool.contains(c) && pool.size() < MAX_POOL + anchors.size()) pool.add(c);
        List<X509Certificate> best = new ArrayList<>();
        search(cert, pool, anchors, new ArrayList<>(List.of(cert)), best, new int[] {MAX_LINKS});
        v.path.addAll(best);
        X509Certificate last = best.get(best.size() - 1);
        v.trusted = anchors.contains(last);
        boolean selfIssued = last.getSubjectX500Principal().equals(last.getIssuerX500Principal()) && signedBy(last, last);
        if (!v.trusted && !selfIssued) {
            v.chainValid = false;
            v.problems.add("The certificate of " + name(last.getIssuerX500Principal().getName()) + ", which issued "
                    + cn(last) + ", is neither in the signature nor among the trusted certificates");
        } else if (!v.trusted) {
            v.problems.add("The chain ends at " + cn(last) + ", which is not a trusted certificate");
        }
        // Validity of every certificate at the validation time, the anchor's too.
        for (X509Certificate c : v.path) {
            String why = c.getNotAfter().before(at) ? "had expired" : c.getNotBefore().after(at) ? "was not yet valid" : null;
            if (why == null) continue;
            if (c == cert) v.notExpired = false;
            else v.chainValid = false;
            v.problems.add("The certificate " + cn(c) + " " + why + " at the validation time (" + at.toInstant() + ")");
        }
        // The path's own rules, judged at a time every certificate of it was valid (validity is judged above).
        if ((v.trusted || selfIssued) && v.path.size() > 1) {
            Date judgeAt = commonTime(v.path, at);
            try {
                PKIXParameters p = new PKIXParameters(Set.of(new TrustAnchor(last, null)));
                p.setRevocationEnabled(false);
                p.setDate(judgeAt);
                CertPathValidator.getInstance("PKIX").validate(
                        CertificateFactory.getInstance("X.509").generateCertPath(v.path.subList(0, v.path.size() - 1)), p);
            } catch (CertPathValidatorException e) {
                v.chainValid = false;
                X509Certificate at0 = e.getIndex() >= 0 && e.getIndex() < v.path.size() ? v.path.get(e.getIndex()) : cert;
                v.problems.add(rule(e, at0));
            } catch (Exception e) {
                v.chainValid = false;
                v.problems.add("The chain could not be checked: " + e.getMessage());
            }
        }
        purpose(v, cert, purpose);
        return v;
    }

    /** Depth-first over issuers: the first path that reaches an anchor wins, else the longest one found. */
    private static boolean search(X509Certificate cur, List<X509Certificate> pool, List<X509Certificate> anchors,
            List<X509Certificate> path, List<X509Certificate> best, int[] links) {
        if (anchors.contains(cur)) {
            best.clear();
            best.addAll(path);
            return true;
        }
        if (path.size() > best.size()) {
            best.clear();
            best.addAll(path);
        }
        if (path.size() >= MAX_DEPTH || cur.getSubjectX500Principal().equals(cur.getIssuerX500Principal()) && signedBy(cur, cur)) {
            return false;
        }
        for (X509Certificate cand : pool) {
            if (path.contains(cand) || !cand.getSubjectX500Principal().equals(cur.getIssuerX500Principal())) continue;
            if (--links[0] < 0) return false;
            if (!signedBy(cur, cand)) continue;
            path.add(cand);
            if (search(cand, pool, anchors, path, best, links)) return true;
            path.remove(path.size() - 1);
        }
        return false;
    }

    private static Date commonTime(List<X509Certificate> path, Date at) {
        long from = Long.MIN_VALUE, to = Long.MAX_VALUE;
        for (X509Certificate c : path) {
            from = Math.max(from, c.getNotBefore().getTime());
            to = Math.min(to, c.getNotAfter().getTime());
        }
        if (at.getTime() >= from && at.getTime() <= to) return at;
        return from <= to ? new Date(from) : at;
    }

    private static String rule(CertPathValidatorException e, X509Certificate c) {
        var reason = e.getReason();
        if (reason == PKIXReason.NOT_CA_CERT) {
            return "The certificate " + cn(c) + " issued another certificate but is not a certificate authority (basic constraints)";
        }
        if (reason == PKIXReason.INVALID_KEY_USAGE) {
            return "The certificate " + cn(c) + " may not sign certificates (key usage)";
        }
        if (reason == PKIXReason.PATH_TOO_LONG) {
            return "The chain through " + cn(c) + " is longer than its issuers allow (path length constraint)";
        }
        if (reason == PKIXReason.INVALID_NAME) {
            return "The certificate " + cn(c) + " names a subject its issuer may not certify (name constraints)";
        }
        if (reason == PKIXReason.UNRECOGNIZED_CRIT_EXT) {
            return "The certificate " + cn(c) + " has a critical extension that is not understood";
        }
        if (reason == CertPathValidatorException.BasicReason.INVALID_SIGNATURE) {
            return "The signature on the certificate " + cn(c) + " does not verify";
        }
        if (reason == CertPathValidatorException.BasicReason.ALGORITHM_CONSTRAINED) {
            return "The certificate " + cn(c) + " uses an algorithm that is no longer accepted";
        }
        if (reason == PKIXReason.INVALID_POLICY || reason == PKIXReason.NO_TRUST_ANCHOR) {
            return "The chain's certificate policies do not agree";
        }
        return "The chain is not valid at " + cn(c) + ": " + e.getMessage();
    }

    private static void purpose(Verdict v, X509Certificate cert, Purpose purpose) {
        List<String> eku;
        try {
            eku = cert.getExtendedKeyUsage();
        } catch (Exception e) {
            eku = null;
        }
        if (purpose == Purpose.TIME_STAMPING) {
            if (eku == null || !eku.contains(TIME_STAMPING)) {
                v.chainValid = false;
                v.problems.add("The certificate " + cn(cert) + " is not for time-stamping (extended key usage)");
            }
            return;
        }
        boolean[] ku = cert.getKeyUsage();
        if (ku != null && !(ku[0] || ku.length > 1 && ku[1])) {
            v.chainValid = false;
            v.problems.add("The signer's certificate " + cn(cert) + " may not be used for signatures (key usage)");
        }
        if (eku != null && eku.stream().noneMatch(SIGNING_PURPOSES::contains)) {
            v.chainValid = false;
            v.problems.add("The signer's certificate " + cn(cert) + " is meant for other purposes than signing documents (extended key usage)");
        }
    }

    static boolean signedBy(X509Certificate cert, X509Certificate issuer) {
        try {
            cert.verify(issuer.getPublicKey());
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    static String cn(X509Certificate c) {
        return name(c.getSubjectX500Principal().getName());
    }

    private static String name(String dn) {
        return "\"" + CertSign.commonName(new javax.security.auth.x500.X500Principal(dn)) + "\"";
    }
}

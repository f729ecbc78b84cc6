package rivor.pdf.tools.signing;

import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import rivor.pdf.Settings;
import rivor.pdf.http.ApiError;

/**
 * Keys on PKCS#11 tokens. A module is loaded only when its path is on the administrator's "pkcs11Modules"
 * list in the server settings; a path a request names is matched against that list and never loaded on
 * its own, since loading a library runs its code inside the server.
 */
final class Pkcs11 {
    private Pkcs11() {}

    static String allowedModule(Settings settings, String requested) {
        if (settings.pkcs11Modules.isEmpty()) {
            throw new ApiError(403, "pkcs11-unavailable", "Token signing is not available: no PKCS#11 module is allowed in the server settings");
        }
        if (requested == null || requested.isEmpty()) throw ApiError.missingField("pkcs11LibraryPath");
        for (String m : settings.pkcs11Modules) if (m.equals(requested)) return m;
        throw new ApiError(403, "pkcs11-not-allowed", "This PKCS#11 module is not on the server's list of allowed modules");
    }

    static CertSign.SigningKey key(Settings settings, String libraryPath, String slot, String alias, char[] pin) throws Exception {
        String module = allowedModule(settings, libraryPath);
        Provider p = provider(module, slot);
        KeyStore ks = KeyStore.getInstance("PKCS11", p);
        try {
            ks.load(null, pin);
        } catch (java.io.IOException e) {
            throw new ApiError(400, "bad-certificate", "Could not open the token: check the PIN");
        }
        List<String> aliases = alias.isEmpty() ? Collections.list(ks.aliases()) : List.of(alias);
        for (String a : aliases) {
            if (!ks.isKeyEntry(a)) continue;
            PrivateKey key = (PrivateKey) ks.getKey(a, null);
            Certificate[] chain = ks.getCertificateChain(a);
            if (key == null || chain == null || chain.length == 0) continue;
            List<X509Certificate> certs = new ArrayList<>();
            for (Certificate c : chain) certs.add((X509Certificate) c);
            return new CertSign.SigningKey(key, certs, p);
        }
        throw new ApiError(400, "bad-certificate", "The token holds no key with a certificate" + (alias.isEmpty() ? "" : " under the alias " + alias));
    }

    private static Provider provider(String module, String slot) {
        Provider base = Security.getProvider("SunPKCS11");
        if (base == null) throw new ApiError(400, "pkcs11-unavailable", "This Java runtime has no PKCS#11 support");
        StringBuilder cfg = new StringBuilder("--name=token\nlibrary=").append(module).append('\n');
        if (slot != null && !slot.isEmpty()) {
            if (!slot.matches("\\d{1,9}")) throw ApiError.badRequest("Field 'pkcs11Slot' must be a whole number of 0 or more");
            cfg.append("slotListIndex=").append(slot).append('\n');
        }
        return base.configure(cfg.toString());
    }
}

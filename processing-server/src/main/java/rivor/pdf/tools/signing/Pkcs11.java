package rivor.pdf.tools.signing;

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.AuthProvider;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Provider;
import java.security.ProviderException;
import java.security.Security;
import java.security.cert.Certificate;
import java.security.cert.X509Certificate;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Date;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import rivor.pdf.Settings;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Incoming;
import rivor.pdf.http.Result;

/**
 * Keys on PKCS#11 tokens ("This device" certificates): the user's smart cards, USB tokens and the NSS database
 * reach us through p11-kit's proxy module, or through any module an administrator lists. A module is loaded only
 * when its path is on the administrator's "pkcs11Modules" list in the server settings; a path a request names is
 * matched against that list and never loaded on its own, since loading a library runs its code inside the server.
 * The token PIN arrives in the request body, lives in a char array that is wiped afterwards, and every use of a
 * token ends with a logout, so that a later request must present the PIN again.
 */
public final class Pkcs11 {
    /** One provider per module and slot: loading a module again for every request would initialise it anew. */
    private static final Map<String, AuthProvider> PROVIDERS = new ConcurrentHashMap<>();
    private static final int MAX_SLOTS = 16;
    /** Held while a token is logged in, from the PIN to the logout. */
    static final Object LOCK = new Object();
    private static volatile long presentCheckedAt;
    private static volatile boolean presentCached;

    static final String PREFIX = "security/cert-sign/hardware/";
    private static final int MAX_BODY = 16 * 1024;

    private Pkcs11() {}

    /**
     * The device-certificate calls under /api/v1/security/cert-sign/hardware/: "capabilities" (GET),
     * "windows-certificates" (GET; no such store here) and "pkcs11-certificates" (POST {libraryPath, slot, pin}).
     * Null when the path is none of them.
     */
    public static Result answer(String method, String path, Incoming req, Settings settings) throws java.io.IOException {
        if (!path.startsWith(PREFIX)) return null;
        switch (path.substring(PREFIX.length())) {
            case "capabilities": {
                only(method, "GET", path);
                Map<String, Object> m = new LinkedHashMap<>();
                m.put("windowsStoreSupported", false);
                List<Map<String, Object>> libs = detectedLibraries(settings);
                m.put("pkcs11Supported", !libs.isEmpty());
                m.put("detectedLibraries", libs);
                return Result.json(m);
            }
            case "windows-certificates":
                only(method, "GET", path);
                throw new ApiError(501, "not-available", "The Windows certificate store is not available on this system");
            case "pkcs11-certificates": {
                only(method, "POST", path);
                byte[] body = req.body().readNBytes(MAX_BODY + 1);
                if (body.length > MAX_BODY) throw new ApiError(413, "too-large", "The request body is too large");
                com.fasterxml.jackson.databind.JsonNode in;
                try {
                    in = new com.fasterxml.jackson.databind.ObjectMapper().readTree(body);
                } catch (java.io.IOException e) {
                    throw ApiError.badRequest("The request body must be a JSON object with libraryPath, slot and pin");
                }
                if (in == null || !in.isObject()) throw ApiError.badRequest("The request body must be a JSON object with libraryPath, slot and pin");
                Integer slot = null;
                com.fasterxml.jackson.databind.JsonNode s = in.get("slot");
                if (s != null && !s.isNull()) {
                    if (!s.canConvertToInt() || s.asInt() < 0 || !s.isIntegralNumber()) throw ApiError.badRequest("Field 'slot' must be a whole number of 0 or more");
                    slot = s.asInt();
                }
                char[] pin = pin(in.path("pin").asText(""));
                try {
                    return Result.json(certificates(settings, in.path("libraryPath").asText(""), slot, pin));
                } finally {
                    wipe(pin);
                }
            }
            default:
                throw new ApiError(404, "not-found", "No such endpoint: /api/v1/" + path);
        }
    }

    private static void only(String method, String wanted, String path) {
        if (!method.equals(wanted)) throw new ApiError(405, "method-not-allowed", "Use " + wanted + " for /api/v1/" + path);
    }

    static String allowedModule(Settings settings, String requested) {
        if (settings.pkcs11Modules.isEmpty()) {
            throw new ApiError(403, "pkcs11-unavailable", "Token signing is not available: no PKCS#11 module is allowed in the server settings");
        }
        if (requested == null || requested.isEmpty()) throw ApiError.missingField("pkcs11LibraryPath");
        for (String m : settings.pkcs11Modules) if (m.equals(requested)) return m;
        throw new ApiError(403, "pkcs11-not-allowed", "This PKCS#11 module is not on the server's list of allowed modules");
    }

    static boolean supported() {
        return Security.getProvider("SunPKCS11") != null;
    }

    /** The allowed modules that exist on this machine, with a name to show. */
    static List<Map<String, Object>> detectedLibraries(Settings settings) {
        List<Map<String, Object>> out = new ArrayList<>();
        if (!supported()) return out;
        for (String m : settings.pkcs11Modules) {
            if (!Files.isRegularFile(Path.of(m))) continue;
            Map<String, Object> lib = new LinkedHashMap<>();
            lib.put("path", m);
            lib.put("name", libraryName(m));
            out.add(lib);
        }
        return out;
    }

    private static String libraryName(String path) {
        String file = Path.of(path).getFileName().toString();
        if (file.startsWith("p11-kit-proxy")) return "p11-kit (all tokens of this system)";
        if (file.contains("softhsm")) return "SoftHSM";
        if (file.contains("opensc")) return "OpenSC smart cards";
        if (file.contains("nss") || file.contains("softokn")) return "NSS database";
        return file;
    }

    /** Whether an allowed module shows at least one token (checked at most every 30 seconds). */
    public static boolean tokenPresent(Settings settings) {
        long now = System.currentTimeMillis();
        if (now - presentCheckedAt < 30_000) return presentCached;
        boolean found = false;
        for (Map<String, Object> lib : detectedLibraries(settings)) found |= !tokens((String) lib.get("path"), null).isEmpty();
        presentCached = found;
        presentCheckedAt = now;
        return found;
    }

    /** The certificates with a private key on the module's tokens (one slot, or every slot). */
    static List<Map<String, Object>> certificates(Settings settings, String libraryPath, Integer slot, char[] pin) {
        synchronized (LOCK) {
            return listing(settings, libraryPath, slot, pin);
        }
    }

    private static List<Map<String, Object>> listing(Settings settings, String libraryPath, Integer slot, char[] pin) {
        String module = allowedModule(settings, libraryPath);
        List<Map<String, Object>> out = new ArrayList<>();
        boolean opened = false;
        Date now = new Date();
        for (AuthProvider p : tokens(module, slot)) {
            try {
                KeyStore ks = open(p, pin);
                if (ks == null) continue;
                opened = true;
                for (String alias : Collections.list(ks.aliases())) {
                    if (!ks.isKeyEntry(alias) || !(ks.getCertificate(alias) instanceof X509Certificate)) continue;
                    X509Certificate c = (X509Certificate) ks.getCertificate(alias);
                    Map<String, Object> d = new LinkedHashMap<>();
                    d.put("alias", alias);
                    d.put("subjectCommonName", CertSign.commonName(c.getSubjectX500Principal()));
                    d.put("issuerCommonName", CertSign.commonName(c.getIssuerX500Principal()));
                    d.put("expired", c.getNotAfter().before(now));
                    d.put("notYetValid", c.getNotBefore().after(now));
                    d.put("notAfter", c.getNotAfter().toInstant().toString());
                    out.add(d);
                }
            } catch (java.security.GeneralSecurityException e) {
                throw new ApiError(400, "token-unreadable", "Could not read the token's certificates");
            } finally {
                logout(p);
            }
        }
        if (!opened) throw new ApiError(400, "bad-pin", "Could not open the token: check the PIN and the driver");
        return out;
    }

    static CertSign.SigningKey key(Settings settings, String libraryPath, String slot, String alias, char[] pin) throws Exception {
        String module = allowedModule(settings, libraryPath);
        Integer wanted = null;
        if (slot != null && !slot.isEmpty()) {
            if (!slot.matches("\\d{1,9}")) throw ApiError.badRequest("Field 'pkcs11Slot' must be a whole number of 0 or more");
            wanted = Integer.parseInt(slot);
        }
        boolean opened = false;
        for (AuthProvider p : tokens(module, wanted)) {
            KeyStore ks = open(p, pin);
            if (ks == null) {
                logout(p);
                continue;
            }
            opened = true;
            List<String> aliases = alias.isEmpty() ? Collections.list(ks.aliases()) : List.of(alias);
            for (String a : aliases) {
                if (!ks.containsAlias(a) || !ks.isKeyEntry(a)) continue;
                PrivateKey key = (PrivateKey) ks.getKey(a, null);
                Certificate[] chain = ks.getCertificateChain(a);
                if (key == null || chain == null || chain.length == 0) continue;
                List<X509Certificate> certs = new ArrayList<>();
                for (Certificate c : chain) certs.add((X509Certificate) c);
                // The session stays logged in until the signature is made; CertSign logs out after signing.
                return new CertSign.SigningKey(key, certs, p);
            }
            logout(p);
        }
        if (!opened) throw new ApiError(400, "bad-certificate", "Could not open the token: check the PIN");
        throw new ApiError(400, "bad-certificate", "The token holds no key with a certificate" + (alias.isEmpty() ? "" : " under the alias " + alias));
    }

    /** Ends the token session a signing key was taken from. */
    static void release(CertSign.SigningKey key) {
        if (key != null && key.provider instanceof AuthProvider) logout((AuthProvider) key.provider);
    }

    private static KeyStore open(AuthProvider p, char[] pin) {
        try {
            KeyStore ks = KeyStore.getInstance("PKCS11", p);
            logout(p);
            ks.load(null, pin);
            return ks;
        } catch (Exception e) {
            return null;
        }
    }

    private static void logout(AuthProvider p) {
        try {
            p.logout();
        } catch (Exception ignored) {
            // not logged in
        }
    }

    /** The providers of the module's slots that hold a token: the one slot asked for, or every one. */
    private static List<AuthProvider> tokens(String module, Integer slot) {
        List<AuthProvider> out = new ArrayList<>();
        for (int s = slot == null ? 0 : slot; s < (slot == null ? MAX_SLOTS : slot + 1); s++) {
            try {
                out.add(provider(module, s));
            } catch (NoSuchSlot e) {
                break;
            } catch (ProviderException e) {
                // no usable token in this slot
            }
        }
        if (slot != null && out.isEmpty()) throw new ApiError(400, "token-unavailable", "There is no usable token in slot " + slot);
        return out;
    }

    /** Asked for a slot past the module's last one. */
    private static final class NoSuchSlot extends RuntimeException {
        NoSuchSlot() {
            super(null, null, false, false);
        }
    }

    private static AuthProvider provider(String module, int slot) {
        String key = module + "\n" + slot;
        AuthProvider known = PROVIDERS.get(key);
        if (known != null) return known;
        Provider base = Security.getProvider("SunPKCS11");
        if (base == null) throw new ApiError(400, "pkcs11-unavailable", "This Java runtime has no PKCS#11 support");
        try {
            Provider p = base.configure("--name=token" + Math.abs(key.hashCode()) + "\nlibrary=" + module + "\nslotListIndex=" + slot + "\n");
            PROVIDERS.put(key, (AuthProvider) p);
            return (AuthProvider) p;
        } catch (ProviderException e) {
            for (Throwable c = e; c != null; c = c.getCause()) {
                if (c.getMessage() != null && c.getMessage().contains("slotListIndex is")) throw new NoSuchSlot();
            }
            throw e;
        }
    }

    static char[] pin(String text) {
        return text == null ? new char[0] : text.toCharArray();
    }

    static void wipe(char[] secret) {
        if (secret != null) Arrays.fill(secret, '\0');
    }
}

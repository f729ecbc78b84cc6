package rivor.pdf.tools.signing;

import java.security.Security;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/**
 * BouncyCastle as the security provider "BC", registered once for the whole server: at start, and in any case
 * before a class that names it is first used, so no signature call depends on another having run before it.
 */
public final class BouncyCastle {
    public static final String NAME = BouncyCastleProvider.PROVIDER_NAME;

    static {
        if (Security.getProvider(NAME) == null) Security.addProvider(new BouncyCastleProvider());
    }

    private BouncyCastle() {}

    /** Registers the provider unless that is done already (the first call does the work, later ones nothing). */
    public static void register() {
        // the class's initialisation registers it
    }
}

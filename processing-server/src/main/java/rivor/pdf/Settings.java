package rivor.pdf;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import rivor.pdf.http.Log;

/**
 * Everything the server reads from its launch: the environment the shell sets, the JVM
 * options it passes, and an optional "processing-server.properties" file in the config folder.
 * A JVM option "-Dvantorel.<key>=..." wins over the file, the file over the default.
 */
public final class Settings {
    public static final String SETTINGS_FILE = "processing-server.properties";
    /** The app's own origin; development builds also trust the web interface's development server. */
    public static final List<String> DEFAULT_ORIGINS = BuildInfo.DEVELOPMENT
            ? List.of("velun://localhost", "http://localhost:5173") : List.of("velun://localhost");

    public final Path configDir;
    public final Path logDir;
    public final Path workDir;
    public final Path shutdownFile; // may be null
    public final Long parentPid; // may be null
    public final Path logFile;
    public final int port;
    public final boolean loginEnabledRequested;
    public final boolean loginAgreementEnabled;
    public final List<String> allowedOrigins;
    public final long maxUploadBytes;
    public final int workerThreads;
    public final long toolTimeoutSeconds;
    /** A connection on which nothing arrives or leaves for this long while it is read or written is closed
     *  (a tool at work is not cut off: the time-out counts only while the server waits on the client). */
    public final long idleTimeoutMillis;
    /** Whether the server sends itself a few requests after the start to bring the request path up to speed. */
    public final boolean warmUp;
    /** A request body still arriving after the idle time-out must have come at this rate on average. */
    public final long minRequestBytesPerSecond;
    /** Decoded stream data one opened document may hold (in memory and in its scratch file). */
    public final long maxDecodedBytes;
    /** The only time-stamp authority addresses a request may name (exact match); none by default. */
    public final List<String> timestampAllowedUrls;
    /** PKCS#11 modules an administrator allows for token signing; none by default (token signing off). */
    public final List<String> pkcs11Modules;
    /** Whether signature validation also trusts the system's trust store (web-server authorities); off by default. */
    public final boolean signatureSystemTrust;
    /** Whether signature validation may fetch CRLs and OCSP answers the certificates point at; off by default. */
    public final boolean revocationNetworkChecks;
    /** Time limit and size cap of one such fetch. */
    public final long revocationFetchTimeoutMillis;
    public final long revocationFetchMaxBytes;
    /** Whether "Server" signing with the server's own (self-issued) certificate is offered. */
    public final boolean serverCertificateEnabled;
    /** Phone hand-over sessions; off by default, since this server answers on the loopback interface only. */
    public final boolean enableMobileScanner;
    public final boolean enableMobileSignature;
    /** The address phones open (a server that serves the interface and these paths); empty: the page's own. */
    public final String frontendUrl;
    public final boolean mobileScannerConvertToPdf;
    public final String mobileScannerImageResolution;
    public final String mobileScannerPageFormat;
    public final boolean mobileScannerStretchToFit;
    /** How long a phone session lives, and what it may hold. */
    public final long mobileSessionSeconds;
    public final int mobileMaxFiles;
    public final long mobileMaxBytes;
    public final int mobileMaxSessions;

    private Settings(Map<String, String> env, Properties sys) {
        workDir = pathOr(env.get("VANTOREL_PDF_WORK_DIR"), Path.of("").toAbsolutePath());
        configDir = pathOr(env.get("VANTOREL_PDF_CONFIG_DIR"), workDir.resolve("configs"));
        logDir = pathOr(env.get("VANTOREL_PDF_LOG_DIR"), pathOr(sys.getProperty("logging.file.path"), workDir.resolve("logs")));
        String sf = env.get("VANTOREL_PDF_SHUTDOWN_FILE");
        shutdownFile = sf == null || sf.isBlank() ? null : Path.of(sf);
        parentPid = parseLong(env.get("VELUN_PARENT_PID"));
        Path logFolder = pathOr(sys.getProperty("logging.file.path"), logDir);
        logFile = logFolder.resolve(sys.getProperty("logging.file.name", "vantorel-pdf.log"));
        port = launchPort(sys);
        loginEnabledRequested = Boolean.parseBoolean(sys.getProperty("security.enableLogin", "false"));
        loginAgreementEnabled = Boolean.parseBoolean(sys.getProperty("legal.loginAgreement.enabled", "false"));

        Properties file = new Properties();
        Path settingsFile = configDir.resolve(SETTINGS_FILE);
        if (Files.isRegularFile(settingsFile)) {
            try (InputStream in = Files.newInputStream(settingsFile)) {
                file.load(in);
            } catch (IOException e) {
                Log.warn("Could not read " + settingsFile + ": " + e.getMessage());
            }
        }
        String origins = pick(sys, file, "allowedOrigins", String.join(",", DEFAULT_ORIGINS));
        List<String> list = new ArrayList<>();
        for (String o : origins.split(",")) {
            String t = o.trim();
            while (t.endsWith("/")) t = t.substring(0, t.length() - 1);
            if (!t.isEmpty()) list.add(t);
        }
        allowedOrigins = List.copyOf(list);
        timestampAllowedUrls = commaList(pick(sys, file, "timestampAllowedUrls", ""));
        pkcs11Modules = commaList(pick(sys, file, "pkcs11Modules", ""));
        signatureSystemTrust = Boolean.parseBoolean(pick(sys, file, "signatureSystemTrust", "false"));
        revocationNetworkChecks = Boolean.parseBoolean(pick(sys, file, "revocationNetworkChecks", "false"));
        revocationFetchTimeoutMillis = Math.max(100, Math.min(60_000, parseLongOr(pick(sys, file, "revocationFetchTimeoutMillis", null), 10_000)));
        revocationFetchMaxBytes = Math.max(1024, parseLongOr(pick(sys, file, "revocationFetchMaxBytes", null), 4L << 20));
        serverCertificateEnabled = Boolean.parseBoolean(pick(sys, file, "serverCertificateEnabled", "true"));
        maxUploadBytes = parseLongOr(pick(sys, file, "maxUploadBytes", null), 2L * 1024 * 1024 * 1024);
        workerThreads = (int) parseLongOr(pick(sys, file, "workerThreads", null),
                Math.max(4, Runtime.getRuntime().availableProcessors()));
        toolTimeoutSeconds = parseLongOr(pick(sys, file, "toolTimeoutSeconds", null), 600);
        idleTimeoutMillis = Math.max(100, parseLongOr(pick(sys, file, "idleTimeoutMillis", null), 30_000));
        warmUp = Boolean.parseBoolean(pick(sys, file, "warmUp", "true"));
        minRequestBytesPerSecond = Math.max(0, parseLongOr(pick(sys, file, "minRequestBytesPerSecond", null), 16 * 1024));
        enableMobileScanner = Boolean.parseBoolean(pick(sys, file, "enableMobileScanner", "false"));
        enableMobileSignature = Boolean.parseBoolean(pick(sys, file, "enableMobileSignature", "false"));
        frontendUrl = pick(sys, file, "frontendUrl", "");
        mobileScannerConvertToPdf = Boolean.parseBoolean(pick(sys, file, "mobileScannerConvertToPdf", "true"));
        mobileScannerImageResolution = pick(sys, file, "mobileScannerImageResolution", "full");
        mobileScannerPageFormat = pick(sys, file, "mobileScannerPageFormat", "A4");
        mobileScannerStretchToFit = Boolean.parseBoolean(pick(sys, file, "mobileScannerStretchToFit", "false"));
        mobileSessionSeconds = Math.max(1, parseLongOr(pick(sys, file, "mobileSessionSeconds", null), 600));
        mobileMaxFiles = (int) Math.max(1, parseLongOr(pick(sys, file, "mobileMaxFiles", null), 50));
        mobileMaxBytes = Math.max(1024, parseLongOr(pick(sys, file, "mobileMaxBytes", null), 100L * 1024 * 1024));
        mobileMaxSessions = (int) Math.max(1, parseLongOr(pick(sys, file, "mobileMaxSessions", null), 20));
        maxDecodedBytes = Math.max(1 << 20, parseLongOr(pick(sys, file, "maxDecodedBytes", null), 256L << 20));
    }

    /** The port of "-Dserver.port" (0: a free one), read on its own: the server listens before anything else is read. */
    public static int launchPort(Properties sys) {
        return (int) Math.max(0, Math.min(65535, parseLongOr(sys.getProperty("server.port"), 0)));
    }

    public static Settings fromLaunch() {
        return new Settings(System.getenv(), System.getProperties());
    }

    public Path tempRoot() {
        return workDir.resolve("tmp-processing");
    }

    public boolean originAllowed(String origin) {
        return allowedOrigins.contains(origin);
    }

    private static String pick(Properties sys, Properties file, String key, String dflt) {
        String v = sys.getProperty("vantorel." + key);
        if (v == null) v = file.getProperty(key);
        return v == null || v.isBlank() ? dflt : v.trim();
    }

    private static List<String> commaList(String value) {
        List<String> out = new ArrayList<>();
        if (value != null) {
            for (String part : value.split(",")) if (!part.isBlank()) out.add(part.trim());
        }
        return List.copyOf(out);
    }

    private static Path pathOr(String value, Path dflt) {
        return value == null || value.isBlank() ? dflt : Path.of(value);
    }

    private static Long parseLong(String s) {
        if (s == null) return null;
        try {
            return Long.parseLong(s.trim());
        } catch (NumberFormatException e) {
            return null;
        }
    }

    private static long parseLongOr(String s, long dflt) {
        Long v = parseLong(s);
        return v == null ? dflt : v;
    }
}

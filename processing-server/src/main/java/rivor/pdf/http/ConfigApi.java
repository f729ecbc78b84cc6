package rivor.pdf.http;

import java.io.IOException;
import java.io.InputStream;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import rivor.pdf.BuildInfo;
import rivor.pdf.Settings;
import rivor.pdf.programs.Programs;
import rivor.pdf.tools.content.OcrTool;
import rivor.pdf.tools.signing.Pkcs11;

/** The configuration answers the interface reads, and the two fire-and-forget report paths. */
final class ConfigApi {
    static final String LOGIN_AGREEMENT_FILE = "login-agreement.md";
    private static final int MAX_REPORT_BYTES = 256 * 1024;

    /** Reports taken in one minute; more are answered 429 unread (they are fire-and-forget). */
    static final int REPORTS_PER_MINUTE = 120;
    /** The part of a report that goes into the log. */
    static final int MAX_LOGGED_REPORT_BYTES = 4 * 1024;

    private final Settings settings;
    private final PerMinute reports = new PerMinute(REPORTS_PER_MINUTE);

    /** At most n takes in each minute. */
    static final class PerMinute {
        private final int n;
        private long windowStart = System.nanoTime();
        private int taken;

        PerMinute(int n) {
            this.n = n;
        }

        synchronized boolean take() {
            long now = System.nanoTime();
            if (now - windowStart >= 60_000_000_000L) {
                windowStart = now;
                taken = 0;
            }
            if (taken >= n) return false;
            taken++;
            return true;
        }
    }

    ConfigApi(Settings settings) {
        this.settings = settings;
        if (settings.loginEnabledRequested) {
            Log.warn("Login was requested, but this server has no user accounts; it answers with login off");
        }
    }

    /** The answer for a configuration path, or null when the path is not one of them. */
    Result answer(String method, String path, String rawQuery, InputStream body) throws IOException {
        switch (path) {
            case "config/app-config":
                requireGet(method, path);
                return Result.json(appConfig());
            case "config/endpoints-availability":
                requireGet(method, path);
                return Result.json(availability(settings));
            case "config/endpoint-enabled": {
                requireGet(method, path);
                String name = queryParam(rawQuery, "endpoint");
                if (name == null || name.isBlank()) throw ApiError.missingField("endpoint");
                // Tools whose name depends on their settings ask by the full path they post to.
                String key = name.trim();
                Endpoints.Entry e = key.startsWith("/api/v1/") ? Endpoints.byPath(key.substring(8)) : Endpoints.byName(key);
                return Result.json(e != null && e.enabled() && Configured.missing(e.name, settings) == null);
            }
            case "ui-data/ocr-pdf":
                requireGet(method, path);
                return Result.json(OcrTool.uiData(settings));
            case "ui-data/licenses":
                requireGet(method, path);
                return Result.json(Licenses.list());
            case "ui-data/footer-info":
                // No legal links are configured for a local server, and it sends no analytics.
                requireGet(method, path);
                return Result.json(Json.object().put("analyticsEnabled", false));
            case "config/login-disclaimer":
                requireGet(method, path);
                return Result.json(loginDisclaimer());
            case "file-run-events/reports":
            case "file-run-events/removed-files": {
                if (!method.equals("POST")) throw new ApiError(405, "method-not-allowed", "Use POST for " + path);
                if (!reports.take()) {
                    throw new ApiError(429, "too-many-reports", "More than " + REPORTS_PER_MINUTE + " reports in a minute; this one is dropped");
                }
                byte[] report = body.readNBytes(MAX_REPORT_BYTES);
                int shown = Math.min(report.length, MAX_LOGGED_REPORT_BYTES);
                Log.info("Client report " + path + ": " + new String(report, 0, shown, StandardCharsets.UTF_8)
                        + (shown < report.length ? " ... (" + report.length + " bytes)" : ""));
                return Result.empty(204);
            }
            default:
                return null;
        }
    }

    Json.Obj appConfig() {
        return Json.object()
                .put("appName", "Ludrin Rivor")
                .put("appVersion", BuildInfo.VERSION)
                .put("serverReady", true)
                .put("runningLocally", true)
                .put("enableLogin", false)
                .put("storageEnabled", false)
                .put("storageSharingEnabled", false)
                .put("storageShareLinksEnabled", false)
                .put("defaultHideUnavailableTools", false)
                .put("defaultHideUnavailableConversions", false)
                .put("shouldShowUpdate", false)
                .put("enableAnalytics", false)
                .put("enablePosthog", false)
                .put("enableScarf", false)
                .put("premiumEnabled", false)
                .put("maxUploadBytes", settings.maxUploadBytes)
                .put("serverCertificateEnabled", settings.serverCertificateEnabled)
                // "This device" signing: a token is present behind a PKCS#11 module an administrator allows.
                .put("hardwareSigningAvailable", Pkcs11.tokenPresent(settings))
                .put("enableMobileScanner", settings.enableMobileScanner)
                .put("enableMobileSignature", settings.enableMobileScanner && settings.enableMobileSignature)
                .put("frontendUrl", settings.frontendUrl)
                .put("mobileScannerConvertToPdf", settings.mobileScannerConvertToPdf)
                .put("mobileScannerImageResolution", settings.mobileScannerImageResolution)
                .put("mobileScannerPageFormat", settings.mobileScannerPageFormat)
                .put("mobileScannerStretchToFit", settings.mobileScannerStretchToFit)
                .put("timestampTsaPresets", tsaPresets())
                .put("timestampDefaultTsaUrl", settings.timestampAllowedUrls.isEmpty() ? null : settings.timestampAllowedUrls.get(0));
    }

    /** The time-stamp authorities offered: exactly those the server may ask, labelled by their host. */
    private java.util.List<Json.Obj> tsaPresets() {
        java.util.List<Json.Obj> out = new java.util.ArrayList<>();
        for (String url : settings.timestampAllowedUrls) {
            String host;
            try {
                host = new java.net.URI(url).getHost();
            } catch (java.net.URISyntaxException e) {
                host = null;
            }
            out.add(Json.object().put("label", host == null ? url : host).put("url", url));
        }
        return out;
    }

    static Map<String, Object> availability(Settings settings) {
        Map<String, Object> out = new LinkedHashMap<>();
        for (Endpoints.Entry e : Endpoints.all()) {
            String unset = e.enabled() ? Configured.missing(e.name, settings) : null;
            if (unset != null) {
                out.put(e.name, Json.object().put("enabled", false).put("reason", Configured.REASON).put("detail", unset));
                continue;
            }
            String missing = e.kind == Endpoints.Kind.NOT_PROVIDED ? null : e.missingProgram();
            Json.Obj o = Json.object().put("enabled", e.enabled()).put("reason", e.enabled() ? null
                    : missing != null ? Endpoints.DEPENDENCY_REASON : Endpoints.NOT_PROVIDED_REASON);
            if (missing != null) o.put("detail", Programs.unavailable(e.name, missing));
            else if (!e.enabled()) o.put("detail", Endpoints.NOT_PROVIDED_DETAIL);
            out.put(e.name, o);
        }
        return out;
    }

    private Json.Obj loginDisclaimer() throws IOException {
        Path file = settings.configDir.resolve(LOGIN_AGREEMENT_FILE);
        String content = Files.isRegularFile(file) ? Files.readString(file, StandardCharsets.UTF_8) : "";
        return Json.object()
                .put("enabled", settings.loginAgreementEnabled && !content.isBlank())
                .put("content", content)
                .put("showInAnonymousMode", true);
    }

    private static void requireGet(String method, String path) {
        if (!method.equals("GET")) {
            throw new ApiError(405, "method-not-allowed", "Use GET for " + path);
        }
    }

    static String queryParam(String rawQuery, String key) {
        if (rawQuery == null) return null;
        for (String pair : rawQuery.split("&")) {
            int eq = pair.indexOf('=');
            String k = URLDecoder.decode(eq < 0 ? pair : pair.substring(0, eq), StandardCharsets.UTF_8);
            if (k.equals(key)) return eq < 0 ? "" : URLDecoder.decode(pair.substring(eq + 1), StandardCharsets.UTF_8);
        }
        return null;
    }
}

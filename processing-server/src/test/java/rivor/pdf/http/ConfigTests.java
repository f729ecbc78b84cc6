package rivor.pdf.http;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.net.http.HttpResponse;
import java.util.List;
import rivor.pdf.BuildInfo;
import rivor.pdf.document.PageList;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Configuration answers, the endpoint registry, CORS and origin refusal. */
public final class ConfigTests {
    private ConfigTests() {}

    static final String APP = "velun://localhost";
    static final String DEV = "http://localhost:5173";

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;

        t.check("app-config: version, login and storage off", () -> {
            String body = Http.text(Http.expect(200, h.get("/api/v1/config/app-config")));
            for (String want : List.of("\"appVersion\":\"" + BuildInfo.VERSION + "\"", "\"enableLogin\":false",
                    "\"storageEnabled\":false", "\"shouldShowUpdate\":false")) {
                assertContains(body, want, "app-config");
            }
        });

        t.check("ui-data: the built-in libraries with their licences; footer information without links", () -> {
            String body = Http.text(Http.expect(200, h.get("/api/v1/ui-data/licenses")));
            assertTrue(body.startsWith("["), "a list: " + body);
            assertContains(body, "\"moduleName\":\"Apache PDFBox\"", "PDFBox listed");
            assertContains(body, "\"moduleVersion\":\"2.", "PDFBox version from the library itself");
            assertContains(body, "\"moduleLicenseUrl\":\"https://www.apache.org/licenses/LICENSE-2.0\"", "licence address");
            assertEquals("{\"analyticsEnabled\":false}", Http.text(Http.expect(200, h.get("/api/v1/ui-data/footer-info"))), "footer info");
        });

        t.check("endpoints-availability lists every registry name with enabled and a reason the interface knows", () -> {
            String body = Http.text(Http.expect(200, h.get("/api/v1/config/endpoints-availability")));
            for (Endpoints.Entry e : Endpoints.all()) {
                // the interface knows "CONFIG" (switched off) and "DEPENDENCY" (something the tool needs is missing)
                if (e.name.equals("timestamp-pdf")) continue; // waits for a setting, checked below
                String want = "\"" + e.name + "\":{\"enabled\":" + e.enabled() + ",\"reason\":"
                        + (e.enabled() ? "null" : "\"DEPENDENCY\"");
                assertContains(body, want, "entry of " + e.name);
            }
            assertTrue(!body.contains("NOT_PROVIDED"), "an unknown reason");
            assertContains(body, "\"merge-pdfs\":{\"enabled\":true", "served tool");
            assertContains(body, "\"classify-and-label\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "tool not provided");
        });

        t.check("timestamp is CONFIG until an authority is allowed; then enabled and the only one offered", () -> {
            String body = Http.text(Http.expect(200, h.get("/api/v1/config/endpoints-availability")));
            assertContains(body, "\"timestamp-pdf\":{\"enabled\":false,\"reason\":\"CONFIG\",\"detail\":\"No time-stamp authority", "not set up");
            assertEquals("false", Http.text(Http.expect(200, h.get("/api/v1/config/endpoint-enabled?endpoint=timestamp-pdf"))), "enabled? unset");
            assertContains(Http.text(Http.expect(200, h.get("/api/v1/config/app-config"))), "\"timestampTsaPresets\":[]", "nothing offered");
            Launch set = Launch.start(ProcessHandle.current().pid(), java.util.Map.of("timestampAllowedUrls", "https://tsa.example.org/ts"));
            try {
                assertContains(Http.text(Http.expect(200, set.http.get("/api/v1/config/endpoints-availability"))),
                        "\"timestamp-pdf\":{\"enabled\":true,\"reason\":null", "allowed authority");
                assertEquals("true", Http.text(Http.expect(200, set.http.get("/api/v1/config/endpoint-enabled?endpoint=timestamp-pdf"))), "enabled? set");
                assertContains(Http.text(Http.expect(200, set.http.get("/api/v1/config/app-config"))),
                        "\"timestampTsaPresets\":[{\"label\":\"tsa.example.org\",\"url\":\"https://tsa.example.org/ts\"}]", "only the allowed one");
            } finally {
                set.stop();
            }
        });

        t.check("endpoint-enabled answers from the same registry", () -> {
            String[][] cases = {
                {"compress-pdf", "true"}, {"pdf-to-img", "true"}, {"view-pdf", "true"},
                {"classify-and-label", "false"}, {"no-such-endpoint", "false"}, {"to%53tring", "false"},
            };
            for (String[] c : cases) {
                String body = Http.text(Http.expect(200, h.get("/api/v1/config/endpoint-enabled?endpoint=" + c[0])));
                assertEquals(c[1], body, "endpoint-enabled " + c[0]);
            }
            Http.expect(400, h.get("/api/v1/config/endpoint-enabled"));
        });

        t.check("a path that is known but not provided answers 501, an unknown one 404", () -> {
            HttpResponse<byte[]> r = h.post("/api/v1/ai/tools/classify-and-label", Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")));
            Http.expect(501, r);
            assertContains(Http.text(r), "\"errorCode\":\"endpoint-not-provided\"", "501 body");
            Http.expect(404, h.get("/api/v1/nothing/here"));
            Http.expect(404, h.get("/elsewhere"));
            Http.expect(405, h.get("/api/v1/general/rotate-pdf"));
        });

        t.check("CORS: allowed origins are echoed with credentials and exposed headers", () -> {
            for (String origin : BuildInfo.DEVELOPMENT ? List.of(APP, DEV) : List.of(APP)) {
                HttpResponse<byte[]> r = Http.expect(200, h.get("/api/v1/config/app-config", "Origin", origin,
                        "X-Browser-Id", "b-1"));
                assertEquals(origin, r.headers().firstValue("Access-Control-Allow-Origin").orElse(null), "allow origin");
                assertEquals("true", r.headers().firstValue("Access-Control-Allow-Credentials").orElse(null), "credentials");
                assertContains(r.headers().firstValue("Access-Control-Expose-Headers").orElse(""), "Content-Disposition",
                        "exposed");
            }
        });

        t.check("CORS preflight names the methods and the interface's headers", () -> {
            HttpResponse<byte[]> r = Http.expect(204, h.options("/api/v1/general/merge-pdfs", "Origin", APP,
                    "Access-Control-Request-Method", "POST", "Access-Control-Request-Headers", "x-browser-id,content-type"));
            assertEquals(APP, r.headers().firstValue("Access-Control-Allow-Origin").orElse(null), "allow origin");
            String allowHeaders = r.headers().firstValue("Access-Control-Allow-Headers").orElse("");
            assertContains(allowHeaders, "X-Browser-Id", "allowed header");
            assertContains(allowHeaders, "Content-Type", "allowed header");
            assertContains(r.headers().firstValue("Access-Control-Allow-Methods").orElse(""), "POST", "methods");
        });

        t.check("other origins are refused with 403 and no CORS grant, for every method", () -> {
            List<String> foreign = new java.util.ArrayList<>(
                    List.of("https://evil.example", "null", "http://localhost:5174", "velun://localhost.evil"));
            // The web interface's development server is trusted only by development builds.
            if (!BuildInfo.DEVELOPMENT) foreign.add(DEV);
            for (String origin : foreign) {
                HttpResponse<byte[]> g = h.get("/api/v1/config/app-config", "Origin", origin);
                Http.expect(403, g);
                assertTrue(g.headers().firstValue("Access-Control-Allow-Origin").isEmpty(), "no grant for " + origin);
                Http.expect(403, h.options("/api/v1/general/rotate-pdf", "Origin", origin,
                        "Access-Control-Request-Method", "POST"));
                Http.expect(403, h.post("/api/v1/general/rotate-pdf",
                        Http.form().file("fileInput", "a.pdf", Fixtures.pdf(1, "A")).field("angle", "90"), "Origin", origin));
            }
        });

        t.check("allowed origins are a setting", () -> {
            Launch l = Launch.start(ProcessHandle.current().pid(), java.util.Map.of("allowedOrigins", "http://127.0.0.1:9999"));
            Http.expect(200, l.http.get("/api/v1/config/app-config", "Origin", "http://127.0.0.1:9999"));
            Http.expect(403, l.http.get("/api/v1/config/app-config", "Origin", APP));
        });

        t.check("client reports are accepted", () -> {
            var b = java.net.http.HttpRequest.newBuilder(java.net.URI.create(h.base + "/api/v1/file-run-events/reports"))
                    .header("Content-Type", "application/json")
                    .POST(java.net.http.HttpRequest.BodyPublishers.ofString("{\"operation\":\"x\",\"fileIds\":[]}"));
            Http.expect(204, h.send(b, "Origin", APP));
        });

        t.check("JSON answers: numbers in their usual form, client id lists read as texts", () -> {
            Object[][] writes = {
                {595.28f, "595.280029296875"}, {612.0f, "612"}, {2.5, "2.5"}, {Double.NaN, "null"},
                {7L, "7"}, {true, "true"}, {"a\"b\n", "\"a\\\"b\\n\""}, {java.nio.file.Path.of("/x"), "\"/x\""},
                {Json.object().put("k", List.of(1, "v")).put("n", null), "{\"k\":[1,\"v\"],\"n\":null}"},
            };
            for (Object[] c : writes) assertEquals(c[1], Json.write(c[0]), "JSON of " + c[0]);
            Object[][] lists = {
                {"[\"a\", 2, 1e3]", List.of("a", "2", "1e3")}, {" [] ", List.of()},
                {"[\"a\",]", null}, {"[true]", null}, {"[[\"a\"]]", null}, {"{}", null}, {"[\"a\"] x", null},
                {"[".repeat(100_000), null},
            };
            for (Object[] c : lists) assertEquals(c[1], Json.readTextList((String) c[0]), "list " + c[0]);
        });

        t.check("page lists are parsed, not evaluated", () -> {
            Object[][] cases = {
                {"1,3-5,7-", 9, "[1, 3, 4, 5, 7, 8, 9]"},
                {"all", 3, "[1, 2, 3]"},
                {"2n+1", 7, "[1, 3, 5, 7]"},
                {"3(n-1)", 10, "[3, 6, 9]"},
                {"2n-1, 10", 6, "[1, 3, 5]"},
                {"5-3", 9, "[5, 4, 3]"},
            };
            for (Object[] c : cases) {
                assertEquals(c[2], PageList.parse((String) c[0], (Integer) c[1]).toString(), "page list " + c[0]);
            }
            for (String bad : List.of("", "0", "1,,2", "n;1", "java.lang.System.exit(0)", "01", "2n+", "(n")) {
                try {
                    PageList.parse(bad, 10);
                    throw new AssertionError("accepted " + bad);
                } catch (ApiError e) {
                    assertEquals(400, e.status, "status for " + bad);
                }
            }
        });
    }
}

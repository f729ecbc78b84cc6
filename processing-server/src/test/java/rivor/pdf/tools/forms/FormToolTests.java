package rivor.pdf.tools.forms;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Base64;
import rivor.pdf.testing.Corpus;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** The form calls: designing fields, reading them with their places, filling, exporting values and unlocking. */
public final class FormToolTests {
    private static final ObjectMapper JSON = new ObjectMapper();

    private FormToolTests() {}

    private static final String DESIGN = "{\"add\":["
            + "{\"type\":\"text\",\"name\":\"name\",\"pageIndex\":0,\"x\":72,\"y\":600,\"width\":200,\"height\":24,\"required\":true},"
            + "{\"type\":\"checkbox\",\"name\":\"agree\",\"pageIndex\":0,\"x\":72,\"y\":560,\"width\":16,\"height\":16},"
            + "{\"type\":\"radio\",\"name\":\"size\",\"pageIndex\":0,\"x\":72,\"y\":440,\"width\":20,\"height\":90,\"options\":[\"S\",\"M\",\"L\"]},"
            + "{\"type\":\"listbox\",\"name\":\"colour\",\"pageIndex\":0,\"x\":300,\"y\":440,\"width\":120,\"height\":64,\"options\":[\"red\",\"blue\"]},"
            + "{\"type\":\"button\",\"name\":\"go\",\"label\":\"Print\",\"buttonAction\":\"print\",\"pageIndex\":0,\"x\":300,\"y\":600,\"width\":100,\"height\":24}"
            + "]}";

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] designed = Http.expect(200, h.post("/api/v1/form/edit-fields", Http.form().file("file", "doc.pdf", Fixtures.pdf(1, "F"))
                .file("edits", "edits.json", DESIGN.getBytes(StandardCharsets.UTF_8)))).body();

        t.check("new fields are written with their places and read back as field records", () -> {
            qpdfCheck(designed);
            JsonNode fields = fields(h, designed);
            assertEquals(5, fields.size(), "fields");
            JsonNode name = find(fields, "name");
            assertEquals("text", name.get("type").asText(), "text type");
            assertTrue(name.get("required").asBoolean(), "required kept");
            JsonNode w = name.get("widgets").get(0);
            assertEquals(72.0, w.get("x").asDouble(), "x");
            assertEquals(600.0, w.get("y").asDouble(), "bottom-up y");
            assertEquals(841.89, w.get("cropBoxHeight").asDouble(), "crop box height");
            assertEquals("Off", find(fields, "agree").get("value").asText(), "unchecked box");
            assertEquals(3, find(fields, "size").get("widgets").size(), "one widget per radio option");
            assertEquals("[\"red\",\"blue\"]", find(fields, "colour").get("options").toString(), "options");
            JsonNode go = find(fields, "go");
            assertEquals("Print", go.get("buttonLabel").asText(), "caption");
            assertEquals("{\"type\":\"named\",\"namedAction\":\"Print\"}", go.get("buttonAction").toString(), "action");
        });

        t.check("filling: text, checkbox export value, radio by index, a list value outside its options", () -> {
            String data = "{\"name\":\"Ada\",\"agree\":\"Yes\",\"size\":\"2\",\"colour\":\"green\"}";
            byte[] filled = Http.expect(200, h.post("/api/v1/form/fill", Http.form().file("file", "f.pdf", designed)
                    .file("data", "data.json", data.getBytes(StandardCharsets.UTF_8)).field("flatten", "false"))).body();
            qpdfCheck(filled);
            JsonNode fields = fields(h, filled);
            String[][] expected = {{"name", "Ada"}, {"agree", "Yes"}, {"size", "2"}, {"colour", "green"}};
            for (String[] e : expected) assertEquals(e[1], find(fields, e[0]).get("value").asText(), e[0]);
            byte[] cleared = Http.expect(200, h.post("/api/v1/form/fill", Http.form().file("file", "f.pdf", filled)
                    .file("data", "data.json", "{\"agree\":\"\"}".getBytes(StandardCharsets.UTF_8)))).body();
            assertEquals("Off", find(fields(h, cleared), "agree").get("value").asText(), "an empty value unchecks");
            byte[] flat = Http.expect(200, h.post("/api/v1/form/fill", Http.form().file("file", "f.pdf", designed)
                    .file("data", "data.json", data.getBytes(StandardCharsets.UTF_8)).field("flatten", "true"))).body();
            assertEquals(0, fields(h, flat).size(), "flattened: no fields left");
            assertContains(Fixtures.text(flat), "Ada", "flattened value is page text");
        });

        t.check("CSV export neutralises formulas; the spreadsheet holds the values", () -> {
            String data = "{\"name\":\"=HYPERLINK(1)\",\"colour\":\"@red\"}";
            String csv = Http.text(Http.expect(200, h.post("/api/v1/form/extract-csv", Http.form().file("file", "f.pdf", designed)
                    .file("data", "data.json", data.getBytes(StandardCharsets.UTF_8)))));
            assertContains(csv, "name,text,'=HYPERLINK(1)", "formula cell neutralised");
            assertContains(csv, "colour,listbox,'@red", "at-sign cell neutralised");
            byte[] xlsx = Http.expect(200, h.post("/api/v1/form/extract-xlsx", Http.form().file("file", "f.pdf", designed))).body();
            assertContains(new String(Http.zipEntry(xlsx, "xl/worksheets/sheet1.xml"), StandardCharsets.UTF_8), "agree", "sheet lists fields");
        });

        t.check("edits: move, delete and refused changes reported in the skipped-edits headers", () -> {
            String edits = "{\"modify\":[{\"targetName\":\"name\",\"x\":100,\"y\":100,\"width\":150,\"height\":30},"
                    + "{\"targetName\":\"agree\",\"type\":\"text\"},{\"targetName\":\"nope\",\"required\":true}],\"delete\":[\"colour\",\"ghost\"]}";
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/form/edit-fields", Http.form().file("file", "f.pdf", designed)
                    .file("edits", "edits.json", edits.getBytes(StandardCharsets.UTF_8))));
            qpdfCheck(r.body());
            JsonNode fields = fields(h, r.body());
            assertTrue(find(fields, "colour") == null, "deleted");
            JsonNode w = find(fields, "name").get("widgets").get(0);
            assertEquals(100.0, w.get("x").asDouble(), "moved x");
            assertEquals(841.89 - 100 - 30, w.get("y").asDouble(), "top-down y turned bottom-up");
            assertEquals("3", r.headers().firstValue("x-vantorel-skipped-field-edits-total").orElse(""), "skipped total");
            String listed = new String(Base64.getDecoder().decode(r.headers().firstValue("x-vantorel-skipped-field-edits").orElse("")), StandardCharsets.UTF_8);
            assertContains(listed, "\"target\":\"agree\"", "type change refused");
            assertContains(listed, "\"target\":\"ghost\"", "unknown deletion");
        });

        t.check("unlocking clears read-only fields", () -> {
            String edits = "{\"modify\":[{\"targetName\":\"name\",\"readOnly\":true}]}";
            byte[] locked = Http.expect(200, h.post("/api/v1/form/edit-fields", Http.form().file("file", "f.pdf", designed)
                    .file("edits", "edits.json", edits.getBytes(StandardCharsets.UTF_8)))).body();
            assertTrue(find(fields(h, locked), "name").get("readOnly").asBoolean(), "locked first");
            byte[] open = Http.expect(200, h.post("/api/v1/misc/unlock-pdf-forms", Http.form().file("fileInput", "f.pdf", locked))).body();
            assertTrue(!find(fields(h, open), "name").get("readOnly").asBoolean(), "editable after unlocking");
        });

        t.check("a field appearance the library draws anew stays in balance and keeps a password hidden: merged, "
                + "flattened, filled, redacted", () -> {
            Path scratch = Files.createDirectories(Launch.scratchRoot.resolve("forms"));
            byte[] form = Corpus.restoreAcrossMarkers("Shown value");
            assertEquals(null, Corpus.popplerSyntaxError(scratch, form), "poppler reads the input without complaint");
            byte[] data = "{\"Text\":\"Filled value\"}".getBytes(StandardCharsets.UTF_8);
            Object[][] calls = { // tool, form, text the result shows (null: the value stays in the field)
                {"general/merge-pdfs", Http.form().file("fileInput", "a.pdf", form).file("fileInput", "b.pdf", form), null},
                {"misc/flatten", Http.form().file("fileInput", "a.pdf", form).field("flattenOnlyForms", "true"), "Shown value"},
                {"form/fill", Http.form().file("file", "a.pdf", form).file("data", "data.json", data).field("flatten", "true"),
                    "Filled value"},
                {"security/auto-redact", Http.form().file("fileInput", "a.pdf", form).field("listOfText", "Form")
                    .field("convertPDFToImage", "false"), null},
            };
            for (Object[] c : calls) {
                byte[] out = Http.expect(200, h.post("/api/v1/" + c[0], (Http.Multi) c[1])).body();
                qpdfCheck(out);
                assertEquals(null, Corpus.popplerSyntaxError(scratch, out), c[0] + ": poppler reads the result");
                String shown = shownText(out);
                if (c[2] != null) assertContains(shown, (String) c[2], c[0] + ": the field drawn into the page");
                assertTrue(!shown.contains(Corpus.FORM_SECRET), c[0] + ": the password shown in the clear: " + shown);
                if (c[2] != null) assertContains(shown, "*".repeat(Corpus.FORM_SECRET.length()), c[0] + ": the password as asterisks");
            }
        });

        t.check("bad form requests are refused with a clear message", () -> {
            Object[][] cases = {
                {"/api/v1/form/fill", "data", "[1,2]", "JSON object"},
                {"/api/v1/form/edit-fields", "edits", "{\"add\":5}", "must be a list"},
                {"/api/v1/form/edit-fields", "edits", "not json", "not valid JSON"},
            };
            for (Object[] c : cases) {
                HttpResponse<byte[]> r = h.post((String) c[0], Http.form().file("file", "f.pdf", designed)
                        .file((String) c[1], "x.json", ((String) c[2]).getBytes(StandardCharsets.UTF_8)));
                assertEquals(400, r.statusCode(), (String) c[2]);
                assertContains(Http.text(r), (String) c[3], (String) c[2]);
            }
        });

        FormDetectionTests.run(t, h);
    }

    /** The text of the pages and what the widgets' normal appearances show, read without redrawing any. */
    private static String shownText(byte[] pdf) throws Exception {
        StringBuilder sb = new StringBuilder(Fixtures.text(pdf));
        try (org.apache.pdfbox.pdmodel.PDDocument doc = Fixtures.load(pdf)) {
            for (org.apache.pdfbox.pdmodel.PDPage page : doc.getPages()) {
                for (org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation a : page.getAnnotations()) {
                    var ap = a.getNormalAppearanceStream();
                    if (ap == null) continue;
                    try (java.io.InputStream in = ap.getCOSObject().createInputStream()) {
                        sb.append('\n').append(new String(in.readAllBytes(), StandardCharsets.ISO_8859_1));
                    }
                }
            }
        }
        return sb.toString();
    }

    private static JsonNode fields(Http h, byte[] pdf) throws Exception {
        return JSON.readTree(Http.expect(200, h.post("/api/v1/form/fields-with-coordinates", Http.form().file("file", "f.pdf", pdf))).body());
    }

    private static JsonNode find(JsonNode fields, String name) {
        for (JsonNode f : fields) if (name.equals(f.get("name").asText())) return f;
        return null;
    }

    static void qpdfCheck(byte[] pdf) throws Exception {
        if (!Files.isExecutable(Path.of("/usr/bin/qpdf"))) return;
        Path f = Files.createTempFile("form", ".pdf");
        try {
            Files.write(f, pdf);
            Process p = new ProcessBuilder("qpdf", "--check", f.toString()).redirectErrorStream(true).start();
            String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            int code = p.waitFor();
            assertEquals(0, code, "qpdf --check: " + out);
        } finally {
            Files.deleteIfExists(f);
        }
    }
}

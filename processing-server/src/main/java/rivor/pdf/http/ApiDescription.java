package rivor.pdf.http;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The server's description of its own tool endpoints as an OpenAPI 3 document, made from the
 * endpoint registry and the fields each endpoint declares, and the reference page that shows it.
 */
public final class ApiDescription {
    public static final String DOCUMENT_PATH = "/v3/api-docs";
    public static final String PAGE_PATH = "/swagger-ui/index.html";

    private ApiDescription() {}

    /** The answer for one of the two paths, or null for other paths. */
    static Result answer(String method, String path) {
        if (!path.equals(DOCUMENT_PATH) && !path.equals(PAGE_PATH) && !path.equals("/swagger-ui/") && !path.equals("/swagger-ui")) {
            return null;
        }
        if (!method.equals("GET") && !method.equals("HEAD")) throw new ApiError(405, "method-not-allowed", "Use GET for " + path);
        if (path.equals(DOCUMENT_PATH)) return Result.json(document());
        return Result.binary(PAGE.getBytes(StandardCharsets.UTF_8), "text/html; charset=utf-8");
    }

    static Json.Obj document() {
        Map<String, Object> paths = new LinkedHashMap<>();
        for (Endpoints.Entry e : Endpoints.all()) {
            if (e.path == null) continue;
            Json.Obj op = Json.object().put("operationId", e.name).put("tags", List.of(e.path.substring(0, e.path.indexOf('/'))));
            if (e.kind == Endpoints.Kind.SERVER) {
                op.put("summary", e.name);
                if (!e.programs.isEmpty()) op.put("x-programs", e.programs);
                op.put("requestBody", Json.object().put("required", true).put("content",
                        Map.of("multipart/form-data", Json.object().put("schema", schema(e.name)))));
                Map<String, Object> answers = new LinkedHashMap<>();
                answers.put("200", Json.object().put("description", "The result: a document, an archive of documents or a JSON report"));
                answers.put("400", error("A field is missing or not valid"));
                answers.put("413", error("The upload or the work it needs is too large"));
                answers.put("422", error("An input file is damaged, encrypted without its password, or of the wrong kind"));
                answers.put("503", error("A program the tool needs is not installed, or the server is busy"));
                op.put("responses", answers);
            } else {
                op.put("summary", e.name + " (not provided by this server)");
                op.put("deprecated", true);
                op.put("responses", Map.of("501", error(Endpoints.NOT_PROVIDED_DETAIL)));
            }
            paths.put("/api/v1/" + e.path, Map.of("post", op));
        }
        return Json.object().put("openapi", "3.0.3")
                .put("info", Json.object().put("title", "Processing server").put("version", "1")
                        .put("description", "The tools of the local processing server. Every tool takes a multipart form and answers its result."))
                .put("paths", paths)
                .put("components", Json.object().put("schemas", Map.of("Error", Json.object().put("type", "object")
                        .put("properties", Map.of("status", Map.of("type", "integer"), "error", Map.of("type", "string"),
                                "message", Map.of("type", "string"))))));
    }

    private static Json.Obj error(String description) {
        return Json.object().put("description", description)
                .put("content", Map.of("application/json", Map.of("schema", Map.of("$ref", "#/components/schemas/Error"))));
    }

    private static Json.Obj schema(String endpoint) {
        Map<String, Object> props = new LinkedHashMap<>();
        List<String> required = new ArrayList<>();
        List<Parameters.Field> fields = new ArrayList<>(Parameters.of(endpoint));
        fields.addAll(Parameters.COMMON);
        for (Parameters.Field f : fields) {
            if (props.containsKey(f.name)) continue;
            props.put(f.name, property(f.kind));
            if (f.required) required.add(f.name);
        }
        Json.Obj s = Json.object().put("type", "object").put("properties", props);
        if (!required.isEmpty()) s.put("required", required);
        return s;
    }

    private static Object property(String kind) {
        switch (kind) {
            case "file": return Map.of("type", "string", "format", "binary");
            case "files": return Map.of("type", "array", "items", Map.of("type", "string", "format", "binary"));
            case "strings": return Map.of("type", "array", "items", Map.of("type", "string"));
            case "boolean": case "integer": case "number": return Map.of("type", kind);
            default: return Map.of("type", "string");
        }
    }

    /** The reference page: reads the document above and lists every endpoint with its fields and answers. */
    private static final String PAGE = "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
            + "<title>API reference</title>\n"
            + "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
            + "style-src 'unsafe-inline'; connect-src 'self'\">\n"
            + "<style>body{font:14px/1.4 sans-serif;margin:2em;max-width:60em}h2{font-size:1.1em;margin:1.5em 0 .3em}"
            + "code{background:#f3f3f3;padding:0 .3em}.off{color:#888}table{border-collapse:collapse}"
            + "td,th{border:1px solid #ddd;padding:.2em .6em;text-align:left}</style></head>\n"
            + "<body><h1>API reference</h1><p id=\"about\"></p><div id=\"endpoints\">Loading&hellip;</div>\n"
            + "<script>\n"
            + "function el(tag, text, cls) { const e = document.createElement(tag); if (text) e.textContent = text; if (cls) e.className = cls; return e; }\n"
            + "fetch('" + DOCUMENT_PATH + "').then(r => r.json()).then(doc => {\n"
            + "  document.getElementById('about').textContent = doc.info.description;\n"
            + "  const root = document.getElementById('endpoints'); root.textContent = '';\n"
            + "  for (const [path, item] of Object.entries(doc.paths)) {\n"
            + "    const op = item.post; const sec = el('section'); sec.dataset.path = path;\n"
            + "    const h = el('h2', '', op.deprecated ? 'off' : ''); h.append(el('code', 'POST ' + path), ' ' + op.summary); sec.append(h);\n"
            + "    const body = op.requestBody && op.requestBody.content['multipart/form-data'].schema;\n"
            + "    if (body) {\n"
            + "      const t = el('table'); t.append(el('tr')); t.rows[0].append(el('th', 'Field'), el('th', 'Kind'), el('th', 'Required'));\n"
            + "      for (const [name, p] of Object.entries(body.properties)) {\n"
            + "        const tr = el('tr'); tr.dataset.field = name;\n"
            + "        const kind = p.type === 'array' ? 'list of ' + (p.items.format || p.items.type) : (p.format || p.type);\n"
            + "        tr.append(el('td', name), el('td', kind), el('td', (body.required || []).includes(name) ? 'yes' : ''));\n"
            + "        t.append(tr);\n"
            + "      }\n"
            + "      sec.append(t);\n"
            + "    }\n"
            + "    const ul = el('ul');\n"
            + "    for (const [code, a] of Object.entries(op.responses)) ul.append(el('li', code + ': ' + a.description));\n"
            + "    sec.append(ul); root.append(sec);\n"
            + "  }\n"
            + "}).catch(e => { document.getElementById('endpoints').textContent = 'The description could not be read: ' + e; });\n"
            + "</script></body></html>\n";
}

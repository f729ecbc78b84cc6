package rivor.pdf.tools.forms;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HashSet;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.interactive.action.PDAction;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionJavaScript;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionNamed;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionResetForm;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionSubmitForm;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionURI;
import org.apache.pdfbox.pdmodel.interactive.action.PDAnnotationAdditionalActions;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationWidget;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceCharacteristicsDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceDictionary;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAppearanceStream;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDButton;
import org.apache.pdfbox.pdmodel.interactive.form.PDCheckBox;
import org.apache.pdfbox.pdmodel.interactive.form.PDChoice;
import org.apache.pdfbox.pdmodel.interactive.form.PDComboBox;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import org.apache.pdfbox.pdmodel.interactive.form.PDListBox;
import org.apache.pdfbox.pdmodel.interactive.form.PDNonTerminalField;
import org.apache.pdfbox.pdmodel.interactive.form.PDPushButton;
import org.apache.pdfbox.pdmodel.interactive.form.PDRadioButton;
import org.apache.pdfbox.pdmodel.interactive.form.PDSignatureField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTerminalField;
import org.apache.pdfbox.pdmodel.interactive.form.PDTextField;
import rivor.pdf.document.Appearances;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.convert.PdfExport;

/** Interactive forms: reading fields with their places, filling, exporting values, designing fields and unlocking. */
public final class FormTools {
    private static final ObjectMapper MAPPER = new ObjectMapper();
    private static final int MULTILINE = 1 << 12;
    private static final int READ_ONLY = 1;
    static final String SKIPPED_HEADER = "x-vantorel-skipped-field-edits";
    static final String SKIPPED_TOTAL_HEADER = "x-vantorel-skipped-field-edits-total";
    /** The skipped edits listed in the header; the total counts them all. */
    static final int SKIPPED_LISTED = 50;

    private FormTools() {}

    // ---- reading ------------------------------------------------------------------------------

    public static Result fields(Form form, Work work) throws IOException {
        try (PDDocument doc = Pdfs.open(form.singleFile(), work, List.of())) {
            return Result.json(describe(doc));
        }
    }

    static List<Object> describe(PDDocument doc) {
        List<Object> out = new ArrayList<>();
        PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
        if (acro == null) return out;
        for (PDField f : acro.getFieldTree()) {
            if (!(f instanceof PDTerminalField)) continue;
            List<PDAnnotationWidget> widgets = ((PDTerminalField) f).getWidgets();
            List<Object> ws = new ArrayList<>();
            for (PDAnnotationWidget w : widgets) {
                int page = pageOf(doc, w);
                PDRectangle r = w.getRectangle();
                if (page < 0 || r == null) continue;
                PDRectangle crop = doc.getPage(page).getCropBox();
                ws.add(Json.object().put("pageIndex", page)
                        .put("x", round(r.getLowerLeftX() - crop.getLowerLeftX()))
                        .put("y", round(r.getLowerLeftY() - crop.getLowerLeftY()))
                        .put("width", round(r.getWidth())).put("height", round(r.getHeight()))
                        .put("exportValue", exportValue(w)).put("fontSize", fontSize(f))
                        .put("cropBoxHeight", round(crop.getHeight())));
            }
            if (ws.isEmpty()) continue;
            String type = typeOf(f);
            String name = f.getFullyQualifiedName();
            String last = name.substring(name.lastIndexOf('.') + 1);
            Json.Obj d = Json.object().put("name", name).put("label", last.isEmpty() ? name : last).put("type", type)
                    .put("value", valueOf(f, widgets));
            List<String> options = null;
            List<String> display = null;
            if (f instanceof PDChoice) {
                PDChoice c = (PDChoice) f;
                options = c.getOptionsExportValues();
                List<String> shown = c.getOptionsDisplayValues();
                if (!shown.equals(options)) display = shown;
            }
            d.put("options", options).put("displayOptions", display)
                    .put("required", f.isRequired()).put("readOnly", f.isReadOnly())
                    .put("multiSelect", f instanceof PDListBox && ((PDListBox) f).isMultiSelect())
                    .put("multiline", f instanceof PDTextField && (f.getFieldFlags() & MULTILINE) != 0)
                    .put("tooltip", f.getAlternateFieldName())
                    .put("widgets", ws);
            boolean push = f instanceof PDPushButton;
            d.put("buttonLabel", push ? caption(widgets.get(0)) : null);
            d.put("buttonAction", push ? action(f, widgets.get(0)) : null);
            out.add(d);
        }
        return out;
    }

    static String typeOf(PDField f) {
        if (f instanceof PDCheckBox) return "checkbox";
        if (f instanceof PDRadioButton) return "radio";
        if (f instanceof PDPushButton) return "button";
        if (f instanceof PDComboBox) return "combobox";
        if (f instanceof PDListBox) return "listbox";
        if (f instanceof PDSignatureField) return "signature";
        return "text";
    }

    private static String valueOf(PDField f, List<PDAnnotationWidget> widgets) {
        if (f instanceof PDCheckBox) {
            PDCheckBox c = (PDCheckBox) f;
            if (!c.isChecked()) return "Off";
            String on = exportValue(widgets.get(0));
            return on == null ? "Yes" : on;
        }
        if (f instanceof PDRadioButton) {
            for (int i = 0; i < widgets.size(); i++) {
                COSName as = widgets.get(i).getAppearanceState();
                if (as != null && !"Off".equals(as.getName())) return Integer.toString(i);
            }
            return "";
        }
        if (f instanceof PDListBox || f instanceof PDComboBox) return String.join(",", ((PDChoice) f).getValue());
        if (f instanceof PDPushButton || f instanceof PDSignatureField) return "";
        return f.getValueAsString();
    }

    private static String exportValue(PDAnnotationWidget w) {
        PDAppearanceDictionary ap = w.getAppearance();
        if (ap == null || ap.getNormalAppearance() == null || !ap.getNormalAppearance().isSubDictionary()) return null;
        for (COSName n : ap.getNormalAppearance().getSubDictionary().keySet()) {
            if (!"Off".equals(n.getName())) return n.getName();
        }
        return null;
    }

    private static Double fontSize(PDField f) {
        String da = f.getCOSObject().getString(COSName.DA);
        if (da == null) return null;
        String[] parts = da.trim().split("\\s+");
        for (int i = 1; i < parts.length; i++) {
            if ("Tf".equals(parts[i])) {
                try {
                    double size = Double.parseDouble(parts[i - 1]);
                    return size > 0 ? size : null;
                } catch (NumberFormatException e) {
                    return null;
                }
            }
        }
        return null;
    }

    private static String caption(PDAnnotationWidget w) {
        COSDictionary mk = w.getCOSObject().getCOSDictionary(COSName.MK);
        return mk == null ? null : mk.getString(COSName.CA);
    }

    private static Object action(PDField f, PDAnnotationWidget w) {
        PDAction a = null;
        try {
            a = w.getAction();
            if (a == null) {
                COSDictionary own = f.getCOSObject().getCOSDictionary(COSName.A);
                if (own != null) a = org.apache.pdfbox.pdmodel.interactive.action.PDActionFactory.createAction(own);
            }
            if (a == null) {
                PDAnnotationAdditionalActions aa = w.getActions();
                if (aa != null) a = aa.getU();
            }
        } catch (RuntimeException e) {
            return null;
        }
        if (a instanceof PDActionNamed) return Json.object().put("type", "named").put("namedAction", ((PDActionNamed) a).getN());
        if (a instanceof PDActionJavaScript) return Json.object().put("type", "javascript").put("javascript", ((PDActionJavaScript) a).getAction());
        if (a instanceof PDActionResetForm) return Json.object().put("type", "resetForm");
        if (a instanceof PDActionURI) return Json.object().put("type", "uri").put("url", ((PDActionURI) a).getURI());
        if (a instanceof PDActionSubmitForm) {
            COSDictionary c = a.getCOSObject();
            COSBase file = c.getDictionaryObject(COSName.F);
            String url = file instanceof COSDictionary ? ((COSDictionary) file).getString(COSName.F) : c.getString(COSName.F);
            return Json.object().put("type", "submitForm").put("url", url).put("submitFlags", c.getInt(COSName.FLAGS, 0));
        }
        return null;
    }

    private static int pageOf(PDDocument doc, PDAnnotationWidget w) {
        PDPage p = w.getPage();
        if (p != null) {
            int i = doc.getPages().indexOf(p);
            if (i >= 0) return i;
        }
        // widgets without their page reference: look for them on the pages
        for (int i = 0; i < doc.getNumberOfPages(); i++) {
            try {
                for (PDAnnotation a : doc.getPage(i).getAnnotations()) {
                    if (a.getCOSObject() == w.getCOSObject()) return i;
                }
            } catch (IOException e) {
                return -1;
            }
        }
        return -1;
    }

    private static double round(double v) {
        return Math.round(v * 100) / 100.0;
    }

    // ---- filling ------------------------------------------------------------------------------

    /** The JSON blob of a multipart request: its file part, else its text field, else null. */
    static String jsonPart(Form form, String name) throws IOException {
        List<Form.Upload> parts = form.files(name);
        if (!parts.isEmpty()) return Files.readString(parts.get(0).path, StandardCharsets.UTF_8);
        return form.text(name);
    }

    static Map<String, String> values(Form form) throws IOException {
        String text = jsonPart(form, "data");
        Map<String, String> out = new LinkedHashMap<>();
        if (text == null || text.isBlank()) return out;
        JsonNode node = tree(text);
        if (!node.isObject()) throw ApiError.badRequest("Field 'data' must be a JSON object of field names and values");
        for (Iterator<Map.Entry<String, JsonNode>> it = node.fields(); it.hasNext(); ) {
            Map.Entry<String, JsonNode> e = it.next();
            out.put(e.getKey(), e.getValue().isNull() ? "" : e.getValue().asText());
        }
        return out;
    }

    private static JsonNode tree(String text) {
        try {
            return MAPPER.readTree(text);
        } catch (IOException e) {
            throw ApiError.badRequest("Field is not valid JSON");
        }
    }

    public static Result fill(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Map<String, String> values = values(form);
        boolean flatten = form.bool("flatten", false);
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
            if (acro != null) {
                apply(acro, values);
                if (flatten) {
                    Appearances.mend(doc);
                    acro.flatten();
                    doc.getDocumentCatalog().getCOSObject().removeItem(COSName.ACRO_FORM);
                }
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** Writes each value into its field; a value a field refuses is logged and the others still go in. */
    static void apply(PDAcroForm acro, Map<String, String> values) {
        for (Map.Entry<String, String> e : values.entrySet()) {
            PDField f = acro.getField(e.getKey());
            if (f == null || f.isReadOnly()) continue;
            try {
                setValue(f, e.getValue());
            } catch (IOException | RuntimeException ex) {
                Log.warn("Form field \"" + e.getKey() + "\" not filled: " + ex.getMessage());
            }
        }
    }

    private static void setValue(PDField f, String value) throws IOException {
        String v = value == null ? "" : value;
        if (f instanceof PDCheckBox) {
            PDCheckBox c = (PDCheckBox) f;
            if (v.isEmpty() || "Off".equals(v)) c.unCheck();
            else if (c.getOnValues().contains(v)) c.setValue(v);
            else c.check();
        } else if (f instanceof PDRadioButton) {
            List<PDAnnotationWidget> ws = ((PDRadioButton) f).getWidgets();
            int index;
            try {
                index = v.isEmpty() ? -1 : Integer.parseInt(v.trim());
            } catch (NumberFormatException e) {
                index = -1;
            }
            if (index < 0 || index >= ws.size()) {
                if (((PDRadioButton) f).getOnValues().contains(v)) ((PDRadioButton) f).setValue(v);
                else ((PDRadioButton) f).setValue("Off");
                return;
            }
            String on = exportValue(ws.get(index));
            if (on == null) return;
            // the chosen widget alone shows its on state, also when several widgets share one export value
            f.getCOSObject().setName(COSName.V, on);
            for (int i = 0; i < ws.size(); i++) ws.get(i).setAppearanceState(i == index ? on : "Off");
        } else if (f instanceof PDListBox && ((PDListBox) f).isMultiSelect()) {
            List<String> chosen = new ArrayList<>();
            for (String s : v.split(",")) if (!s.isEmpty()) chosen.add(s);
            ((PDListBox) f).setValue(chosen);
        } else if (f instanceof PDChoice) {
            PDChoice c = (PDChoice) f;
            if (v.isEmpty()) c.setValue(List.of());
            else if (c.getOptionsExportValues().contains(v) || c.getOptionsDisplayValues().contains(v) || c instanceof PDComboBox) c.setValue(v);
            else {
                // a value outside the list goes in as typed
                c.getCOSObject().setString(COSName.V, v);
            }
        } else if (f instanceof PDTextField) {
            f.setValue(v);
        }
    }

    // ---- exports ------------------------------------------------------------------------------

    private static List<List<String>> valueRows(PDDocument doc, Map<String, String> overrides) {
        List<List<String>> rows = new ArrayList<>();
        rows.add(List.of("Field name", "Type", "Value"));
        for (Object o : describe(doc)) {
            Map<String, Object> d = ((Json.Obj) o).map();
            String type = (String) d.get("type");
            if ("button".equals(type) || "signature".equals(type)) continue;
            String name = (String) d.get("name");
            String value = overrides.containsKey(name) ? overrides.get(name) : String.valueOf(d.get("value"));
            rows.add(List.of(name, type, value));
        }
        return rows;
    }

    /** A cell a spreadsheet would read as a formula gets a leading apostrophe. */
    static String neutralise(String cell) {
        if (cell.isEmpty()) return cell;
        char c = cell.charAt(0);
        return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' ? "'" + cell : cell;
    }

    public static Result extractCsv(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Map<String, String> overrides = values(form);
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            List<List<String>> rows = new ArrayList<>();
            for (List<String> row : valueRows(doc, overrides)) {
                List<String> safe = new ArrayList<>();
                for (String cell : row) safe.add(neutralise(cell));
                rows.add(safe);
            }
            Path out = work.newFile(".csv");
            Files.writeString(out, PdfExport.csv(rows), StandardCharsets.UTF_8);
            return Result.file(out, Names.base(in.name) + ".csv", "text/csv; charset=utf-8");
        }
    }

    public static Result extractXlsx(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Map<String, String> overrides = values(form);
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            Path out = work.newFile(".xlsx");
            // cells are written as inline strings or plain numbers, never as formulas
            PdfExport.Xlsx.write(List.of(valueRows(doc, overrides)), out);
            return Result.file(out, Names.base(in.name) + ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        }
    }

    // ---- unlocking ----------------------------------------------------------------------------

    public static Result unlock(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
            if (acro != null) {
                for (PDField f : acro.getFieldTree()) f.setReadOnly(false);
                acro.getCOSObject().removeItem(COSName.XFA);
                acro.setNeedAppearances(true);
            }
            COSDictionary perms = doc.getDocumentCatalog().getCOSObject().getCOSDictionary(COSName.PERMS);
            if (perms != null) perms.removeItem(COSName.getPDFName("UR3"));
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    // ---- designing ----------------------------------------------------------------------------

    /** One edit the server could not make. */
    static final class Skipped {
        final String operation;
        final String target;
        final String reason;

        Skipped(String operation, String target, String reason) {
            this.operation = operation;
            this.target = target;
            this.reason = reason;
        }
    }

    public static Result editFields(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String text = jsonPart(form, "edits");
        if (text == null || text.isBlank()) throw ApiError.missingField("edits");
        JsonNode edits = tree(text);
        if (!edits.isObject()) throw ApiError.badRequest("Field 'edits' must be a JSON object");
        List<Skipped> skipped = new ArrayList<>();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
            if (acro == null) {
                acro = new PDAcroForm(doc);
                doc.getDocumentCatalog().setAcroForm(acro);
            }
            if (acro.getDefaultResources() == null) {
                PDResources dr = new PDResources();
                dr.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
                acro.setDefaultResources(dr);
            }
            if (acro.getDefaultAppearance() == null || acro.getDefaultAppearance().isEmpty()) acro.setDefaultAppearance("/Helv 0 Tf 0 g");
            for (JsonNode name : list(edits, "delete")) {
                String n = name.asText();
                if (!delete(doc, acro, n)) skipped.add(new Skipped("delete", n, "No field has this name"));
            }
            for (JsonNode m : list(edits, "modify")) {
                String target = m.path("targetName").asText("");
                String why = modify(doc, acro, m);
                if (why != null) skipped.add(new Skipped("modify", target, why));
            }
            for (JsonNode a : list(edits, "add")) {
                String why = FieldBuilder.add(doc, acro, a);
                if (why != null) skipped.add(new Skipped("add", a.path("name").asText(""), why));
            }
            Result r = Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
            List<Object> listed = new ArrayList<>();
            for (Skipped s : skipped.subList(0, Math.min(SKIPPED_LISTED, skipped.size()))) {
                listed.add(Json.object().put("operation", s.operation).put("target", s.target).put("reason", s.reason));
            }
            r.withHeader(SKIPPED_HEADER, Base64.getEncoder().encodeToString(Json.write(listed).getBytes(StandardCharsets.UTF_8)));
            r.withHeader(SKIPPED_TOTAL_HEADER, Integer.toString(skipped.size()));
            return r;
        }
    }

    private static Iterable<JsonNode> list(JsonNode edits, String key) {
        JsonNode n = edits.path(key);
        if (n.isMissingNode() || n.isNull()) return List.of();
        if (!n.isArray()) throw ApiError.badRequest("Field 'edits' entry '" + key + "' must be a list");
        return n;
    }

    private static boolean delete(PDDocument doc, PDAcroForm acro, String name) throws IOException {
        PDField f = acro.getField(name);
        if (f == null) return false;
        Set<COSDictionary> widgets = new HashSet<>();
        collectWidgets(f, widgets);
        for (PDPage page : doc.getPages()) {
            List<PDAnnotation> kept = new ArrayList<>();
            boolean changed = false;
            for (PDAnnotation a : page.getAnnotations()) {
                if (widgets.contains(a.getCOSObject())) changed = true;
                else kept.add(a);
            }
            if (changed) page.setAnnotations(kept);
        }
        COSArray siblings = f.getParent() == null ? acro.getCOSObject().getCOSArray(COSName.FIELDS)
                : f.getParent().getCOSObject().getCOSArray(COSName.KIDS);
        if (siblings != null) {
            for (int i = siblings.size() - 1; i >= 0; i--) {
                COSBase b = siblings.getObject(i);
                if (b == f.getCOSObject()) siblings.remove(i);
            }
        }
        return true;
    }

    private static void collectWidgets(PDField f, Set<COSDictionary> out) {
        if (f instanceof PDTerminalField) {
            for (PDAnnotationWidget w : ((PDTerminalField) f).getWidgets()) out.add(w.getCOSObject());
        } else if (f instanceof PDNonTerminalField) {
            for (PDField kid : ((PDNonTerminalField) f).getChildren()) collectWidgets(kid, out);
        }
    }

    /** Applies one staged change; answers why it could not, or null. */
    private static String modify(PDDocument doc, PDAcroForm acro, JsonNode m) throws IOException {
        String target = m.path("targetName").asText("");
        PDField f = acro.getField(target);
        if (f == null) return "No field has this name";
        if (m.hasNonNull("type") && !m.get("type").asText().equals(typeOf(f))) return "The type of an existing field cannot be changed";
        if (m.hasNonNull("required")) f.setRequired(m.get("required").asBoolean());
        if (m.hasNonNull("readOnly")) f.setReadOnly(m.get("readOnly").asBoolean());
        if (m.hasNonNull("tooltip")) f.setAlternateFieldName(m.get("tooltip").asText());
        if (f instanceof PDTextField && m.hasNonNull("multiline")) ((PDTextField) f).setMultiline(m.get("multiline").asBoolean());
        if (f instanceof PDChoice && m.has("options") && m.get("options").isArray()) {
            List<String> opts = new ArrayList<>();
            for (JsonNode o : m.get("options")) opts.add(o.asText());
            ((PDChoice) f).setOptions(opts);
        }
        if (f instanceof PDTerminalField && m.hasNonNull("x") && m.hasNonNull("y") && m.hasNonNull("width") && m.hasNonNull("height")) {
            List<PDAnnotationWidget> ws = ((PDTerminalField) f).getWidgets();
            if (!ws.isEmpty()) {
                PDAnnotationWidget first = ws.get(0);
                int page = pageOf(doc, first);
                if (page < 0) return "The field's page is not known";
                PDRectangle crop = doc.getPage(page).getCropBox();
                double x = m.get("x").asDouble(), y = m.get("y").asDouble(), w = m.get("width").asDouble(), h = m.get("height").asDouble();
                if (!(w > 0 && h > 0)) return "The size must be above zero";
                PDRectangle old = first.getRectangle();
                float left = (float) (crop.getLowerLeftX() + x);
                float bottom = (float) (crop.getLowerLeftY() + crop.getHeight() - y - h);
                float dx = left - old.getLowerLeftX(), dy = bottom - old.getLowerLeftY();
                for (PDAnnotationWidget widget : ws) {
                    if (pageOf(doc, widget) != page) continue;
                    PDRectangle r = widget.getRectangle();
                    boolean isFirst = widget == first;
                    float nw = isFirst ? (float) w : r.getWidth(), nh = isFirst ? (float) h : r.getHeight();
                    widget.setRectangle(new PDRectangle(r.getLowerLeftX() + dx, r.getLowerLeftY() + dy, nw, nh));
                }
            }
        }
        if (m.hasNonNull("name")) {
            String newName = m.get("name").asText().trim();
            if (!newName.isEmpty() && !newName.equals(f.getPartialName())) {
                if (newName.contains(".")) return "A field name cannot contain a dot";
                if (acro.getField(newName) != null) return "Another field already has this name";
                f.setPartialName(newName);
            }
        }
        if (m.hasNonNull("defaultValue") && !(f instanceof PDPushButton) && !(f instanceof PDSignatureField)) {
            try {
                setValue(f, m.get("defaultValue").asText());
            } catch (IOException | RuntimeException e) {
                return "The default value does not fit the field";
            }
        }
        if (f instanceof PDTerminalField && !(f instanceof PDSignatureField)) {
            try {
                if (f instanceof PDTextField || f instanceof PDChoice) ((PDTerminalField) f).setValue(f.getValueAsString());
            } catch (IOException | RuntimeException e) {
                Log.warn("Form field appearance not redrawn: " + e.getMessage());
            }
        }
        return null;
    }

    /** New fields from the records the form designer sends. */
    static final class FieldBuilder {
        private FieldBuilder() {}

        static String add(PDDocument doc, PDAcroForm acro, JsonNode a) throws IOException {
            String type = a.path("type").asText("text");
            String name = a.path("name").asText("").trim();
            if (name.isEmpty()) return "A new field needs a name";
            if (name.contains(".")) return "A field name cannot contain a dot";
            if (acro.getField(name) != null) return "Another field already has this name";
            int pageIndex = a.path("pageIndex").asInt(-1);
            if (pageIndex < 0 || pageIndex >= doc.getNumberOfPages()) return "The page does not exist";
            double w = a.path("width").asDouble(0), h = a.path("height").asDouble(0);
            if (!(w > 0 && h > 0)) return "The size must be above zero";
            PDPage page = doc.getPage(pageIndex);
            PDRectangle crop = page.getCropBox();
            PDRectangle rect = new PDRectangle((float) (crop.getLowerLeftX() + a.path("x").asDouble(0)),
                    (float) (crop.getLowerLeftY() + a.path("y").asDouble(0)), (float) w, (float) h);
            List<String> options = new ArrayList<>();
            if (a.path("options").isArray()) for (JsonNode o : a.get("options")) if (!o.asText().isEmpty()) options.add(o.asText());
            float fontSize = (float) a.path("fontSize").asDouble(0);
            String da = "/Helv " + (fontSize > 0 ? fontSize : 0) + " Tf 0 g";
            PDTerminalField field;
            switch (type) {
                case "text": {
                    PDTextField t = new PDTextField(acro);
                    t.setDefaultAppearance(da);
                    t.setMultiline(a.path("multiline").asBoolean(false));
                    int max = a.path("maxLength").asInt(0);
                    if (max > 0) {
                        t.setMaxLen(max);
                        t.setComb(true);
                    }
                    field = t;
                    break;
                }
                case "checkbox":
                    field = new PDCheckBox(acro);
                    break;
                case "combobox":
                case "listbox": {
                    if (options.isEmpty()) return "A list needs at least one option";
                    PDChoice c = "combobox".equals(type) ? new PDComboBox(acro) : new PDListBox(acro);
                    c.setDefaultAppearance(da);
                    c.setOptions(options);
                    if (c instanceof PDListBox) ((PDListBox) c).setMultiSelect(a.path("multiSelect").asBoolean(false));
                    field = c;
                    break;
                }
                case "radio":
                    if (options.isEmpty()) return "A radio group needs at least one option";
                    field = new PDRadioButton(acro);
                    break;
                case "button":
                    field = new PDPushButton(acro);
                    break;
                case "signature":
                    field = new PDSignatureField(acro);
                    break;
                default:
                    return "Unknown field type: " + type;
            }
            field.setPartialName(name);
            if (a.path("required").asBoolean(false) && !"button".equals(type) && !"signature".equals(type)) field.setRequired(true);
            if (a.hasNonNull("tooltip") && !a.get("tooltip").asText().isEmpty()) field.setAlternateFieldName(a.get("tooltip").asText());
            List<PDAnnotationWidget> widgets = new ArrayList<>();
            if ("radio".equals(type)) {
                double[] layout = radioLayout(options.size(), h, w, a.path("optionSize").asDouble(0), a.hasNonNull("optionGap") ? a.get("optionGap").asDouble() : -1);
                double size = layout[0], gap = layout[1];
                for (int k = 0; k < options.size(); k++) {
                    double top = rect.getUpperRightY() - k * (size + gap);
                    PDAnnotationWidget wd = widget(page, new PDRectangle(rect.getLowerLeftX(), (float) (top - size), (float) size, (float) size));
                    onOffAppearance(doc, wd, exportName(options.get(k), k), (float) size, true);
                    widgets.add(wd);
                }
            } else {
                PDAnnotationWidget wd = widget(page, rect);
                if ("checkbox".equals(type)) onOffAppearance(doc, wd, "Yes", (float) Math.min(w, h), false);
                if ("button".equals(type)) buttonLook(doc, wd, a);
                if ("signature".equals(type)) wd.setAppearance(emptyAppearance(doc, rect));
                widgets.add(wd);
            }
            field.setWidgets(widgets);
            for (PDAnnotationWidget wd : widgets) {
                wd.setParent(field);
                page.getAnnotations().add(wd);
            }
            acro.getFields().add(field);
            String dv = a.path("defaultValue").asText("");
            if (!dv.isEmpty() && !"button".equals(type) && !"signature".equals(type)) {
                try {
                    setValue(field, dv);
                } catch (IOException | RuntimeException e) {
                    return null; // the field stays, only without its value
                }
            } else if (field instanceof PDTextField) {
                try {
                    field.setValue("");
                } catch (IOException | RuntimeException e) {
                    Log.warn("Form field appearance not drawn: " + e.getMessage());
                }
            }
            return null;
        }

        private static String exportName(String option, int k) {
            String s = option.replaceAll("[^A-Za-z0-9_-]", "");
            return s.isEmpty() || "Off".equals(s) ? "Option" + (k + 1) : s;
        }

        /** The side of each option and the gap between them, for n options in a box. */
        static double[] radioLayout(int n, double height, double width, double size, double gap) {
            double s = size > 0 ? size : gap >= 0 ? (height - (n - 1) * gap) / n : 0.75 * height / n;
            s = Math.max(1, Math.min(s, width));
            double g = gap >= 0 ? gap : n > 1 ? Math.max(0, (height - n * s) / (n - 1)) : 0;
            return new double[] {s, g};
        }

        private static PDAnnotationWidget widget(PDPage page, PDRectangle rect) {
            PDAnnotationWidget w = new PDAnnotationWidget();
            w.setRectangle(rect);
            w.setPage(page);
            w.setPrinted(true);
            PDAppearanceCharacteristicsDictionary mk = new PDAppearanceCharacteristicsDictionary(new COSDictionary());
            mk.setBorderColour(new org.apache.pdfbox.pdmodel.graphics.color.PDColor(new float[] {0.5f, 0.5f, 0.5f},
                    org.apache.pdfbox.pdmodel.graphics.color.PDDeviceRGB.INSTANCE));
            w.setAppearanceCharacteristics(mk);
            return w;
        }

        private static PDAppearanceDictionary emptyAppearance(PDDocument doc, PDRectangle r) {
            PDAppearanceStream s = new PDAppearanceStream(doc);
            s.setBBox(new PDRectangle(r.getWidth(), r.getHeight()));
            PDAppearanceDictionary ap = new PDAppearanceDictionary();
            ap.setNormalAppearance(s);
            return ap;
        }

        /** On and off looks of a checkbox or radio widget: a frame, with a cross or dot when on. */
        private static void onOffAppearance(PDDocument doc, PDAnnotationWidget w, String on, float size, boolean round) throws IOException {
            PDRectangle r = w.getRectangle();
            COSDictionary normal = new COSDictionary();
            for (boolean checked : new boolean[] {true, false}) {
                PDAppearanceStream s = new PDAppearanceStream(doc);
                s.setBBox(new PDRectangle(r.getWidth(), r.getHeight()));
                s.setResources(new PDResources());
                try (PDPageContentStream cs = new PDPageContentStream(doc, s)) {
                    cs.setStrokingColor(0.5f, 0.5f, 0.5f);
                    cs.addRect(0.5f, 0.5f, r.getWidth() - 1, r.getHeight() - 1);
                    cs.stroke();
                    if (checked) {
                        cs.setNonStrokingColor(0f, 0f, 0f);
                        cs.setStrokingColor(0f, 0f, 0f);
                        float m = size * 0.25f;
                        if (round) {
                            cs.addRect(m, m, r.getWidth() - 2 * m, r.getHeight() - 2 * m);
                            cs.fill();
                        } else {
                            cs.setLineWidth(Math.max(1f, size / 10));
                            cs.moveTo(m, m);
                            cs.lineTo(r.getWidth() - m, r.getHeight() - m);
                            cs.moveTo(m, r.getHeight() - m);
                            cs.lineTo(r.getWidth() - m, m);
                            cs.stroke();
                        }
                    }
                }
                normal.setItem(checked ? COSName.getPDFName(on) : COSName.Off, s);
            }
            w.getCOSObject().setItem(COSName.AP, new COSDictionary());
            w.getCOSObject().getCOSDictionary(COSName.AP).setItem(COSName.N, normal);
            w.setAppearanceState("Off");
        }

        private static void buttonLook(PDDocument doc, PDAnnotationWidget w, JsonNode a) throws IOException {
            String label = a.path("label").asText(a.path("buttonLabel").asText("")).trim();
            if (label.isEmpty()) label = a.path("name").asText("");
            w.getAppearanceCharacteristics().getCOSObject().setString(COSName.CA, label);
            String act = a.path("buttonAction").asText("none");
            COSDictionary action = null;
            if ("reset".equals(act)) action = new PDActionResetForm().getCOSObject();
            else if ("print".equals(act)) {
                PDActionNamed n = new PDActionNamed();
                n.setN("Print");
                action = n.getCOSObject();
            } else if (act.startsWith("uri:") && Urls.safe(act.substring(4))) {
                PDActionURI u = new PDActionURI();
                u.setURI(act.substring(4));
                action = u.getCOSObject();
            } else if (act.startsWith("submit:") && Urls.safe(act.substring(7))) {
                PDActionSubmitForm s = new PDActionSubmitForm();
                s.getCOSObject().setString(COSName.F, act.substring(7));
                action = s.getCOSObject();
            }
            if (action != null) w.getCOSObject().setItem(COSName.A, action);
            PDRectangle r = w.getRectangle();
            PDAppearanceStream s = new PDAppearanceStream(doc);
            s.setBBox(new PDRectangle(r.getWidth(), r.getHeight()));
            PDResources res = new PDResources();
            res.put(COSName.getPDFName("Helv"), PDType1Font.HELVETICA);
            s.setResources(res);
            float fs = Math.max(6, Math.min(12, r.getHeight() * 0.5f));
            String safeLabel = latin(label);
            try (PDPageContentStream cs = new PDPageContentStream(doc, s)) {
                cs.setNonStrokingColor(0.9f, 0.9f, 0.9f);
                cs.addRect(0, 0, r.getWidth(), r.getHeight());
                cs.fill();
                cs.setStrokingColor(0.5f, 0.5f, 0.5f);
                cs.addRect(0.5f, 0.5f, r.getWidth() - 1, r.getHeight() - 1);
                cs.stroke();
                cs.beginText();
                cs.setNonStrokingColor(0f, 0f, 0f);
                cs.setFont(PDType1Font.HELVETICA, fs);
                float tw = PDType1Font.HELVETICA.getStringWidth(safeLabel) / 1000 * fs;
                cs.newLineAtOffset(Math.max(2, (r.getWidth() - tw) / 2), (r.getHeight() - fs) / 2 + fs * 0.2f);
                cs.showText(safeLabel);
                cs.endText();
            }
            PDAppearanceDictionary ap = new PDAppearanceDictionary();
            ap.setNormalAppearance(s);
            w.setAppearance(ap);
        }

        /** The characters the standard font can draw. */
        private static String latin(String s) {
            StringBuilder sb = new StringBuilder();
            for (char c : s.toCharArray()) sb.append(c >= 0x20 && c < 0x7f ? c : '?');
            return sb.toString();
        }
    }

    /** Addresses a form button may open or submit to. */
    static final class Urls {
        private Urls() {}

        static boolean safe(String url) {
            String u = url.trim().toLowerCase(java.util.Locale.ROOT);
            return u.startsWith("https://") || u.startsWith("http://") || u.startsWith("mailto:");
        }
    }
}

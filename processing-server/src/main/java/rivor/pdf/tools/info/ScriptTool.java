package rivor.pdf.tools.info;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDDocumentNameDictionary;
import org.apache.pdfbox.pdmodel.PDJavascriptNameTreeNode;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.interactive.action.PDActionJavaScript;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/** The scripts a document carries, as text: they are read, never run. */
public final class ScriptTool {
    private ScriptTool() {}

    public static Result show(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        StringBuilder out = new StringBuilder();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDDocumentCatalog cat = doc.getDocumentCatalog();
            PDDocumentNameDictionary names = cat.getNames();
            if (names != null) {
                PDJavascriptNameTreeNode js = names.getJavaScript();
                if (js != null) collect(js, out, 0, Collections.newSetFromMap(new IdentityHashMap<>()));
            }
            actions(cat.getCOSObject().getDictionaryObject(COSName.OPEN_ACTION), "Document open action", out);
            actions(cat.getCOSObject().getDictionaryObject(COSName.AA), "Document action", out);
            int n = 0;
            for (PDPage page : doc.getPages()) {
                n++;
                Limits.checkpoint();
                actions(page.getCOSObject().getDictionaryObject(COSName.AA), "Page " + n + " action", out);
                for (PDAnnotation a : page.getAnnotations()) {
                    actions(a.getCOSObject().getDictionaryObject(COSName.A), "Page " + n + " annotation", out);
                    actions(a.getCOSObject().getDictionaryObject(COSName.AA), "Page " + n + " annotation action", out);
                }
            }
            PDAcroForm acro = cat.getAcroForm();
            if (acro != null) {
                for (PDField f : acro.getFieldTree()) {
                    actions(f.getCOSObject().getDictionaryObject(COSName.AA), "Field " + f.getFullyQualifiedName(), out);
                }
            }
        }
        Path file = work.newFile(".js");
        Files.writeString(file, out.length() == 0 ? "// This document has no JavaScript\n" : out.toString(), StandardCharsets.UTF_8);
        return Result.file(file, Names.base(in.name) + ".js", "text/plain; charset=utf-8");
    }

    private static void collect(PDJavascriptNameTreeNode node, StringBuilder out, int depth, Set<COSBase> seen) throws IOException {
        if (depth > InfoTool.MAX_TREE_DEPTH || !seen.add(node.getCOSObject())) return;
        Map<String, PDActionJavaScript> map = node.getNames();
        if (map != null) {
            for (Map.Entry<String, PDActionJavaScript> e : map.entrySet()) {
                append(out, "Document script: " + e.getKey(), e.getValue() == null ? null : e.getValue().getCOSObject());
            }
        }
        if (node.getKids() != null) {
            for (var kid : node.getKids()) collect((PDJavascriptNameTreeNode) kid, out, depth + 1, seen);
        }
    }

    /** An action, an additional-actions dictionary (each trigger) or a chain through /Next. */
    private static void actions(COSBase base, String where, StringBuilder out) {
        if (base instanceof COSObject) base = ((COSObject) base).getObject();
        if (!(base instanceof COSDictionary)) return;
        COSDictionary d = (COSDictionary) base;
        if (d.containsKey(COSName.S) || d.containsKey(COSName.JS)) {
            for (int i = 0; d != null && i < 64; i++) {
                if (COSName.JAVA_SCRIPT.equals(d.getCOSName(COSName.S))) append(out, where, d);
                COSBase next = d.getDictionaryObject(COSName.NEXT);
                if (next instanceof COSArray) {
                    for (COSBase b : (COSArray) next) actions(b, where, out);
                    break;
                }
                d = next instanceof COSDictionary ? (COSDictionary) next : null;
            }
            return;
        }
        for (COSName key : d.keySet()) actions(d.getDictionaryObject(key), where + " " + key.getName(), out);
    }

    private static void append(StringBuilder out, String where, COSDictionary action) {
        if (action == null) return;
        COSBase js = action.getDictionaryObject(COSName.JS);
        String code = null;
        if (js instanceof COSString) code = ((COSString) js).getString();
        else if (js instanceof COSStream) {
            try (var in = ((COSStream) js).createInputStream()) {
                code = new String(in.readNBytes(4 << 20), StandardCharsets.UTF_8);
            } catch (IOException e) {
                code = null;
            }
        }
        if (code == null) return;
        out.append("// ").append(where.replace('\n', ' ')).append('\n').append(code).append("\n\n");
    }
}

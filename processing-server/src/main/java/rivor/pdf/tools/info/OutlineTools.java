package rivor.pdf.tools.info;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.IOException;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.destination.PDPageFitWidthDestination;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDDocumentOutline;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineItem;
import org.apache.pdfbox.pdmodel.interactive.documentnavigation.outline.PDOutlineNode;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/** Bookmarks: read as a tree of {title, pageNumber, children}, and written from one. */
public final class OutlineTools {
    private static final ObjectMapper JSON = new ObjectMapper();

    private OutlineTools() {}

    public static Result extract(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            return Result.json(wire(InfoTool.outline(doc, doc.getDocumentCatalog().getDocumentOutline())));
        }
    }

    /** The report's outline entries in the editor's wire form. */
    @SuppressWarnings("unchecked")
    private static List<Object> wire(List<Object> entries) {
        List<Object> out = new ArrayList<>();
        for (Object o : entries) {
            Map<String, Object> e = (Map<String, Object>) o;
            Map<String, Object> m = new LinkedHashMap<>();
            m.put("title", e.get("Title") == null ? "" : e.get("Title"));
            m.put("pageNumber", e.get("PageNumber"));
            m.put("children", wire((List<Object>) e.get("Children")));
            out.add(m);
        }
        return out;
    }

    public static Result edit(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        JsonNode tree;
        try {
            tree = JSON.readTree(form.text("bookmarkData", "[]"));
        } catch (IOException e) {
            throw ApiError.badRequest("bookmarkData is not valid JSON");
        }
        if (tree == null || !tree.isArray()) throw ApiError.badRequest("bookmarkData must be a list of bookmarks");
        boolean replace = form.bool("replaceExisting", true);
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDDocumentOutline outline = replace ? null : doc.getDocumentCatalog().getDocumentOutline();
            if (outline == null) {
                outline = new PDDocumentOutline();
                doc.getDocumentCatalog().setDocumentOutline(outline);
            }
            add(doc, outline, tree, 0, new int[] {0});
            outline.openNode();
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    private static void add(PDDocument doc, PDOutlineNode parent, JsonNode list, int depth, int[] count) {
        if (depth > InfoTool.MAX_TREE_DEPTH) throw ApiError.badRequest("Bookmarks are nested too deeply");
        int pages = doc.getNumberOfPages();
        for (JsonNode n : list) {
            if (!n.isObject()) throw ApiError.badRequest("Each bookmark must be an object");
            if (++count[0] > InfoTool.MAX_OUTLINE_ITEMS) throw ApiError.badRequest("Too many bookmarks");
            PDOutlineItem item = new PDOutlineItem();
            item.setTitle(n.path("title").asText(""));
            int page = n.path("pageNumber").asInt(1);
            if (page < 1) page = 1;
            if (page > pages) page = pages;
            if (pages > 0) {
                PDPageFitWidthDestination dest = new PDPageFitWidthDestination();
                dest.setPage(doc.getPage(page - 1));
                dest.setTop((int) doc.getPage(page - 1).getMediaBox().getUpperRightY());
                item.setDestination(dest);
            }
            parent.addLast(item);
            JsonNode children = n.path("children");
            if (children.isArray() && children.size() > 0) {
                add(doc, item, children, depth + 1, count);
                item.openNode();
            }
        }
    }
}

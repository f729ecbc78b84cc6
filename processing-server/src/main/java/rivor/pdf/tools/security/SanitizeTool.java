package rivor.pdf.tools.security;

import java.io.IOException;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentCatalog;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationFileAttachment;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotationLink;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;

/**
 * Sanitising: takes out what can act or hide in a document (scripts, embedded files, metadata,
 * links, fonts), each by its own switch.
 */
public final class SanitizeTool {
    /** Action types that run script or reach outside the document. */
    private static final Set<String> SCRIPT_ACTIONS = Set.of("JavaScript", "Rendition", "Launch", "ImportData", "SubmitForm");
    private static final Set<String> LINK_ACTIONS = Set.of("URI", "Launch", "GoToR", "GoToE", "SubmitForm", "ImportData");

    private SanitizeTool() {}

    public static Result sanitize(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        boolean js = form.bool("removeJavaScript", true);
        boolean files = form.bool("removeEmbeddedFiles", true);
        boolean xmp = form.bool("removeXMPMetadata", false);
        boolean meta = form.bool("removeMetadata", false);
        boolean links = form.bool("removeLinks", false);
        boolean fonts = form.bool("removeFonts", false);
        if (!(js || files || xmp || meta || links || fonts)) {
            throw ApiError.badRequest("Choose at least one thing to remove");
        }
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDDocumentCatalog cat = doc.getDocumentCatalog();
            COSDictionary root = cat.getCOSObject();
            COSDictionary names = root.getCOSDictionary(COSName.NAMES);
            if (js) {
                if (names != null) names.removeItem(COSName.JAVA_SCRIPT);
                dropAction(root, COSName.getPDFName("OpenAction"), SCRIPT_ACTIONS);
                root.removeItem(COSName.AA);
                COSDictionary acro = root.getCOSDictionary(COSName.ACRO_FORM);
                if (acro != null) {
                    acro.removeItem(COSName.getPDFName("XFA"));
                    COSArray fields = acro.getCOSArray(COSName.FIELDS);
                    if (fields != null) stripFieldActions(fields, new HashSet<>());
                }
            }
            if (files && names != null) names.removeItem(COSName.EMBEDDED_FILES);
            if (xmp) {
                root.removeItem(COSName.METADATA);
                for (PDPage page : doc.getPages()) page.getCOSObject().removeItem(COSName.METADATA);
            }
            if (meta) {
                doc.getDocument().getTrailer().removeItem(COSName.INFO);
                doc.setDocumentInformation(new org.apache.pdfbox.pdmodel.PDDocumentInformation());
            }
            for (PDPage page : doc.getPages()) {
                if (js) page.getCOSObject().removeItem(COSName.AA);
                List<PDAnnotation> kept = new ArrayList<>();
                for (PDAnnotation a : page.getAnnotations()) {
                    if (files && a instanceof PDAnnotationFileAttachment) continue;
                    if (links && a instanceof PDAnnotationLink && linksOut((PDAnnotationLink) a)) continue;
                    COSDictionary ad = a.getCOSObject();
                    if (js) {
                        ad.removeItem(COSName.AA);
                        dropAction(ad, COSName.A, SCRIPT_ACTIONS);
                    }
                    if (links) dropAction(ad, COSName.A, LINK_ACTIONS);
                    kept.add(a);
                }
                page.setAnnotations(kept);
                if (fonts) removeFonts(page.getResources(), new HashSet<>());
            }
            if (links) dropAction(root, COSName.getPDFName("OpenAction"), LINK_ACTIONS);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** Removes the action under the key when it (or one it chains to with /Next) is of the given types. */
    private static void dropAction(COSDictionary owner, COSName key, Set<String> types) {
        COSBase a = owner.getDictionaryObject(key);
        if (a instanceof COSDictionary && chainHas((COSDictionary) a, types, new HashSet<>())) owner.removeItem(key);
    }

    private static boolean chainHas(COSDictionary action, Set<String> types, Set<COSDictionary> seen) {
        if (!seen.add(action)) return false;
        String s = action.getNameAsString(COSName.S);
        if (s != null && types.contains(s)) return true;
        COSBase next = action.getDictionaryObject(COSName.NEXT);
        if (next instanceof COSDictionary) return chainHas((COSDictionary) next, types, seen);
        if (next instanceof COSArray) {
            for (COSBase n : (COSArray) next) {
                COSBase d = n instanceof COSObject ? ((COSObject) n).getObject() : n;
                if (d instanceof COSDictionary && chainHas((COSDictionary) d, types, seen)) return true;
            }
        }
        return false;
    }

    private static void stripFieldActions(COSArray fields, Set<COSDictionary> seen) {
        for (COSBase f : fields) {
            COSBase d = f instanceof COSObject ? ((COSObject) f).getObject() : f;
            if (!(d instanceof COSDictionary) || !seen.add((COSDictionary) d)) continue;
            COSDictionary field = (COSDictionary) d;
            field.removeItem(COSName.AA);
            dropAction(field, COSName.A, SCRIPT_ACTIONS);
            COSArray kids = field.getCOSArray(COSName.KIDS);
            if (kids != null) stripFieldActions(kids, seen);
        }
    }

    private static boolean linksOut(PDAnnotationLink link) {
        COSBase a = link.getCOSObject().getDictionaryObject(COSName.A);
        return a instanceof COSDictionary && chainHas((COSDictionary) a, LINK_ACTIONS, new HashSet<>());
    }

    /** Drops the fonts of the resources and of the drawings they hold: the text is no longer drawn. */
    private static void removeFonts(PDResources res, Set<COSDictionary> seen) throws IOException {
        if (res == null || !seen.add(res.getCOSObject())) return;
        res.getCOSObject().removeItem(COSName.FONT);
        for (COSName n : res.getXObjectNames()) {
            PDXObject x;
            try {
                x = res.getXObject(n);
            } catch (IOException e) {
                continue;
            }
            if (x instanceof PDFormXObject) removeFonts(((PDFormXObject) x).getResources(), seen);
        }
    }
}

package rivor.pdf.tools.content;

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
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.interactive.annotation.PDAnnotation;
import org.apache.pdfbox.pdmodel.interactive.form.PDAcroForm;
import rivor.pdf.document.Appearances;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Log;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.convert.ConvertTools;

/** Flattening (form fields into page content, or whole pages into pictures) and removing certificate signatures. */
public final class FlattenTool {
    private static final COSName SIG = COSName.getPDFName("Sig");

    private FlattenTool() {}

    public static Result flatten(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        boolean onlyForms = form.bool("flattenOnlyForms", false);
        int dpi = form.integer("renderDpi", 150);
        if (dpi < 36 || dpi > 600) throw ApiError.badRequest("renderDpi must be 36 to 600");
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            if (!onlyForms) {
                try (PDDocument flat = ConvertTools.rasterize(doc, dpi, work)) {
                    return Result.pdf(Pdfs.save(flat, work), Pdfs.pdfName(in));
                }
            }
            PDAcroForm acro = doc.getDocumentCatalog().getAcroForm();
            if (acro != null) {
                // fields without their own appearance get one drawn from their values first
                if (acro.getNeedAppearances()) {
                    try {
                        acro.refreshAppearances();
                    } catch (IOException | RuntimeException e) {
                        Log.warn("Form appearances could not all be drawn: " + e);
                    }
                }
                Appearances.mend(doc); // drawn into the pages: mended before they are
                acro.flatten();
                doc.getDocumentCatalog().getCOSObject().removeItem(COSName.ACRO_FORM);
            }
            // widgets no field lists any more
            for (PDPage page : doc.getPages()) {
                List<PDAnnotation> kept = new ArrayList<>();
                for (PDAnnotation a : page.getAnnotations()) {
                    if (!"Widget".equals(a.getSubtype())) kept.add(a);
                }
                page.setAnnotations(kept);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static Result removeCertSign(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            COSDictionary root = doc.getDocumentCatalog().getCOSObject();
            root.removeItem(COSName.getPDFName("Perms"));
            COSDictionary acro = root.getCOSDictionary(COSName.ACRO_FORM);
            if (acro != null) {
                COSArray fields = acro.getCOSArray(COSName.FIELDS);
                if (fields != null) acro.setItem(COSName.FIELDS, withoutSignatures(fields, new HashSet<>()));
                acro.removeItem(COSName.getPDFName("SigFlags"));
            }
            for (PDPage page : doc.getPages()) {
                List<PDAnnotation> kept = new ArrayList<>();
                for (PDAnnotation a : page.getAnnotations()) {
                    if (!("Widget".equals(a.getSubtype()) && isSignature(a.getCOSObject()))) kept.add(a);
                }
                page.setAnnotations(kept);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** A field (or widget) of type /Sig, the type possibly inherited from its parents. */
    static boolean isSignature(COSDictionary field) {
        Set<COSDictionary> seen = new HashSet<>();
        for (COSDictionary d = field; d != null && seen.add(d); d = d.getCOSDictionary(COSName.PARENT)) {
            COSBase ft = d.getDictionaryObject(COSName.FT);
            if (ft != null) return SIG.equals(ft);
        }
        return false;
    }

    private static COSArray withoutSignatures(COSArray fields, Set<COSDictionary> seen) {
        COSArray out = new COSArray();
        for (COSBase f : fields) {
            COSBase d = f instanceof COSObject ? ((COSObject) f).getObject() : f;
            if (!(d instanceof COSDictionary)) continue;
            COSDictionary field = (COSDictionary) d;
            if (!seen.add(field) || isSignature(field)) continue;
            COSArray kids = field.getCOSArray(COSName.KIDS);
            if (kids != null) field.setItem(COSName.KIDS, withoutSignatures(kids, seen));
            out.add(f);
        }
        return out;
    }
}

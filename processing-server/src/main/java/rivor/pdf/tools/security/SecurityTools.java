package rivor.pdf.tools.security;

import java.awt.Color;
import java.io.IOException;
import java.security.SecureRandom;
import java.util.HexFormat;
import java.util.List;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.encryption.AccessPermission;
import org.apache.pdfbox.pdmodel.encryption.StandardProtectionPolicy;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.graphics.state.PDExtendedGraphicsState;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.document.Fonts;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.convert.ConvertTools;
import rivor.pdf.tools.info.DocumentTools;

/** Passwords, permissions and watermarks. */
public final class SecurityTools {
    private static final SecureRandom RANDOM = new SecureRandom();

    private SecurityTools() {}

    public static Result addPassword(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String user = form.text("password", "");
        String owner = form.text("ownerPassword", "");
        int keyLength = form.integer("keyLength", 256);
        // 40-bit RC4 is broken within minutes: not offered; 128 stays for existing automations.
        if (keyLength != 128 && keyLength != 256) {
            throw ApiError.badRequest("keyLength must be 128 or 256 (40-bit encryption is too weak to protect a document)");
        }
        AccessPermission ap = new AccessPermission();
        ap.setCanAssembleDocument(!form.bool("preventAssembly", false));
        ap.setCanExtractContent(!form.bool("preventExtractContent", false));
        ap.setCanExtractForAccessibility(!form.bool("preventExtractForAccessibility", false));
        ap.setCanFillInForm(!form.bool("preventFillInForm", false));
        ap.setCanModify(!form.bool("preventModify", false));
        ap.setCanModifyAnnotations(!form.bool("preventModifyAnnotations", false));
        ap.setCanPrint(!form.bool("preventPrinting", false));
        ap.setCanPrintFaithful(!form.bool("preventPrintingFaithful", false));
        if (owner.isEmpty()) {
            // Without an owner password nobody may lift the restrictions: use a random one.
            byte[] b = new byte[24];
            RANDOM.nextBytes(b);
            owner = HexFormat.of().formatHex(b);
        }
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            StandardProtectionPolicy policy = new StandardProtectionPolicy(owner, user, ap);
            policy.setEncryptionKeyLength(keyLength);
            policy.setPreferAES(keyLength >= 128);
            doc.protect(policy);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static Result removePassword(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String password = form.text("password", "");
        try (PDDocument doc = Pdfs.openWithPassword(in, password, work, List.of())) {
            doc.setAllSecurityToBeRemoved(true);
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static Result addWatermark(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String type = form.text("watermarkType", "text");
        float fontSize = (float) form.number("fontSize", 12);
        float rotation = (float) form.number("rotation", 0);
        float opacity = (float) form.number("opacity", 0.5);
        float widthSpacer = (float) form.number("widthSpacer", 50);
        float heightSpacer = (float) form.number("heightSpacer", 50);
        if (fontSize <= 0 || fontSize > 1000) throw ApiError.badRequest("fontSize must be above 0");
        if (opacity < 0 || opacity > 1) throw ApiError.badRequest("opacity must be between 0 and 1");
        if (widthSpacer < 0 || heightSpacer < 0) throw ApiError.badRequest("Spacers must not be negative");
        Color color = color(form.text("customColor", "#d3d3d3"));
        boolean flatten = form.bool("convertPDFToImage", false);

        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            Stamp stamp;
            if (type.equals("text")) {
                String text = form.required("watermarkText").replace("\\n", "\n");
                PDFont font = Fonts.forText(doc, form.text("alphabet", "roman"), text);
                stamp = new TextStamp(font, fontSize, text.split("\n"));
            } else if (type.equals("image")) {
                List<Form.Upload> images = form.files("watermarkImage");
                if (images.isEmpty()) throw ApiError.missingField("watermarkImage");
                PDImageXObject img;
                try {
                    img = PDImageXObject.createFromFileByContent(images.get(0).path.toFile(), doc);
                } catch (IOException | IllegalArgumentException e) {
                    throw ApiError.invalidFile(images.get(0).name, "not a readable image", List.of());
                }
                stamp = new ImageStamp(img, fontSize);
            } else {
                throw ApiError.badRequest("watermarkType must be text or image");
            }
            PDExtendedGraphicsState gs = new PDExtendedGraphicsState();
            gs.setNonStrokingAlphaConstant(opacity);
            gs.setStrokingAlphaConstant(opacity);
            for (PDPage page : doc.getPages()) {
                tile(doc, page, stamp, gs, color, rotation, widthSpacer, heightSpacer);
            }
            if (flatten) {
                try (PDDocument flat = ConvertTools.rasterize(doc, 150, work)) {
                    return Result.pdf(Pdfs.save(flat, work), Pdfs.pdfName(in));
                }
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static Color color(String hex) {
        String h = hex.startsWith("#") ? hex.substring(1) : hex;
        if (!h.matches("[0-9a-fA-F]{6}")) throw ApiError.badRequest("customColor must be a colour like #d3d3d3");
        return new Color(Integer.parseInt(h, 16));
    }

    /** What a watermark repeats across the page. */
    private interface Stamp {
        float width();

        float height();

        void draw(PDPageContentStream cs, Color color) throws IOException;
    }

    private static final class TextStamp implements Stamp {
        final PDFont font;
        final float size;
        final String[] lines;
        final float width;

        TextStamp(PDFont font, float size, String[] lines) throws IOException {
            this.font = font;
            this.size = size;
            this.lines = lines;
            float w = 0;
            for (String l : lines) w = Math.max(w, font.getStringWidth(l) / 1000 * size);
            this.width = w;
        }

        @Override
        public float width() {
            return width;
        }

        @Override
        public float height() {
            return lines.length * size * 1.2f;
        }

        @Override
        public void draw(PDPageContentStream cs, Color color) throws IOException {
            cs.setNonStrokingColor(color);
            cs.beginText();
            cs.setFont(font, size);
            cs.setLeading(size * 1.2f);
            cs.newLineAtOffset(0, height() - size);
            for (int i = 0; i < lines.length; i++) {
                if (i > 0) cs.newLine();
                cs.showText(lines[i]);
            }
            cs.endText();
        }
    }

    private static final class ImageStamp implements Stamp {
        final PDImageXObject img;
        final float w, h;

        ImageStamp(PDImageXObject img, float fontSize) {
            this.img = img;
            // the size field sets the image height in points, at least a useful minimum
            this.h = Math.max(fontSize * 4, 24);
            this.w = h * img.getWidth() / Math.max(1, img.getHeight());
        }

        @Override
        public float width() {
            return w;
        }

        @Override
        public float height() {
            return h;
        }

        @Override
        public void draw(PDPageContentStream cs, Color color) throws IOException {
            cs.drawImage(img, 0, 0, w, h);
        }
    }

    private static void tile(PDDocument doc, PDPage page, Stamp stamp, PDExtendedGraphicsState gs, Color color,
            float rotation, float widthSpacer, float heightSpacer) throws IOException {
        PDRectangle box = page.getCropBox();
        int rot = ((page.getRotation() % 360) + 360) % 360;
        boolean sideways = rot == 90 || rot == 270;
        float pw = sideways ? box.getHeight() : box.getWidth();
        float ph = sideways ? box.getWidth() : box.getHeight();
        float stepX = stamp.width() + widthSpacer;
        float stepY = stamp.height() + heightSpacer;
        if (stepX < 1 || stepY < 1) return;
        // cover the page's diagonal so turned rows still reach every corner
        float reach = (float) Math.hypot(pw, ph);
        int cols = (int) Math.ceil(reach * 2 / stepX) + 1;
        int rows = (int) Math.ceil(reach * 2 / stepY) + 1;
        if ((long) cols * rows > 20000) throw ApiError.badRequest("The watermark is too small for this page size");
        try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
            cs.setGraphicsStateParameters(gs);
            cs.transform(DocumentTools.viewToPage(box, rot));
            cs.transform(Matrix.getTranslateInstance(pw / 2, ph / 2));
            cs.transform(Matrix.getRotateInstance(Math.toRadians(rotation), 0, 0));
            for (int r = 0; r < rows; r++) {
                for (int c = 0; c < cols; c++) {
                    cs.saveGraphicsState();
                    cs.transform(Matrix.getTranslateInstance(-reach + c * stepX, -reach + r * stepY));
                    stamp.draw(cs, color);
                    cs.restoreGraphicsState();
                }
            }
        }
    }
}

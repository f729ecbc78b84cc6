package rivor.pdf.tools.content;

import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.cos.COSFloat;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdfparser.PDFStreamParser;
import org.apache.pdfbox.pdfwriter.ContentStreamWriter;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.graphics.image.JPEGFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Proc;
import rivor.pdf.tools.security.SecurityTools;

/**
 * Replacing and inverting colours: text in one colour on a background of another (a high-contrast
 * pair or the user's own), the whole page inverted, or the document turned to greys.
 */
public final class ColorTool {
    /** Text colour, background colour. */
    private static final Map<String, String[]> HIGH_CONTRAST = Map.of(
            "WHITE_TEXT_ON_BLACK", new String[] {"#ffffff", "#000000"},
            "BLACK_TEXT_ON_WHITE", new String[] {"#000000", "#ffffff"},
            "YELLOW_TEXT_ON_BLACK", new String[] {"#ffff00", "#000000"},
            "GREEN_TEXT_ON_BLACK", new String[] {"#00ff00", "#000000"});
    /** Operators that set a colour or colour space. */
    private static final Set<String> COLOUR_OPS = Set.of("rg", "RG", "g", "G", "k", "K", "sc", "SC", "scn", "SCN", "cs", "CS");
    static final int INVERT_DPI = 150;

    private ColorTool() {}

    public static Result replaceInvert(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String option = form.text("replaceAndInvertOption", "HIGH_CONTRAST_COLOR");
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            switch (option) {
                case "HIGH_CONTRAST_COLOR": {
                    String combo = form.text("highContrastColorCombination", "WHITE_TEXT_ON_BLACK");
                    String[] pair = HIGH_CONTRAST.get(combo);
                    if (pair == null) throw ApiError.badRequest("Unknown highContrastColorCombination '" + combo + "'");
                    recolour(doc, SecurityTools.color(pair[0]), SecurityTools.color(pair[1]));
                    break;
                }
                case "CUSTOM_COLOR":
                    recolour(doc, SecurityTools.color(form.text("textColor", "#000000")),
                            SecurityTools.color(form.text("backGroundColor", "#ffffff")));
                    break;
                case "FULL_INVERSION":
                    try (PDDocument inverted = inverted(doc, work)) {
                        return Result.pdf(Pdfs.save(inverted, work), Pdfs.pdfName(in));
                    }
                case "COLOR_SPACE_CONVERSION":
                    return Result.pdf(grey(in.path, work), Pdfs.pdfName(in));
                default:
                    throw ApiError.badRequest("replaceAndInvertOption must be HIGH_CONTRAST_COLOR, CUSTOM_COLOR, "
                            + "FULL_INVERSION or COLOR_SPACE_CONVERSION");
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** Paints each page's background and draws all its text in the one colour. */
    static void recolour(PDDocument doc, Color text, Color background) throws IOException {
        for (PDPage page : doc.getPages()) {
            PDFStreamParser parser = new PDFStreamParser(page);
            parser.parse();
            List<Object> tokens = parser.getTokens();
            List<Object> out = new ArrayList<>(tokens.size() + 16);
            PDRectangle box = page.getMediaBox();
            // the background goes first, under everything the page draws
            out.add(Operator.getOperator("q"));
            addColour(out, background, "rg");
            for (float v : new float[] {box.getLowerLeftX(), box.getLowerLeftY(), box.getWidth(), box.getHeight()}) {
                out.add(new COSFloat(v));
            }
            out.add(Operator.getOperator("re"));
            out.add(Operator.getOperator("f"));
            out.add(Operator.getOperator("Q"));
            boolean inText = false;
            List<Object> operands = new ArrayList<>();
            for (Object tok : tokens) {
                if (!(tok instanceof Operator)) {
                    operands.add(tok);
                    continue;
                }
                String op = ((Operator) tok).getName();
                if (inText && COLOUR_OPS.contains(op)) {
                    operands.clear(); // the text keeps the chosen colour
                    continue;
                }
                out.addAll(operands);
                operands.clear();
                out.add(tok);
                if (op.equals("BT")) {
                    inText = true;
                    addColour(out, text, "rg");
                    addColour(out, text, "RG");
                } else if (op.equals("ET")) {
                    inText = false;
                }
            }
            out.addAll(operands);
            PDStream stream = new PDStream(doc);
            try (OutputStream os = stream.createOutputStream(COSName.FLATE_DECODE)) {
                new ContentStreamWriter(os).writeTokens(out);
            }
            page.setContents(stream);
        }
    }

    private static void addColour(List<Object> out, Color c, String op) {
        out.add(new COSFloat(c.getRed() / 255f));
        out.add(new COSFloat(c.getGreen() / 255f));
        out.add(new COSFloat(c.getBlue() / 255f));
        out.add(Operator.getOperator(op));
    }

    /** Each page as a picture with every colour turned to its opposite. */
    private static PDDocument inverted(PDDocument src, Work work) throws IOException {
        PDDocument out = new PDDocument(Pdfs.memory(work));
        try {
            PDFRenderer r = Rendering.renderer(src);
            for (int i = 0; i < src.getNumberOfPages(); i++) {
                Limits.checkpoint();
                PDPage sp = src.getPage(i);
                PDRectangle box = sp.getCropBox();
                int rot = ((sp.getRotation() % 360) + 360) % 360;
                BufferedImage img = r.renderImageWithDPI(i, INVERT_DPI, ImageType.RGB);
                for (int y = 0; y < img.getHeight(); y++) {
                    for (int x = 0; x < img.getWidth(); x++) img.setRGB(x, y, ~img.getRGB(x, y) | 0xff000000);
                }
                boolean sideways = rot == 90 || rot == 270;
                float w = sideways ? box.getHeight() : box.getWidth();
                float h = sideways ? box.getWidth() : box.getHeight();
                PDPage page = new PDPage(new PDRectangle(w, h));
                out.addPage(page);
                PDImageXObject x = JPEGFactory.createFromImage(out, img, 0.9f);
                try (PDPageContentStream cs = new PDPageContentStream(out, page)) {
                    cs.drawImage(x, 0, 0, w, h);
                }
            }
            return out;
        } catch (IOException | RuntimeException e) {
            Pdfs.closeQuietly(out);
            throw e;
        }
    }

    private static Path grey(Path input, Work work) throws IOException {
        Path out = work.newFile(".pdf");
        List<String> cmd = List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                "-sColorConversionStrategy=Gray", "-dProcessColorModel=/DeviceGray", "-dCompatibilityLevel=1.5",
                "-sOutputFile=" + out.toString().replace("%", "%%"), Kinds.pdfFromHeader(input, "the document", work).toString());
        int rc = Proc.run(cmd, work, "Ghostscript");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            throw new ApiError(500, "replace-color-failed", "Ghostscript could not convert the colours (exit " + rc + ")");
        }
        return out;
    }

}

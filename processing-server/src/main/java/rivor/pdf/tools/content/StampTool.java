package rivor.pdf.tools.content;

import java.awt.Color;
import java.io.IOException;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.time.format.TextStyle;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import java.util.UUID;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentInformation;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.pdmodel.graphics.state.PDExtendedGraphicsState;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.document.Fonts;
import rivor.pdf.document.Names;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.info.DocumentTools;
import rivor.pdf.tools.security.SecurityTools;

/**
 * Stamps: a text (with variables such as "@page_number" filled in per page) or a picture, placed
 * in a cell of a 3 x 3 grid or at given coordinates, on the pages of a page list.
 */
public final class StampTool {
    /** The plain variables, longest first, so "@page_number" is never read as "@page". */
    static final List<String> VARIABLES = List.of("@date", "@datetime", "@time", "@year", "@month", "@day",
            "@page_number", "@page", "@total_pages", "@page_count", "@filename", "@filename_full", "@author",
            "@title", "@subject", "@uuid").stream().sorted(Comparator.comparingInt(String::length).reversed()).toList();
    private static final Pattern DATE_FORMAT = Pattern.compile("@date\\{([^}]{0,64})\\}");
    private static final Pattern FORMAT_LETTERS = Pattern.compile("yyyy|yy|MMMM|MMM|MM|dd|HH|hh|mm|ss");

    private StampTool() {}

    /** What the variables of one page stand for. */
    record Context(LocalDateTime now, int page, int total, String fileName, String author, String title,
            String subject, String uuid) {}

    /**
     * Places a picture on the first page (or every page) with its lower-left corner at x, y in page space,
     * at its pixel size in points unless a width or height is given (the other side keeps the aspect ratio).
     */
    public static Result addImage(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<Form.Upload> images = form.files("imageFile");
        if (images.isEmpty()) throw ApiError.missingField("imageFile");
        float x = (float) form.number("x", 0);
        float y = (float) form.number("y", 0);
        float width = (float) form.number("width", 0);
        float height = (float) form.number("height", 0);
        boolean everyPage = form.bool("everyPage", false);
        if (!Float.isFinite(x) || !Float.isFinite(y) || Math.abs(x) > 100_000 || Math.abs(y) > 100_000) {
            throw ApiError.badRequest("x and y must be numbers within the page space");
        }
        if (width < 0 || height < 0 || width > 100_000 || height > 100_000) {
            throw ApiError.badRequest("width and height must be between 0 and 100000");
        }
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDImageXObject image;
            try {
                image = PDImageXObject.createFromFileByContent(images.get(0).path.toFile(), doc);
            } catch (IOException | IllegalArgumentException e) {
                throw ApiError.invalidFile(images.get(0).name, "not a readable image", List.of());
            }
            float ratio = image.getWidth() / (float) Math.max(1, image.getHeight());
            float w = width > 0 ? width : height > 0 ? height * ratio : image.getWidth();
            float h = height > 0 ? height : width > 0 ? width / ratio : image.getHeight();
            int index = 0;
            for (PDPage page : doc.getPages()) {
                if (index++ > 0 && !everyPage) break;
                Limits.checkpoint();
                try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
                    cs.drawImage(image, x, y, w, h);
                }
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static Result addStamp(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String type = form.text("stampType", "text");
        float fontSize = (float) form.number("fontSize", 40);
        float rotation = (float) form.number("rotation", 0);
        float opacity = (float) form.number("opacity", 0.5);
        int position = form.integer("position", 5);
        float overrideX = (float) form.number("overrideX", -1);
        float overrideY = (float) form.number("overrideY", -1);
        if (fontSize <= 0 || fontSize > 1000) throw ApiError.badRequest("fontSize must be above 0 and at most 1000");
        if (opacity < 0 || opacity > 1) throw ApiError.badRequest("opacity must be between 0 and 1");
        if (position < 1 || position > 9) throw ApiError.badRequest("position must be 1 to 9");
        float marginFactor = marginFactor(form.text("customMargin", "medium"));
        Color color = SecurityTools.color(form.text("customColor", "#d3d3d3"));
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int total = doc.getNumberOfPages();
            Set<Integer> pages = PageList.parseSet(form.text("pageNumbers", "1"), total);
            PDExtendedGraphicsState gs = new PDExtendedGraphicsState();
            gs.setNonStrokingAlphaConstant(opacity);
            gs.setStrokingAlphaConstant(opacity);
            PDDocumentInformation info = doc.getDocumentInformation();
            LocalDateTime now = LocalDateTime.now();
            String uuid = UUID.randomUUID().toString();
            PDFont font = null;
            String template = null;
            PDImageXObject image = null;
            if (type.equals("text")) {
                template = form.required("stampText");
                // the font must cover every page's text: choose it for the template with sample values
                font = Fonts.forText(doc, form.text("alphabet", "roman"),
                        fill(template, new Context(now, total, total, in.name, nz(info.getAuthor()), nz(info.getTitle()),
                                nz(info.getSubject()), uuid)));
            } else if (type.equals("image")) {
                List<Form.Upload> images = form.files("stampImage");
                if (images.isEmpty()) throw ApiError.missingField("stampImage");
                try {
                    image = PDImageXObject.createFromFileByContent(images.get(0).path.toFile(), doc);
                } catch (IOException | IllegalArgumentException e) {
                    throw ApiError.invalidFile(images.get(0).name, "not a readable image", List.of());
                }
            } else {
                throw ApiError.badRequest("stampType must be text or image");
            }
            int index = 0;
            for (PDPage page : doc.getPages()) {
                index++;
                if (!pages.contains(index)) continue;
                Limits.checkpoint();
                PDRectangle box = page.getCropBox();
                int rot = ((page.getRotation() % 360) + 360) % 360;
                boolean sideways = rot == 90 || rot == 270;
                float pw = sideways ? box.getHeight() : box.getWidth();
                float ph = sideways ? box.getWidth() : box.getHeight();
                float margin = (pw + ph) / 2 * marginFactor;
                try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
                    cs.setGraphicsStateParameters(gs);
                    cs.transform(DocumentTools.viewToPage(box, rot));
                    if (image != null) {
                        float h = fontSize;
                        float w = h * image.getWidth() / Math.max(1, image.getHeight());
                        float[] xy = place(position, margin, pw, ph, w, h, h, overrideX, overrideY);
                        turn(cs, xy[0], xy[1], w, h, rotation);
                        cs.drawImage(image, 0, 0, w, h);
                    } else {
                        String text = fill(template, new Context(now, index, total, in.name, nz(info.getAuthor()),
                                nz(info.getTitle()), nz(info.getSubject()), uuid));
                        String[] lines = Fonts.encodable(font, text).split("\n", -1);
                        float leading = fontSize * 1.2f;
                        float w = 0;
                        for (String l : lines) w = Math.max(w, font.getStringWidth(l) / 1000 * fontSize);
                        float cap = capHeight(font) * fontSize;
                        float block = cap + (lines.length - 1) * leading;
                        float[] xy = place(position, margin, pw, ph, w, block, block, overrideX, overrideY);
                        turn(cs, xy[0], xy[1], w, block, rotation);
                        cs.setNonStrokingColor(color);
                        cs.beginText();
                        cs.setFont(font, fontSize);
                        cs.setLeading(leading);
                        cs.newLineAtOffset(0, (lines.length - 1) * leading);
                        for (int i = 0; i < lines.length; i++) {
                            if (i > 0) cs.newLine();
                            cs.showText(lines[i]);
                        }
                        cs.endText();
                    }
                }
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    public static float marginFactor(String name) {
        switch (name.toLowerCase(Locale.ROOT)) {
            case "small": return 0.02f;
            case "medium": return 0.035f;
            case "large": return 0.05f;
            case "x-large": return 0.075f;
            default: throw ApiError.badRequest("customMargin must be small, medium, large or x-large");
        }
    }

    /** The lower-left corner of a w x h box in grid cell 1-9 (rows from the top), or the given coordinates. */
    static float[] place(int position, float margin, float pw, float ph, float w, float h, float cap, float ox, float oy) {
        float x, y;
        if (ox >= 0 && oy >= 0) {
            x = ox;
            y = oy;
        } else {
            int col = position % 3; // 1 left, 2 centre, 0 right
            int row = (position - 1) / 3; // 0 top, 1 middle, 2 bottom
            x = col == 1 ? margin : col == 2 ? (pw - w) / 2 : pw - w - margin;
            y = row == 0 ? ph - cap - margin : row == 1 ? (ph - cap) / 2 : margin;
        }
        // kept inside the page
        x = Math.max(0, Math.min(x, pw - w));
        y = Math.max(0, Math.min(y, ph - h));
        return new float[] {x, y};
    }

    /** Moves the origin to (x, y) and turns the box about its centre. */
    private static void turn(PDPageContentStream cs, float x, float y, float w, float h, float degrees) throws IOException {
        cs.transform(Matrix.getTranslateInstance(x + w / 2, y + h / 2));
        if (degrees != 0) cs.transform(Matrix.getRotateInstance(Math.toRadians(degrees), 0, 0));
        cs.transform(Matrix.getTranslateInstance(-w / 2, -h / 2));
    }

    private static float capHeight(PDFont font) {
        var d = font.getFontDescriptor();
        float cap = d == null ? 0 : d.getCapHeight();
        return cap > 0 ? cap / 1000 : 0.7f;
    }

    private static String nz(String s) {
        return s == null ? "" : s;
    }

    /** The stamp text with "@@", "\n", "@date{format}" and the plain variables filled in. */
    static String fill(String template, Context c) {
        StringBuilder out = new StringBuilder();
        int i = 0;
        outer:
        while (i < template.length()) {
            char ch = template.charAt(i);
            if (ch == '\\' && template.startsWith("\\n", i)) {
                out.append('\n');
                i += 2;
                continue;
            }
            if (ch != '@') {
                out.append(ch);
                i++;
                continue;
            }
            if (template.startsWith("@@", i)) {
                out.append('@');
                i += 2;
                continue;
            }
            Matcher m = DATE_FORMAT.matcher(template).region(i, template.length());
            if (m.lookingAt()) {
                out.append(formatDate(m.group(1), c.now()));
                i = m.end();
                continue;
            }
            for (String v : VARIABLES) {
                if (template.startsWith(v, i)) {
                    out.append(value(v, c));
                    i += v.length();
                    continue outer;
                }
            }
            out.append(ch);
            i++;
        }
        return out.toString();
    }

    private static String value(String variable, Context c) {
        switch (variable) {
            case "@date": return formatDate("yyyy-MM-dd", c.now());
            case "@datetime": return formatDate("yyyy-MM-dd HH:mm:ss", c.now());
            case "@time": return formatDate("HH:mm:ss", c.now());
            case "@year": return formatDate("yyyy", c.now());
            case "@month": return formatDate("MM", c.now());
            case "@day": return formatDate("dd", c.now());
            case "@page_number": case "@page": return Integer.toString(c.page());
            case "@total_pages": case "@page_count": return Integer.toString(c.total());
            case "@filename": return Names.base(c.fileName());
            case "@filename_full": return c.fileName();
            case "@author": return c.author();
            case "@title": return c.title();
            case "@subject": return c.subject();
            case "@uuid": return c.uuid();
            default: return variable;
        }
    }

    /** Only the format letters named for stamps are read; everything else is kept as written. */
    static String formatDate(String format, LocalDateTime t) {
        Matcher m = FORMAT_LETTERS.matcher(format);
        StringBuilder out = new StringBuilder();
        while (m.find()) {
            String f = m.group();
            String v;
            switch (f) {
                case "MMMM": v = t.getMonth().getDisplayName(TextStyle.FULL, Locale.ENGLISH); break;
                case "MMM": v = t.getMonth().getDisplayName(TextStyle.SHORT, Locale.ENGLISH); break;
                default: v = t.format(DateTimeFormatter.ofPattern(f, Locale.ROOT));
            }
            m.appendReplacement(out, Matcher.quoteReplacement(v));
        }
        m.appendTail(out);
        return out.toString();
    }
}

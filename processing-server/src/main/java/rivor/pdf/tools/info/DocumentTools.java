package rivor.pdf.tools.info;

import java.io.IOException;
import java.time.LocalDateTime;
import java.time.ZoneId;
import java.time.format.DateTimeFormatter;
import java.time.format.DateTimeParseException;
import java.util.Calendar;
import java.util.GregorianCalendar;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.TimeZone;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDDocumentInformation;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import rivor.pdf.document.Fonts;
import rivor.pdf.document.Names;
import rivor.pdf.document.PageList;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.tools.content.StampTool;

/** Document information and page numbers. */
public final class DocumentTools {
    static final DateTimeFormatter FORM_DATE = DateTimeFormatter.ofPattern("yyyy/MM/dd HH:mm:ss");
    static final Pattern CUSTOM_KEY = Pattern.compile("allRequestParams\\[customKey(\\d+)]");
    static final Set<String> STANDARD_KEYS =
            Set.of("Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate", "Trapped");

    private DocumentTools() {}

    public static Result updateMetadata(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            PDDocumentInformation info;
            if (form.bool("deleteAll", false)) {
                info = new PDDocumentInformation();
                doc.setDocumentInformation(info);
                doc.getDocumentCatalog().getCOSObject().removeItem(COSName.METADATA);
                return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
            }
            info = doc.getDocumentInformation();
            setText(info, "Title", form.text("title"));
            setText(info, "Author", form.text("author"));
            setText(info, "Subject", form.text("subject"));
            setText(info, "Keywords", form.text("keywords"));
            setText(info, "Creator", form.text("creator"));
            setText(info, "Producer", form.text("producer"));
            if (form.text("creationDate") != null) info.setCreationDate(date(form.text("creationDate"), "creationDate"));
            if (form.text("modificationDate") != null) info.setModificationDate(date(form.text("modificationDate"), "modificationDate"));
            String trapped = form.text("trapped");
            if (trapped != null && !trapped.isEmpty()) {
                switch (trapped) {
                    case "True": case "False": case "Unknown":
                        info.setTrapped(trapped);
                        break;
                    default:
                        throw ApiError.badRequest("trapped must be True, False or Unknown");
                }
            }
            for (Map.Entry<String, List<String>> e : form.texts().entrySet()) {
                Matcher m = CUSTOM_KEY.matcher(e.getKey());
                if (!m.matches()) continue;
                String key = e.getValue().get(0).trim();
                String value = form.text("allRequestParams[customValue" + m.group(1) + "]");
                if (key.isEmpty() || value == null || value.isEmpty()) continue;
                if (STANDARD_KEYS.contains(key)) throw ApiError.badRequest("Custom entry '" + key + "' names a standard field");
                info.setCustomMetadataValue(key, value);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    /** An empty text clears the entry (the form shows the document's current values). */
    private static void setText(PDDocumentInformation info, String key, String value) {
        if (value == null) return;
        COSDictionary d = info.getCOSObject();
        if (value.isEmpty()) d.removeItem(COSName.getPDFName(key));
        else d.setString(COSName.getPDFName(key), value);
    }

    /** "yyyy/MM/dd HH:mm:ss" local time; empty clears. */
    static Calendar date(String text, String field) {
        if (text.isEmpty()) return null;
        try {
            LocalDateTime t = LocalDateTime.parse(text, FORM_DATE);
            GregorianCalendar c = GregorianCalendar.from(t.atZone(ZoneId.systemDefault()));
            c.setTimeZone(TimeZone.getDefault());
            return c;
        } catch (DateTimeParseException e) {
            throw ApiError.badRequest("Field '" + field + "' must be a date of the form yyyy/MM/dd HH:mm:ss");
        }
    }

    public static Result addPageNumbers(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        int position = form.integer("position", 8);
        if (position < 1 || position > 9) throw ApiError.badRequest("position must be 1 to 9");
        float fontSize = (float) form.number("fontSize", 12);
        if (fontSize <= 0 || fontSize > 500) throw ApiError.badRequest("fontSize must be above 0");
        int start = form.integer("startingNumber", 1);
        if (start < 1) throw ApiError.badRequest("startingNumber must be at least 1");
        int pad = form.integer("zeroPad", 0);
        if (pad < 0 || pad > 20) throw ApiError.badRequest("zeroPad must be 0 to 20");
        String custom = form.text("customText", "");
        String which = form.text("pagesToNumber", "");
        float marginFactor = StampTool.marginFactor(form.text("customMargin", "medium"));
        PDFont font = standardFont(form.text("fontType", "times"));
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int total = doc.getNumberOfPages();
            Set<Integer> pages = which.isEmpty() ? null : PageList.parseSet(which, total);
            int index = 0;
            for (PDPage page : doc.getPages()) {
                index++;
                if (pages != null && !pages.contains(index)) continue;
                int number = start + index - 1;
                String num = pad > 0 ? String.format(Locale.ROOT, "%0" + pad + "d", number) : Integer.toString(number);
                String text = custom.isEmpty() ? num
                        : custom.replace("{n}", num).replace("{total}", Integer.toString(total))
                                .replace("{filename}", Names.base(in.name));
                text = Fonts.encodable(font, text);
                drawInCell(doc, page, font, fontSize, text, position, marginFactor);
            }
            return Result.pdf(Pdfs.save(doc, work), Pdfs.pdfName(in));
        }
    }

    static PDFont standardFont(String name) {
        switch (name.toLowerCase(Locale.ROOT)) {
            case "helvetica": return PDType1Font.HELVETICA;
            case "courier": return PDType1Font.COURIER;
            case "times": return PDType1Font.TIMES_ROMAN;
            default: throw ApiError.badRequest("fontType must be times, helvetica or courier");
        }
    }

    /** Draws one line of text in a cell of the 3 x 3 grid (1 top left ... 9 bottom right), upright as the page is shown. */
    static void drawInCell(PDDocument doc, PDPage page, PDFont font, float size, String text, int position, float marginFactor)
            throws IOException {
        PDRectangle box = page.getCropBox();
        int rot = ((page.getRotation() % 360) + 360) % 360;
        boolean sideways = rot == 90 || rot == 270;
        float w = sideways ? box.getHeight() : box.getWidth();
        float h = sideways ? box.getWidth() : box.getHeight();
        float margin = (w + h) / 2 * marginFactor;
        float textW = font.getStringWidth(text) / 1000 * size;
        float capH = font.getFontDescriptor() != null && font.getFontDescriptor().getCapHeight() > 0
                ? font.getFontDescriptor().getCapHeight() / 1000 * size : size * 0.7f;
        int col = position % 3; // 1 left, 2 centre, 0 right
        int row = (position - 1) / 3; // 0 top, 1 middle, 2 bottom
        float x = col == 1 ? margin : col == 2 ? (w - textW) / 2 : w - textW - margin;
        float y = row == 0 ? h - capH - margin : row == 1 ? (h - capH) / 2 : margin;
        try (PDPageContentStream cs = new PDPageContentStream(doc, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
            cs.transform(viewToPage(box, rot));
            cs.beginText();
            cs.setFont(font, size);
            cs.newLineAtOffset(x, y);
            cs.showText(text);
            cs.endText();
        }
    }

    /** Maps coordinates of the page as displayed (after /Rotate) to the page's own space. */
    public static org.apache.pdfbox.util.Matrix viewToPage(PDRectangle box, int rot) {
        float llx = box.getLowerLeftX(), lly = box.getLowerLeftY();
        switch (rot) {
            case 90:
                return new org.apache.pdfbox.util.Matrix(0, 1, -1, 0, llx + box.getWidth(), lly);
            case 180:
                return new org.apache.pdfbox.util.Matrix(-1, 0, 0, -1, llx + box.getWidth(), lly + box.getHeight());
            case 270:
                return new org.apache.pdfbox.util.Matrix(0, -1, 1, 0, llx, lly + box.getHeight());
            default:
                return new org.apache.pdfbox.util.Matrix(1, 0, 0, 1, llx, lly);
        }
    }
}

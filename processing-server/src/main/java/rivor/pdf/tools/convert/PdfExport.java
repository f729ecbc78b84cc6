package rivor.pdf.tools.convert;

import java.io.IOException;
import java.io.OutputStream;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import rivor.pdf.document.Names;
import rivor.pdf.document.PageList;
import rivor.pdf.document.PdfLayout;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Archives;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/** A PDF's text out as plain text, RTF, HTML, XML, Markdown, and its tables as CSV or a workbook. */
public final class PdfExport {
    private PdfExport() {}

    /** Plain text by poppler's pdftotext (reading order, pages split by form feeds); RTF by LibreOffice. */
    public static Result pdfToText(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        String format = form.text("outputFormat", "txt").toLowerCase(Locale.ROOT);
        if (format.equals("rtf")) {
            Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
            Path out = OfficeConvert.wordFromPdf(in, "rtf", work);
            return Result.file(out, Names.base(in.name) + ".rtf", "application/rtf");
        }
        if (!format.equals("txt")) throw ApiError.badRequest("outputFormat must be txt or rtf");
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        Path out = work.newFile(".txt");
        poppler("pdftotext", List.of("-enc", "UTF-8", in.path.toString(), out.toString()), in, work);
        return Result.file(out, Names.base(in.name) + ".txt", "text/plain; charset=utf-8");
    }

    /** HTML by poppler's pdftohtml: one page of HTML, with the pictures beside it in a ZIP when there are any. */
    public static Result pdfToHtml(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        Path dir = work.newDir("html");
        String base = Names.base(in.name);
        poppler("pdftohtml", List.of("-s", "-noframes", "-q", "-nodrm", in.path.toString(), dir.resolve("page").toString()), in, work);
        List<Path> files = Archives.regularFiles(dir);
        Path page = dir.resolve("page.html");
        if (!Files.isRegularFile(page)) throw new ApiError(500, "convert-failed", "pdftohtml wrote no page");
        if (files.size() == 1) return Result.file(page, base + ".html", "text/html; charset=utf-8");
        Path zip = work.newFile(".zip");
        try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
            for (Path f : files) {
                String name = dir.relativize(f).toString();
                // the page refers to its pictures by their names: keep those, name the page after the input
                z.putNextEntry(new ZipEntry(f.equals(page) ? base + ".html" : name));
                Files.copy(f, z);
                z.closeEntry();
            }
        }
        return Result.file(zip, base + ".zip", "application/zip");
    }

    /** The PDF as one HTML page by poppler, its pictures put inside it as data addresses. */
    static Path selfContainedHtml(Form.Upload in, Work work) throws IOException {
        Path dir = work.newDir("html");
        poppler("pdftohtml", List.of("-s", "-noframes", "-q", "-nodrm", in.path.toString(), dir.resolve("page").toString()), in, work);
        Path page = dir.resolve("page.html");
        if (!Files.isRegularFile(page)) throw new ApiError(500, "convert-failed", "pdftohtml wrote no page");
        // poppler keeps the words apart with no-break spaces: a word processor should be free to wrap there
        String html = Files.readString(page, StandardCharsets.UTF_8).replace("&#160;", " ");
        java.util.regex.Matcher m = java.util.regex.Pattern.compile("<img([^>]*) src=\"([^\":/]+\\.(png|jpg|jpeg))\"([^>]*)>").matcher(html);
        StringBuilder sb = new StringBuilder();
        while (m.find()) {
            Path picture = Archives.inside(dir, m.group(2));
            String replacement = "";
            // a page's background picture that is plain white carries nothing: it is left out
            if (picture != null && Files.isRegularFile(picture) && !(m.group(0).contains("background") && blank(picture))) {
                String type = m.group(3).equals("png") ? "image/png" : "image/jpeg";
                replacement = "<img" + m.group(1) + " src=\"data:" + type + ";base64,"
                        + java.util.Base64.getEncoder().encodeToString(Files.readAllBytes(picture)) + "\"" + m.group(4) + ">";
            }
            m.appendReplacement(sb, java.util.regex.Matcher.quoteReplacement(replacement));
        }
        m.appendTail(sb);
        Path out = work.newDir("html-one").resolve("page.html");
        Files.writeString(out, sb.toString(), StandardCharsets.UTF_8);
        return out;
    }

    /** Whether a picture is white all over. */
    static boolean blank(Path picture) {
        try {
            java.awt.image.BufferedImage img = javax.imageio.ImageIO.read(picture.toFile());
            if (img == null) return false;
            for (int y = 0; y < img.getHeight(); y++) {
                for (int x = 0; x < img.getWidth(); x++) if ((img.getRGB(x, y) & 0xffffff) != 0xffffff) return false;
            }
            return true;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    /** The text with its positions and fonts as poppler's XML. */
    public static Result pdfToXml(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Pdfs.closeQuietly(Pdfs.open(in, work, List.of()));
        Path dir = work.newDir("xml");
        poppler("pdftohtml", List.of("-xml", "-i", "-q", "-nodrm", in.path.toString(), dir.resolve("page").toString()), in, work);
        Path xml = dir.resolve("page.xml");
        if (!Files.isRegularFile(xml)) throw new ApiError(500, "convert-failed", "pdftohtml wrote no XML");
        return Result.file(xml, Names.base(in.name) + ".xml", "application/xml");
    }

    private static void poppler(String program, List<String> args, Form.Upload in, Work work) throws IOException {
        Programs.require(program);
        List<String> cmd = new ArrayList<>();
        cmd.add(program);
        cmd.addAll(args);
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, log, work, Programs.describe(program));
        if (rc != 0) throw ApiError.invalidFile(in.name, program + " could not read it: " + Proc.tail(log).trim(), List.of());
    }

    /** Markdown: headings from larger type, tables as pipe tables, the rest as paragraphs. */
    public static Result pdfToMarkdown(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        StringBuilder md = new StringBuilder();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            List<List<PdfLayout.Line>> pages = PdfLayout.lines(doc);
            float body = bodySize(pages);
            for (List<PdfLayout.Line> page : pages) {
                float lastY = Float.NaN, lastSize = 0;
                for (PdfLayout.Block b : PdfLayout.blocks(page)) {
                    if (b.rows != null) {
                        md.append("\n");
                        appendMarkdownTable(md, b.rows);
                        md.append("\n");
                        lastY = Float.NaN;
                        continue;
                    }
                    PdfLayout.Line l = b.line;
                    String text = escapeMarkdown(l.text());
                    if (l.size >= body * 1.6f) {
                        md.append("\n# ").append(text).append("\n\n");
                        lastY = Float.NaN;
                    } else if (l.size >= body * 1.2f) {
                        md.append("\n## ").append(text).append("\n\n");
                        lastY = Float.NaN;
                    } else {
                        boolean newParagraph = Float.isNaN(lastY) || l.y - lastY > Math.max(l.size, lastSize) * 1.8f;
                        if (newParagraph && md.length() > 0 && !md.toString().endsWith("\n\n")) md.append("\n\n");
                        else if (!newParagraph) md.append(' ');
                        md.append(text);
                        lastY = l.y;
                        lastSize = l.size;
                    }
                }
                md.append("\n\n");
            }
        }
        Path out = work.newFile(".md");
        Files.writeString(out, md.toString().replaceAll("\n{3,}", "\n\n").strip() + "\n", StandardCharsets.UTF_8);
        return Result.file(out, Names.base(in.name) + ".md", "text/markdown; charset=utf-8");
    }

    /** The most common font size, weighted by text length. */
    private static float bodySize(List<List<PdfLayout.Line>> pages) {
        java.util.Map<Integer, Integer> counts = new java.util.HashMap<>();
        for (List<PdfLayout.Line> page : pages) {
            for (PdfLayout.Line l : page) counts.merge(Math.round(l.size), l.text().length(), Integer::sum);
        }
        return counts.entrySet().stream().max(java.util.Map.Entry.comparingByValue()).map(e -> (float) e.getKey()).orElse(12f);
    }

    private static String escapeMarkdown(String s) {
        return s.replaceAll("([\\\\`*_\\[\\]|])", "\\\\$1").replaceAll("^(#+|[-+>]|\\d+\\.)(\\s)", "\\\\$1$2");
    }

    private static void appendMarkdownTable(StringBuilder md, List<List<String>> rows) {
        int cols = rows.get(0).size();
        for (int r = 0; r < rows.size(); r++) {
            md.append('|');
            for (String cell : rows.get(r)) md.append(' ').append(escapeMarkdown(cell)).append(" |");
            md.append('\n');
            if (r == 0) md.append("|").append(" --- |".repeat(cols)).append('\n');
        }
    }

    /** The tables of the chosen pages, one table after another. */
    private static List<List<List<String>>> tables(Form.Upload in, String pageList, Work work) throws IOException {
        List<List<List<String>>> out = new ArrayList<>();
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            int n = doc.getNumberOfPages();
            TreeSet<Integer> pages = pageList.isEmpty() || pageList.equalsIgnoreCase("all") ? PageList.parseSet("all", n)
                    : PageList.parseSet(pageList, n);
            List<List<PdfLayout.Line>> all = PdfLayout.lines(doc);
            for (int p : pages) {
                for (PdfLayout.Block b : PdfLayout.blocks(all.get(p - 1))) if (b.rows != null) out.add(b.rows);
            }
        }
        if (out.isEmpty()) throw new ApiError(422, "no-tables", "No tables were found in " + in.name);
        return out;
    }

    /** Each table as CSV: one file for one table, else a ZIP of one file per table. */
    public static Result pdfToCsv(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<List<List<String>>> tables = tables(in, form.text("pageNumbers", "all"), work);
        String base = Names.base(in.name);
        if (tables.size() == 1) {
            Path out = work.newFile(".csv");
            Files.writeString(out, csv(tables.get(0)), StandardCharsets.UTF_8);
            return Result.file(out, base + ".csv", "text/csv; charset=utf-8");
        }
        Path zip = work.newFile(".zip");
        try (ZipOutputStream z = new ZipOutputStream(Files.newOutputStream(zip))) {
            for (int i = 0; i < tables.size(); i++) {
                z.putNextEntry(new ZipEntry(base + "_" + (i + 1) + ".csv"));
                z.write(csv(tables.get(i)).getBytes(StandardCharsets.UTF_8));
                z.closeEntry();
            }
        }
        return Result.file(zip, base + ".zip", "application/zip");
    }

    public static String csv(List<List<String>> rows) {
        StringBuilder sb = new StringBuilder();
        for (List<String> row : rows) {
            for (int i = 0; i < row.size(); i++) {
                if (i > 0) sb.append(',');
                String c = row.get(i);
                if (c.matches(".*[\",\r\n].*") || c.startsWith(" ") || c.endsWith(" ")) c = '"' + c.replace("\"", "\"\"") + '"';
                sb.append(c);
            }
            sb.append("\r\n");
        }
        return sb.toString();
    }

    /** Every table on its own sheet of one workbook. */
    public static Result pdfToXlsx(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        List<List<List<String>>> tables = tables(in, form.text("pageNumbers", "all"), work);
        Path out = work.newFile(".xlsx");
        Xlsx.write(tables, out);
        return Result.file(out, Names.base(in.name) + ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    }

    /** A minimal workbook writer: shared-nothing sheets with inline strings and plain numbers. */
    public static final class Xlsx {
        private Xlsx() {}

        public static void write(List<List<List<String>>> sheets, Path out) throws IOException {
            try (OutputStream os = Files.newOutputStream(out); ZipOutputStream z = new ZipOutputStream(os)) {
                StringBuilder types = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        + "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        + "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        + "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
                StringBuilder book = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        + "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
                StringBuilder rels = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
                for (int i = 1; i <= sheets.size(); i++) {
                    types.append("<Override PartName=\"/xl/worksheets/sheet").append(i)
                            .append(".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
                    book.append("<sheet name=\"Table ").append(i).append("\" sheetId=\"").append(i).append("\" r:id=\"rId").append(i).append("\"/>");
                    rels.append("<Relationship Id=\"rId").append(i)
                            .append("\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet")
                            .append(i).append(".xml\"/>");
                }
                types.append("</Types>");
                book.append("</sheets></workbook>");
                rels.append("</Relationships>");
                put(z, "[Content_Types].xml", types.toString());
                put(z, "_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        + "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                        + "Target=\"xl/workbook.xml\"/></Relationships>");
                put(z, "xl/workbook.xml", book.toString());
                put(z, "xl/_rels/workbook.xml.rels", rels.toString());
                for (int i = 0; i < sheets.size(); i++) put(z, "xl/worksheets/sheet" + (i + 1) + ".xml", sheet(sheets.get(i)));
            }
        }

        private static String sheet(List<List<String>> rows) {
            StringBuilder sb = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
            for (int r = 0; r < rows.size(); r++) {
                sb.append("<row r=\"").append(r + 1).append("\">");
                List<String> row = rows.get(r);
                for (int c = 0; c < row.size(); c++) {
                    String v = row.get(c);
                    if (v.isEmpty()) continue;
                    String ref = column(c) + (r + 1);
                    if (v.matches("-?\\d{1,15}(\\.\\d+)?")) {
                        sb.append("<c r=\"").append(ref).append("\"><v>").append(v).append("</v></c>");
                    } else {
                        sb.append("<c r=\"").append(ref).append("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                                .append(xml(v)).append("</t></is></c>");
                    }
                }
                sb.append("</row>");
            }
            return sb.append("</sheetData></worksheet>").toString();
        }

        static String column(int index) {
            StringBuilder sb = new StringBuilder();
            for (int i = index + 1; i > 0; i = (i - 1) / 26) sb.insert(0, (char) ('A' + (i - 1) % 26));
            return sb.toString();
        }

        private static String xml(String s) {
            StringBuilder sb = new StringBuilder();
            s.codePoints().forEach(cp -> {
                if (cp == '&') sb.append("&amp;");
                else if (cp == '<') sb.append("&lt;");
                else if (cp == '>') sb.append("&gt;");
                else if (cp == '"') sb.append("&quot;");
                else if (cp >= 0x20 || cp == 0x9 || cp == 0xA || cp == 0xD) sb.appendCodePoint(cp);
            });
            return sb.toString();
        }

        private static void put(ZipOutputStream z, String name, String content) throws IOException {
            z.putNextEntry(new ZipEntry(name));
            Writer w = new java.io.OutputStreamWriter(z, StandardCharsets.UTF_8);
            w.write(content);
            w.flush();
            z.closeEntry();
        }
    }
}

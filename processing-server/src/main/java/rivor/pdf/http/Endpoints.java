package rivor.pdf.http;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import rivor.pdf.document.Repair;
import rivor.pdf.programs.Programs;
import rivor.pdf.programs.Qpdf;
import rivor.pdf.programs.WebP;
import rivor.pdf.tools.attachments.AttachmentTools;
import rivor.pdf.tools.content.CleanupTools;
import rivor.pdf.tools.content.ColorTool;
import rivor.pdf.tools.content.CompressTool;
import rivor.pdf.tools.content.FlattenTool;
import rivor.pdf.tools.content.ImageScanTool;
import rivor.pdf.tools.content.OcrTool;
import rivor.pdf.tools.content.StampTool;
import rivor.pdf.tools.convert.AccessibleConvert;
import rivor.pdf.tools.convert.ArchivalConvert;
import rivor.pdf.tools.convert.ConvertTools;
import rivor.pdf.tools.convert.EbookConvert;
import rivor.pdf.tools.convert.OfficeConvert;
import rivor.pdf.tools.convert.PdfExport;
import rivor.pdf.tools.convert.WebConvert;
import rivor.pdf.tools.forms.FormDetection;
import rivor.pdf.tools.forms.FormTools;
import rivor.pdf.tools.info.DocumentTools;
import rivor.pdf.tools.info.InfoTool;
import rivor.pdf.tools.info.OutlineTools;
import rivor.pdf.tools.info.ScriptTool;
import rivor.pdf.tools.layout.LayoutTools;
import rivor.pdf.tools.pages.AutoRotateTool;
import rivor.pdf.tools.pages.AutoSplitTool;
import rivor.pdf.tools.pages.CombineTools;
import rivor.pdf.tools.pages.PageTools;
import rivor.pdf.tools.pages.SplitTools;
import rivor.pdf.tools.security.AreaRedaction;
import rivor.pdf.tools.security.RedactTool;
import rivor.pdf.tools.security.SanitizeTool;
import rivor.pdf.tools.security.SecurityTools;
import rivor.pdf.tools.signing.CertSign;
import rivor.pdf.tools.signing.SignatureCheck;
import rivor.pdf.tools.signing.Timestamps;

/**
 * The one registry of endpoint names the interface asks about. Each name is either served by
 * a tool of this server, done in the browser (needs nothing from us), or known but not
 * provided here; the availability answers and the router are both built from this table.
 */
public final class Endpoints {
    /** How an endpoint name is served. */
    public enum Kind { SERVER, BROWSER, NOT_PROVIDED }

    /** One registry entry. */
    public static final class Entry {
        public final String name;
        public final String path; // under /api/v1/, null for names that have no server path
        public final Kind kind;
        public final Tool tool;
        /** Outside programs the tool cannot work without. */
        public final List<String> programs;

        Entry(String name, String path, Kind kind, Tool tool) {
            this(name, path, kind, tool, List.of());
        }

        Entry(String name, String path, Kind kind, Tool tool, List<String> programs) {
            this.name = name;
            this.path = path;
            this.kind = kind;
            this.tool = tool;
            this.programs = List.copyOf(programs);
        }

        public boolean enabled() {
            return kind != Kind.NOT_PROVIDED && missingProgram() == null;
        }

        /** The first program the tool needs that is not installed, or null. */
        public String missingProgram() {
            return programs.isEmpty() ? null : Programs.firstMissing(programs);
        }
    }

    /** A tool: reads its form, writes its result into the request's work folder. */
    @FunctionalInterface
    public interface Tool {
        Result run(Form form, Work work) throws Exception;
    }

    /**
     * The availability reason of a name this server does not serve: the interface knows "CONFIG" (an
     * administrator switched it off, which no one did) and "DEPENDENCY" (what the tool needs is missing
     * from this server): the latter is what holds.
     */
    public static final String NOT_PROVIDED_REASON = "DEPENDENCY";

    public static final String NOT_PROVIDED_DETAIL = "This tool is not provided by the local processing server";

    /** The availability reason of a tool whose outside program is not installed. */
    public static final String DEPENDENCY_REASON = "DEPENDENCY";

    private static final Map<String, Entry> BY_NAME = new LinkedHashMap<>();
    private static final Map<String, Entry> BY_PATH = new LinkedHashMap<>();

    /**
     * Served here; unavailable while one of the outside programs it needs is missing. Every tool needs
     * qpdf: its inputs and results go through qpdf's structure check.
     */
    private static void server(String name, String path, Tool tool, String... programs) {
        List<String> needs = new ArrayList<>(List.of(Qpdf.PROGRAM));
        needs.addAll(List.of(programs));
        add(new Entry(name, path, Kind.SERVER, Repair.checked(tool), needs));
    }

    /** Served here by qpdf alone, which reads the inputs and writes the results (see Repair.checkedByQpdf). */
    private static void byQpdf(String name, String path, Tool tool) {
        add(new Entry(name, path, Kind.SERVER, Repair.checkedByQpdf(tool), List.of(Qpdf.PROGRAM)));
    }

    private static void browser(String name) {
        add(new Entry(name, null, Kind.BROWSER, null));
    }

    private static void missing(String name, String path) {
        add(new Entry(name, path, Kind.NOT_PROVIDED, null));
    }

    private static void add(Entry e) {
        if (BY_NAME.put(e.name, e) != null) throw new IllegalStateException("duplicate endpoint " + e.name);
        if (e.path != null && BY_PATH.put(e.path, e) != null) throw new IllegalStateException("duplicate path " + e.path);
    }

    static {
        // Served here.
        server("compress-pdf", "misc/compress-pdf", CompressTool::compress, "gs");
        server("merge-pdfs", "general/merge-pdfs", PageTools::merge);
        server("rotate-pdf", "general/rotate-pdf", PageTools::rotate);
        server("remove-pages", "general/remove-pages", PageTools::removePages);
        server("rearrange-pages", "general/rearrange-pages", PageTools::rearrange);
        byQpdf("split-pages", "general/split-pages", PageTools::splitPages);
        server("update-metadata", "misc/update-metadata", DocumentTools::updateMetadata);
        server("add-password", "security/add-password", SecurityTools::addPassword);
        server("remove-password", "security/remove-password", SecurityTools::removePassword);
        server("add-watermark", "security/add-watermark", SecurityTools::addWatermark);
        server("add-page-numbers", "misc/add-page-numbers", DocumentTools::addPageNumbers);
        server("img-to-pdf", "convert/img/pdf", ConvertTools::imagesToPdf);
        server("pdf-to-img", "convert/pdf/img", ConvertTools::pdfToImages);
        server("get-info-on-pdf", "security/get-info-on-pdf", InfoTool::info);

        // Done in the browser: the interface needs nothing from this server for them.
        browser("multi-tool");
        browser("view-pdf");
        browser("compare");
        browser("automate");
        browser("sign");
        browser("remove-annotations");
        browser("adjust-contrast");

        // Known to the interface, not provided by this server (yet).
        missing("text-editor-pdf", null);
        server("cert-sign", "security/cert-sign", CertSign::sign);
        server("timestamp-pdf", "security/timestamp-pdf", Timestamps::timestamp);
        server("add-image", "misc/add-image", StampTool::addImage);
        server("add-stamp", "misc/add-stamp", StampTool::addStamp);
        server("sanitize-pdf", "security/sanitize-pdf", SanitizeTool::sanitize);
        server("flatten", "misc/flatten", FlattenTool::flatten);
        server("unlock-pdf-forms", "misc/unlock-pdf-forms", FormTools::unlock);
        // The form editor works through the form calls below.
        browser("form-fill");
        server("form-fields-with-coordinates", "form/fields-with-coordinates", FormTools::fields);
        server("form-fill-values", "form/fill", FormTools::fill);
        server("form-extract-csv", "form/extract-csv", FormTools::extractCsv);
        server("form-extract-xlsx", "form/extract-xlsx", FormTools::extractXlsx);
        server("form-edit-fields", "form/edit-fields", FormTools::editFields);
        server("form-detection", "form/form-detection/detect", FormDetection::detect);
        server("validate-signature", "security/validate-signature", SignatureCheck::validate);
        server("edit-table-of-contents", "general/edit-table-of-contents", OutlineTools::edit);
        server("extract-bookmarks", "general/extract-bookmarks", OutlineTools::extract);
        server("crop", "general/crop", LayoutTools::crop);
        server("auto-rotate-pdf", "misc/auto-rotate-pdf", AutoRotateTool::autoRotate);
        server("split-pdf-by-sections", "general/split-pdf-by-sections", SplitTools::sections);
        server("split-by-size-or-count", "general/split-by-size-or-count", SplitTools::sizeOrCount);
        server("split-pdf-by-chapters", "general/split-pdf-by-chapters", SplitTools::chapters);
        server("auto-split-pdf", "misc/auto-split-pdf", AutoSplitTool::autoSplit, AutoSplitTool.PROGRAM);
        server("split-for-poster-print", "general/split-for-poster-print", SplitTools::poster);
        server("scale-pages", "general/scale-pages", LayoutTools::scalePages);
        server("multi-page-layout", "general/multi-page-layout", LayoutTools::multiPageLayout);
        server("booklet-imposition", "general/booklet-imposition", LayoutTools::booklet);
        server("pdf-to-single-page", "general/pdf-to-single-page", LayoutTools::singlePage);
        server("add-attachments", "misc/add-attachments", AttachmentTools::add);
        server("batch-process-attachments", "misc/batch-process-attachments", AttachmentTools::batch);
        server("list-attachments", "misc/list-attachments", AttachmentTools::list);
        server("extract-single-attachment", "misc/extract-single-attachment", AttachmentTools::extractOne);
        server("extract-attachments", "misc/extract-attachments", AttachmentTools::extractAll);
        server("rename-attachment", "misc/rename-attachment", AttachmentTools::rename);
        server("delete-attachment", "misc/delete-attachment", AttachmentTools::delete);
        server("create-portfolio", "misc/create-portfolio", CombineTools::portfolio);
        server("extract-images", "misc/extract-images", CleanupTools::extractImages);
        server("remove-blanks", "misc/remove-blanks", CleanupTools::removeBlanks);
        server("remove-image-pdf", "general/remove-image-pdf", CleanupTools::removeImages);
        server("remove-cert-sign", "security/remove-cert-sign", FlattenTool::removeCertSign);
        server("auto-rename", "misc/auto-rename", CleanupTools::autoRename);
        server("repair", "misc/repair", CleanupTools::repair, "gs");
        server("extract-image-scans", "misc/extract-image-scans", ImageScanTool::extract, WebP.PROGRAM);
        server("overlay-pdf", "general/overlay-pdfs", CombineTools::overlay);
        server("replace-invert-pdf", "misc/replace-invert-pdf", ColorTool::replaceInvert, "gs");
        server("show-javascript", "misc/show-javascript", ScriptTool::show);
        // The API description and its reference page (ApiDescription), served outside /api/v1/.
        add(new Entry("dev-api-docs", null, Kind.SERVER, null));
        missing("classify-and-label", "ai/tools/classify-and-label");
        server("ocr-pdf", "misc/ocr-pdf", OcrTool::ocr, "ocrmypdf", "tesseract", "gs");
        server("auto-redact", "security/auto-redact", RedactTool::autoRedact);
        server("redact", "security/redact", AreaRedaction::redactAreas);
        server("file-to-pdf", "convert/file/pdf", ConvertTools::fileToPdf, "soffice");
        server("svg-to-pdf", "convert/svg/pdf", ConvertTools::svgToPdf, "rsvg-convert");
        server("cbz-to-pdf", "convert/cbz/pdf", ConvertTools::cbzToPdf);
        server("pdf-to-cbz", "convert/pdf/cbz", ConvertTools::pdfToCbz);
        server("pdf-to-word", "convert/pdf/word", OfficeConvert::pdfToWord, "soffice");
        server("pdf-to-presentation", "convert/pdf/presentation", OfficeConvert::pdfToPresentation, "soffice");
        server("pdf-to-text", "convert/pdf/text", PdfExport::pdfToText, "pdftotext");
        server("pdf-to-csv", "convert/pdf/csv", PdfExport::pdfToCsv);
        server("pdf-to-xlsx", "convert/pdf/xlsx", PdfExport::pdfToXlsx);
        server("pdf-to-markdown", "convert/pdf/markdown", PdfExport::pdfToMarkdown);
        server("pdf-to-html", "convert/pdf/html", PdfExport::pdfToHtml, "pdftohtml");
        server("pdf-to-xml", "convert/pdf/xml", PdfExport::pdfToXml, "pdftohtml");
        server("pdf-to-pdfa", "convert/pdf/pdfa", ArchivalConvert::pdfToPdfa, "gs");
        server("pdf-to-ua", "convert/pdf/ua", AccessibleConvert::pdfToUa, "gs");
        server("accessibility-report", "security/accessibility-report", AccessibleConvert::report);
        server("html-to-pdf", "convert/html/pdf", WebConvert::htmlToPdf, "weasyprint");
        server("markdown-to-pdf", "convert/markdown/pdf", WebConvert::markdownToPdf, "pandoc", "weasyprint");
        server("eml-to-pdf", "convert/eml/pdf", WebConvert::emlToPdf, "weasyprint");
        server("cbr-to-pdf", "convert/cbr/pdf", ConvertTools::cbrToPdf, "unar", "lsar");
        missing("pdf-to-cbr", "convert/pdf/cbr");
        server("ebook-to-pdf", "convert/ebook/pdf", EbookConvert::ebookToPdf, "ebook-convert");
        server("pdf-to-epub", "convert/pdf/epub", EbookConvert::pdfToEpub, "ebook-convert");
        missing("pdf-to-text-editor", "convert/pdf/text-editor");
        missing("text-editor-to-pdf", "convert/text-editor/pdf");
    }

    private Endpoints() {}

    public static List<Entry> all() {
        return Collections.unmodifiableList(new ArrayList<>(BY_NAME.values()));
    }

    public static Entry byName(String name) {
        return name == null ? null : BY_NAME.get(name);
    }

    /** The entry for a path below /api/v1/ (without that prefix). */
    public static Entry byPath(String path) {
        return BY_PATH.get(path);
    }
}

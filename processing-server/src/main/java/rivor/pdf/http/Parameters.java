package rivor.pdf.http;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The request fields each served endpoint reads, with their kinds: what the API description lists
 * and what the interface's panels may send. Every tool also takes the fields of {@link #COMMON}
 * (the input's password and the caller's file ids, read before the tool runs). A name ending in "*"
 * stands for every field that begins with it.
 */
public final class Parameters {
    /** One request field. */
    public static final class Field {
        public final String name;
        /** file, files, string, strings (repeated), boolean, integer or number. */
        public final String kind;
        public final boolean required;

        Field(String name, String kind, boolean required) {
            this.name = name;
            this.kind = kind;
            this.required = required;
        }

        boolean matches(String asked) {
            return name.endsWith("*") ? asked.startsWith(name.substring(0, name.length() - 1)) : name.equals(asked);
        }
    }

    public static final List<Field> COMMON = parse("password clientFileIds");

    private static final Map<String, List<Field>> BY_NAME = new LinkedHashMap<>();

    private static final String PDF = "fileInput:file! ";
    private static final String ATTACH = "attachments:files convertToPdfA3b:boolean ";
    private static final String EMAIL = "maxAttachmentSizeMB:integer downloadHtml:boolean includeAttachments:boolean includeAllRecipients:boolean ";
    private static final String EBOOK = "embedAllFonts:boolean includeTableOfContents:boolean includePageNumbers:boolean optimizeForEbook:boolean ";
    private static final String PERMISSIONS = "preventAssembly:boolean preventExtractContent:boolean preventExtractForAccessibility:boolean "
            + "preventFillInForm:boolean preventModify:boolean preventModifyAnnotations:boolean preventPrinting:boolean "
            + "preventPrintingFaithful:boolean ";
    private static final String IMAGES = "fitOption colorType autoRotate:boolean ";

    static {
        declare("compress-pdf", PDF + "optimizeLevel:integer grayscale:boolean lineArt:boolean lineArtThreshold:integer "
                + "lineArtEdgeLevel:integer expectedOutputSize linearize:boolean");
        declare("merge-pdfs", "fileInput:files! sortType removeCertSign:boolean generateToc:boolean");
        declare("rotate-pdf", PDF + "angle:integer");
        declare("remove-pages", PDF + "pageNumbers!");
        declare("rearrange-pages", PDF + "customMode pageNumbers");
        declare("split-pages", PDF + "pageNumbers!");
        declare("update-metadata", PDF + "deleteAll:boolean title author subject keywords creator producer creationDate "
                + "modificationDate trapped allRequestParams[customKey* allRequestParams[customValue*");
        declare("add-password", PDF + "ownerPassword keyLength:integer " + PERMISSIONS);
        declare("remove-password", PDF);
        declare("add-watermark", PDF + "watermarkType watermarkText watermarkImage:file alphabet fontSize:number rotation:number "
                + "opacity:number widthSpacer:number heightSpacer:number customColor convertPDFToImage:boolean");
        declare("add-page-numbers", PDF + "position:integer fontSize:number startingNumber:integer zeroPad:integer customText "
                + "pagesToNumber customMargin fontType");
        declare("img-to-pdf", "fileInput:files! " + IMAGES);
        declare("pdf-to-img", PDF + "imageFormat colorType dpi:integer singleOrMultiple pageNumbers");
        declare("get-info-on-pdf", PDF);
        declare("cert-sign", PDF + "signMode certType privateKeyFile:file certFile:file p12File:file jksFile:file alias "
                + "pkcs11LibraryPath pkcs11Slot showSignature:boolean reason location name pageNumber:integer showLogo:boolean");
        declare("timestamp-pdf", PDF + "tsaUrl!");
        declare("add-image", PDF + "imageFile:file! x:number y:number width:number height:number everyPage:boolean");
        declare("add-stamp", PDF + "stampType stampText stampImage:file alphabet fontSize:number rotation:number opacity:number "
                + "position:integer overrideX:number overrideY:number customMargin customColor pageNumbers");
        declare("sanitize-pdf", PDF + "removeJavaScript:boolean removeEmbeddedFiles:boolean removeXMPMetadata:boolean "
                + "removeMetadata:boolean removeLinks:boolean removeFonts:boolean");
        declare("flatten", PDF + "flattenOnlyForms:boolean renderDpi:integer");
        declare("unlock-pdf-forms", PDF);
        declare("form-fields-with-coordinates", PDF);
        declare("form-fill-values", PDF + "data flatten:boolean");
        declare("form-extract-csv", PDF + "data");
        declare("form-extract-xlsx", PDF + "data");
        declare("form-edit-fields", PDF + "edits!");
        declare("form-detection", "file:file! applyToPdf:boolean confThreshold:number");
        declare("validate-signature", PDF + "certFile:file");
        declare("edit-table-of-contents", PDF + "bookmarkData replaceExisting:boolean");
        declare("extract-bookmarks", PDF);
        declare("crop", PDF + "autoCrop:boolean pageNumbers x:number y:number width:number height:number");
        declare("auto-rotate-pdf", PDF + "detectionMode confidenceThreshold:number inferUndetected:boolean dryRun:boolean");
        declare("split-pdf-by-sections", PDF + "horizontalDivisions:integer verticalDivisions:integer merge:boolean splitMode pageNumbers");
        declare("split-by-size-or-count", PDF + "splitType:integer splitValue!");
        declare("split-pdf-by-chapters", PDF + "bookmarkLevel:integer includeMetadata:boolean allowDuplicates:boolean");
        declare("auto-split-pdf", PDF + "duplexMode:boolean");
        declare("split-for-poster-print", PDF + "pageSize xFactor:integer yFactor:integer rightToLeft:boolean");
        declare("scale-pages", PDF + "scaleFactor:number pageSize orientation");
        declare("multi-page-layout", PDF + "mode pagesPerSheet:integer rows:integer cols:integer orientation innerMargin:number "
                + "topMargin:number bottomMargin:number leftMargin:number rightMargin:number arrangement readingDirection "
                + "addBorder:boolean borderWidth:number");
        declare("booklet-imposition", PDF + "pagesPerSheet:integer spineLocation addBorder:boolean addGutter:boolean gutterSize:number "
                + "doubleSided:boolean duplexPass flipOnShortEdge:boolean");
        declare("pdf-to-single-page", PDF);
        declare("add-attachments", PDF + ATTACH);
        declare("batch-process-attachments", PDF + ATTACH + "opsJson");
        declare("list-attachments", PDF);
        declare("extract-single-attachment", PDF + "attachmentName!");
        declare("extract-attachments", PDF);
        declare("rename-attachment", PDF + "attachmentName! newName! convertToPdfA3b:boolean");
        declare("delete-attachment", PDF + "attachmentName! convertToPdfA3b:boolean");
        declare("create-portfolio", "fileInput:files files:files coverTitle");
        declare("extract-images", PDF + "format");
        declare("remove-blanks", PDF + "threshold:integer whitePercent:number includeBlankPages:boolean");
        declare("remove-image-pdf", PDF);
        declare("remove-cert-sign", PDF);
        declare("auto-rename", PDF + "useFirstTextAsFallback:boolean");
        declare("repair", PDF);
        declare("extract-image-scans", PDF + "angleThreshold:number tolerance:integer minArea:integer minContourArea:integer "
                + "borderSize:integer");
        declare("overlay-pdf", PDF + "overlayFiles:files! overlayMode overlayPosition:integer counts:strings");
        declare("replace-invert-pdf", PDF + "replaceAndInvertOption highContrastColorCombination textColor backGroundColor");
        declare("show-javascript", PDF);
        declare("ocr-pdf", PDF + "languages:strings! ocrType ocrRenderType sidecar:boolean deskew:boolean clean:boolean "
                + "cleanFinal:boolean removeImagesAfter:boolean");
        declare("redact", PDF + "areas!");
        declare("auto-redact", PDF + "listOfText useRegex:boolean wholeWordSearch:boolean caseSensitive:boolean redactColor "
                + "customPadding:number convertPDFToImage:boolean");
        declare("file-to-pdf", "fileInput:files! combineIntoSinglePdf:boolean zoom:number " + IMAGES + EMAIL + EBOOK);
        declare("svg-to-pdf", "fileInput:files! combineIntoSinglePdf:boolean");
        declare("cbz-to-pdf", PDF + "optimizeForEbook:boolean");
        declare("pdf-to-cbz", PDF + "dpi:integer");
        declare("pdf-to-word", PDF + "outputFormat");
        declare("pdf-to-presentation", PDF + "outputFormat");
        declare("pdf-to-text", PDF + "outputFormat");
        declare("pdf-to-csv", PDF + "pageNumbers");
        declare("pdf-to-xlsx", PDF + "pageNumbers");
        declare("pdf-to-markdown", PDF);
        declare("pdf-to-html", PDF);
        declare("pdf-to-xml", PDF);
        declare("pdf-to-pdfa", PDF + "outputFormat strict:boolean");
        declare("pdf-to-ua", PDF + "profile language overrideLanguage:boolean title embedFonts:boolean altText");
        declare("accessibility-report", PDF + "profile");
        declare("html-to-pdf", PDF + "zoom:number");
        declare("markdown-to-pdf", PDF + "zoom:number");
        declare("eml-to-pdf", PDF + EMAIL);
        declare("cbr-to-pdf", PDF + "optimizeForEbook:boolean");
        declare("ebook-to-pdf", PDF + EBOOK);
        declare("pdf-to-epub", PDF + "outputFormat targetDevice detectChapters:boolean");
    }

    private Parameters() {}

    private static void declare(String endpoint, String fields) {
        if (BY_NAME.put(endpoint, parse(fields)) != null) throw new IllegalStateException("fields of " + endpoint + " declared twice");
    }

    /** "name[:kind][!]" separated by blanks; the kind is string unless given, "!" marks a field that must be sent. */
    private static List<Field> parse(String fields) {
        List<Field> out = new ArrayList<>();
        for (String f : fields.trim().split("\\s+")) {
            boolean required = f.endsWith("!");
            if (required) f = f.substring(0, f.length() - 1);
            int colon = f.indexOf(':');
            out.add(new Field(colon < 0 ? f : f.substring(0, colon), colon < 0 ? "string" : f.substring(colon + 1), required));
        }
        return List.copyOf(out);
    }

    /** The fields an endpoint reads, the common ones not included; null when none are declared. */
    public static List<Field> of(String endpoint) {
        return BY_NAME.get(endpoint);
    }

    /** Whether an endpoint reads a field of this name (the common ones and the input's other name included). */
    public static boolean declares(String endpoint, String field) {
        List<Field> own = BY_NAME.get(endpoint);
        if (own == null) return false;
        if (field.equals("file") || field.equals("fileInput")) return true;
        for (Field f : COMMON) if (f.matches(field)) return true;
        for (Field f : own) if (f.matches(field)) return true;
        return false;
    }
}

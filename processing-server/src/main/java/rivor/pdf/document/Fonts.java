package rivor.pdf.document;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import org.apache.fontbox.ttf.TrueTypeCollection;
import org.apache.fontbox.ttf.TrueTypeFont;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.font.PDFont;
import org.apache.pdfbox.pdmodel.font.PDType0Font;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import rivor.pdf.http.ApiError;

/**
 * Fonts for text the tools draw: a standard font when it can show the text, else a system font (or a font
 * of a TrueType collection) that can, embedded as a subset.
 */
public final class Fonts {
    private static final List<String> LATIN = List.of(
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    private static final List<String> CJK = List.of(
            "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
            "/usr/share/fonts/truetype/arphic/uming.ttc");
    private static final Map<String, List<String>> BY_ALPHABET = Map.of(
            "roman", LATIN,
            "arabic", List.of("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
            "thai", List.of("/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf",
                    "/usr/share/fonts/truetype/tlwg/Garuda.ttf",
                    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"),
            "japanese", CJK,
            "chinese", CJK,
            "korean", List.of("/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"));

    private Fonts() {}

    /** A font that can show every character of the text for the alphabet, or a clear refusal. */
    public static PDFont forText(PDDocument doc, String alphabet, String text) throws IOException {
        String key = alphabet == null || alphabet.isEmpty() ? "roman" : alphabet.toLowerCase(Locale.ROOT);
        List<String> files = BY_ALPHABET.get(key);
        if (files == null) throw ApiError.badRequest("Unknown alphabet '" + alphabet + "'");
        if (key.equals("roman") && canShow(PDType1Font.HELVETICA, text)) return PDType1Font.HELVETICA;
        PDFont font = firstThatShows(doc, files, text);
        if (font != null) return font;
        throw new ApiError(400, "no-font", "This server has no font that can show the text for the alphabet '" + key + "'");
    }

    /** The first font of the files (single fonts or TrueType collections) that can show the text, embedded as a subset; or null. */
    static PDFont firstThatShows(PDDocument doc, List<String> files, String text) throws IOException {
        for (String f : files) {
            Path p = Path.of(f);
            if (!Files.isRegularFile(p)) continue;
            PDFont font = f.toLowerCase(Locale.ROOT).endsWith(".ttc") ? fromCollection(doc, p, text) : PDType0Font.load(doc, p.toFile());
            if (font != null && canShow(font, text)) return font;
        }
        return null;
    }

    /** The first font of a collection that can show the text; the collection stays open until the document closes. */
    private static PDFont fromCollection(PDDocument doc, Path p, String text) throws IOException {
        TrueTypeCollection ttc = new TrueTypeCollection(p.toFile());
        PDFont[] found = {null};
        TrueTypeFont[] kept = {null};
        try {
            ttc.processAllFonts(ttf -> {
                if (found[0] != null) return;
                PDFont f = PDType0Font.load(doc, ttf, true);
                if (canShow(f, text)) {
                    found[0] = f;
                    kept[0] = ttf;
                }
            });
        } catch (IOException | RuntimeException e) {
            ttc.close();
            throw e;
        }
        if (kept[0] == null) ttc.close();
        else doc.registerTrueTypeFontForClosing(kept[0]); // closes the collection's file with the document
        return found[0];
    }

    static boolean canShow(PDFont font, String text) {
        try {
            for (String line : text.split("\n")) font.encode(line);
            return true;
        } catch (IllegalArgumentException | IllegalStateException | IOException e) {
            return false;
        }
    }

    /** Characters the font cannot show become "?". */
    public static String encodable(PDFont font, String text) {
        if (canShow(font, text)) return text;
        StringBuilder sb = new StringBuilder();
        text.codePoints().forEach(cp -> {
            String s = new String(Character.toChars(cp));
            sb.append(canShow(font, s) ? s : "?");
        });
        return sb.toString();
    }
}

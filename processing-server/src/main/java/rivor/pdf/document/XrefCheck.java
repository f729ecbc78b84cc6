package rivor.pdf.document;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * An in-process look at a file this server wrote with a classic cross-reference table: every
 * entry in use points at its object, and the trailer's /Size is one more than the highest object
 * number. Used where starting qpdf would cost more than the work itself (large batches).
 */
final class XrefCheck {
    /** The answer for files this check cannot judge (cross-reference streams, updates): use qpdf. */
    static final String UNKNOWN = "unknown";

    private static final Pattern START = Pattern.compile("startxref\\s+(\\d+)\\s+%%EOF\\s*$");
    private static final Pattern SIZE = Pattern.compile("/Size\\s+(\\d+)");

    private XrefCheck() {}

    /** null when sound, UNKNOWN when not judged here, else the fault. */
    static String check(Path pdf) throws IOException {
        try (RandomAccessFile f = new RandomAccessFile(pdf.toFile(), "r")) {
            long len = f.length();
            String tail = read(f, Math.max(0, len - 64), (int) Math.min(64, len));
            Matcher m = START.matcher(tail);
            if (!m.find()) return UNKNOWN;
            long xref = Long.parseLong(m.group(1));
            if (xref <= 0 || xref >= len) return "the cross-reference offset points outside the file";
            String table = read(f, xref, (int) Math.min(len - xref, 64L << 20));
            if (!table.startsWith("xref")) return UNKNOWN;
            int pos = 4;
            long highest = 0;
            while (true) {
                while (pos < table.length() && Character.isWhitespace(table.charAt(pos))) pos++;
                if (table.startsWith("trailer", pos)) break;
                int eol = table.indexOf('\n', pos);
                if (eol < 0) return "the cross-reference table ends early";
                String[] head = table.substring(pos, eol).trim().split("\\s+");
                if (head.length != 2) return "unreadable cross-reference section";
                long first = Long.parseLong(head[0]);
                int count = Integer.parseInt(head[1]);
                pos = eol + 1;
                for (int i = 0; i < count; i++, pos += 20) {
                    if (pos + 20 > table.length()) return "the cross-reference table ends early";
                    String entry = table.substring(pos, pos + 18);
                    if (entry.charAt(17) != 'n') continue;
                    long number = first + i;
                    long offset = Long.parseLong(entry.substring(0, 10));
                    String at = read(f, offset, (int) Math.min(32, len - offset));
                    if (!at.startsWith(number + " ")) return "object " + number + " is not where the table says";
                    highest = Math.max(highest, number);
                }
            }
            Matcher size = SIZE.matcher(table.substring(pos));
            if (!size.find()) return "the trailer has no /Size";
            if (table.substring(pos).contains("/Prev")) return UNKNOWN;
            if (Long.parseLong(size.group(1)) != highest + 1) {
                return "reported number of objects (" + size.group(1) + ") is not one plus the highest object number ("
                        + highest + ")";
            }
            return null;
        } catch (NumberFormatException | StringIndexOutOfBoundsException e) {
            return "unreadable cross-reference table";
        }
    }

    private static String read(RandomAccessFile f, long at, int n) throws IOException {
        byte[] b = new byte[n];
        f.seek(at);
        f.readFully(b);
        return new String(b, StandardCharsets.ISO_8859_1);
    }
}

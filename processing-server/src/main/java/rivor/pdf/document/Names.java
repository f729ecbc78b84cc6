package rivor.pdf.document;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Locale;

/** File-name helpers: cleaning uploaded names, result names and the Content-Disposition value. */
public final class Names {
    private Names() {}

    /** The last path component of a name a client sent, without control characters; "file" when nothing is left. */
    public static String clean(String raw) {
        if (raw == null) return "file";
        String s = raw.replace('\\', '/');
        s = s.substring(s.lastIndexOf('/') + 1);
        StringBuilder sb = new StringBuilder();
        s.codePoints().filter(cp -> cp >= 0x20 && cp != 0x7f).forEach(sb::appendCodePoint);
        String t = sb.toString().trim();
        if (t.isEmpty() || t.equals(".") || t.equals("..")) return "file";
        return t.length() > 200 ? t.substring(0, 200) : t;
    }

    public static String extension(String name) {
        int dot = name.lastIndexOf('.');
        return dot <= 0 ? "" : name.substring(dot + 1).toLowerCase(Locale.ROOT);
    }

    public static String base(String name) {
        int dot = name.lastIndexOf('.');
        return dot <= 0 ? name : name.substring(0, dot);
    }

    /** attachment; filename="..." ; filename*=UTF-8''...  The quoted name is percent-encoded too, so a
     *  client that reads only the first filename parameter and percent-decodes it gets the right name. */
    public static String contentDisposition(String name) {
        String enc = percentEncode(name);
        return "attachment; filename=\"" + enc + "\"; filename*=UTF-8''" + enc;
    }

    static String percentEncode(String s) {
        StringBuilder sb = new StringBuilder();
        for (byte b : s.getBytes(StandardCharsets.UTF_8)) {
            int c = b & 0xff;
            boolean safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || "-._~!$&+^`|()[]{},=@#".indexOf(c) >= 0;
            if (safe) sb.append((char) c);
            else sb.append('%').append(String.format("%02X", c));
        }
        return sb.toString();
    }

    public static String percentDecode(String s) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '%' && i + 2 < s.length()) {
                try {
                    out.write(Integer.parseInt(s.substring(i + 1, i + 3), 16));
                    i += 2;
                    continue;
                } catch (NumberFormatException ignored) {
                    // not an escape: keep the character
                }
            }
            byte[] bs = String.valueOf(c).getBytes(StandardCharsets.UTF_8);
            out.write(bs, 0, bs.length);
        }
        return out.toString(StandardCharsets.UTF_8);
    }

    public static String formatBytes(long n) {
        if (n < 1024) return n + " B";
        String[] units = {"KB", "MB", "GB", "TB"};
        double v = n;
        int u = -1;
        while (v >= 1024 && u < units.length - 1) {
            v /= 1024;
            u++;
        }
        return String.format(Locale.ROOT, "%.1f %s", v, units[u]);
    }
}

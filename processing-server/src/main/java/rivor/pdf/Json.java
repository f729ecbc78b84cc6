package rivor.pdf;

import java.util.ArrayList;
import java.util.Collection;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** A small JSON writer (ordered objects) and a reader for the one JSON input we take: a list of texts. */
public final class Json {
    private Json() {}

    public static Obj object() {
        return new Obj();
    }

    /** An ordered JSON object under construction. */
    public static final class Obj {
        private final Map<String, Object> map = new LinkedHashMap<>();

        public Obj put(String key, Object value) {
            map.put(key, value);
            return this;
        }

        public Map<String, Object> map() {
            return map;
        }

        @Override
        public String toString() {
            StringBuilder sb = new StringBuilder();
            write(sb, this);
            return sb.toString();
        }
    }

    public static String write(Object v) {
        StringBuilder sb = new StringBuilder();
        write(sb, v);
        return sb.toString();
    }

    private static void write(StringBuilder sb, Object v) {
        if (v == null) {
            sb.append("null");
        } else if (v instanceof Obj) {
            write(sb, ((Obj) v).map);
        } else if (v instanceof Map) {
            sb.append('{');
            boolean first = true;
            for (Map.Entry<?, ?> e : ((Map<?, ?>) v).entrySet()) {
                if (!first) sb.append(',');
                first = false;
                quote(sb, String.valueOf(e.getKey()));
                sb.append(':');
                write(sb, e.getValue());
            }
            sb.append('}');
        } else if (v instanceof Collection) {
            sb.append('[');
            boolean first = true;
            for (Object o : (Collection<?>) v) {
                if (!first) sb.append(',');
                first = false;
                write(sb, o);
            }
            sb.append(']');
        } else if (v instanceof Boolean) {
            sb.append(v);
        } else if (v instanceof Double || v instanceof Float) {
            double d = ((Number) v).doubleValue();
            if (Double.isFinite(d)) sb.append(d == Math.rint(d) && Math.abs(d) < 1e15 ? String.valueOf((long) d) : String.valueOf(d));
            else sb.append("null");
        } else if (v instanceof Number) {
            sb.append(v);
        } else {
            quote(sb, v.toString());
        }
    }

    private static void quote(StringBuilder sb, String s) {
        sb.append('"');
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            switch (c) {
                case '"': sb.append("\\\""); break;
                case '\\': sb.append("\\\\"); break;
                case '\n': sb.append("\\n"); break;
                case '\r': sb.append("\\r"); break;
                case '\t': sb.append("\\t"); break;
                default:
                    if (c < 0x20 || c == 0x2028 || c == 0x2029) sb.append(String.format("\\u%04x", (int) c));
                    else sb.append(c);
            }
        }
        sb.append('"');
    }

    /**
     * Reads a JSON list whose items are texts or numbers (numbers are kept as their text).
     * Returns null when the text is not such a list.
     */
    public static List<String> readTextList(String text) {
        if (text == null) return null;
        String s = text.trim();
        int[] pos = {0};
        List<String> out = new ArrayList<>();
        try {
            expect(s, pos, '[');
            skipWs(s, pos);
            if (peek(s, pos) == ']') {
                pos[0]++;
            } else {
                while (true) {
                    skipWs(s, pos);
                    char c = peek(s, pos);
                    if (c == '"') out.add(readString(s, pos));
                    else out.add(readBare(s, pos));
                    skipWs(s, pos);
                    char d = s.charAt(pos[0]++);
                    if (d == ']') break;
                    if (d != ',') return null;
                }
            }
            skipWs(s, pos);
            return pos[0] == s.length() ? out : null;
        } catch (RuntimeException e) {
            return null;
        }
    }

    private static char peek(String s, int[] pos) {
        return s.charAt(pos[0]);
    }

    private static void skipWs(String s, int[] pos) {
        while (pos[0] < s.length() && Character.isWhitespace(s.charAt(pos[0]))) pos[0]++;
    }

    private static void expect(String s, int[] pos, char c) {
        skipWs(s, pos);
        if (s.charAt(pos[0]++) != c) throw new IllegalArgumentException("expected " + c);
    }

    private static String readBare(String s, int[] pos) {
        int start = pos[0];
        while (pos[0] < s.length() && "-+.0123456789eE".indexOf(s.charAt(pos[0])) >= 0) pos[0]++;
        if (pos[0] == start) throw new IllegalArgumentException("expected a value");
        return s.substring(start, pos[0]);
    }

    private static String readString(String s, int[] pos) {
        pos[0]++;
        StringBuilder sb = new StringBuilder();
        while (true) {
            char c = s.charAt(pos[0]++);
            if (c == '"') return sb.toString();
            if (c != '\\') {
                sb.append(c);
                continue;
            }
            char e = s.charAt(pos[0]++);
            switch (e) {
                case 'n': sb.append('\n'); break;
                case 't': sb.append('\t'); break;
                case 'r': sb.append('\r'); break;
                case 'b': sb.append('\b'); break;
                case 'f': sb.append('\f'); break;
                case 'u':
                    sb.append((char) Integer.parseInt(s.substring(pos[0], pos[0] + 4), 16));
                    pos[0] += 4;
                    break;
                default: sb.append(e);
            }
        }
    }
}

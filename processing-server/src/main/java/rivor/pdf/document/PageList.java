package rivor.pdf.document;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.TreeSet;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Limits;

/**
 * Page lists as tool fields carry them: comma-separated parts, each "all", a page number,
 * a range "a-b" or an open range "a-", or a formula in n such as "2n+1" or "3(n-1)".
 * Formulas are parsed by a small grammar (digits, n, + - * / and parentheses) and evaluated
 * for n = 0, 1, 2, ...; nothing is ever run as code.
 */
public final class PageList {
    private PageList() {}

    /** Longest page list text taken, in characters. */
    public static final int MAX_TEXT = 256 * 1024;
    /** Most pages a list may name in all (repeats counted), at the least; long documents get ten per page. */
    static final int MIN_MAX_ENTRIES = 10_000;
    /** Formula work of one list: characters evaluated, summed over every n of every formula. */
    static final long MAX_FORMULA_WORK = 20_000_000L;

    /** Pages in the order written (ranges expanded, formulas ascending); pages beyond the document are dropped. */
    public static List<Integer> parse(String text, int pageCount) {
        if (text == null || text.isBlank()) throw ApiError.badRequest("The page list is empty");
        if (text.length() > MAX_TEXT) {
            throw tooLarge("The page list is too long (" + text.length() + " characters; at most " + MAX_TEXT + ")");
        }
        long maxEntries = Math.max(MIN_MAX_ENTRIES, 10L * pageCount);
        long formulaWork = 0;
        List<Integer> out = new ArrayList<>() {
            @Override
            public boolean add(Integer p) {
                if (size() >= maxEntries) {
                    throw tooLarge("The page list names more than " + maxEntries + " pages");
                }
                return super.add(p);
            }
        };
        String[] parts = text.split(",", -1);
        for (String raw : parts) {
            Limits.checkpoint();
            String part = raw.replaceAll("\\s+", "").toLowerCase(Locale.ROOT);
            if (part.isEmpty()) throw invalid(text, raw);
            if (part.equals("all")) {
                for (int p = 1; p <= pageCount; p++) out.add(p);
            } else if (part.matches("\\d+")) {
                int p = page(part, text);
                if (p <= pageCount) out.add(p);
            } else if (part.matches("\\d+-\\d*")) {
                int dash = part.indexOf('-');
                int a = page(part.substring(0, dash), text);
                int b = dash == part.length() - 1 ? pageCount : page(part.substring(dash + 1), text);
                if (a <= b) {
                    for (int p = a; p <= Math.min(b, pageCount); p++) out.add(p);
                } else {
                    for (int p = Math.min(a, pageCount); p >= b; p--) out.add(p);
                }
            } else if (part.indexOf('n') >= 0 && part.matches("[0-9n+\\-*/()]+")) {
                formulaWork += (pageCount + 1L) * part.length();
                if (formulaWork > MAX_FORMULA_WORK) {
                    throw tooLarge("The page list's formulas ask for too much work on " + pageCount + " pages; "
                            + "use fewer or shorter formulas");
                }
                Formula f = new Formula(part, text);
                for (int n = 0; n <= pageCount; n++) {
                    if ((n & 4095) == 4095) Limits.checkpoint();
                    Long v = f.eval(n);
                    if (v != null && v >= 1 && v <= pageCount) out.add(v.intValue());
                }
            } else {
                throw invalid(text, raw);
            }
        }
        return out;
    }

    /** The distinct pages, ascending. */
    public static TreeSet<Integer> parseSet(String text, int pageCount) {
        return new TreeSet<>(parse(text, pageCount));
    }

    private static int page(String digits, String text) {
        if (digits.length() > 1 && digits.startsWith("0") || digits.length() > 9) throw invalid(text, digits);
        int p = Integer.parseInt(digits);
        if (p < 1) throw ApiError.badRequest("Page numbers start at 1 (in '" + text + "')");
        return p;
    }

    private static ApiError tooLarge(String message) {
        return new ApiError(413, "page-list-too-large", message);
    }

    private static ApiError invalid(String text, String part) {
        return ApiError.badRequest("Invalid page list '" + abbreviate(text) + "': cannot read '" + abbreviate(part.trim()) + "'");
    }

    private static String abbreviate(String s) {
        return s.length() <= 200 ? s : s.substring(0, 200) + "...";
    }

    /** expr := term {(+|-) term}; term := factor {(*|/|implicit) factor}; factor := -factor | number | n | (expr) */
    static final class Formula {
        private final String s;
        private final String text;
        private int pos;
        private long n;

        Formula(String s, String text) {
            this.s = s;
            this.text = text;
            eval(1); // syntax check once
        }

        Long eval(long nValue) {
            n = nValue;
            pos = 0;
            try {
                long v = expr();
                if (pos != s.length()) throw invalid(text, s);
                return v;
            } catch (ArithmeticException e) {
                return null; // overflow or division by zero: no page for this n
            }
        }

        private long expr() {
            long v = term();
            while (pos < s.length() && (s.charAt(pos) == '+' || s.charAt(pos) == '-')) {
                char op = s.charAt(pos++);
                long r = term();
                v = op == '+' ? Math.addExact(v, r) : Math.subtractExact(v, r);
            }
            return v;
        }

        private long term() {
            long v = factor();
            while (pos < s.length()) {
                char c = s.charAt(pos);
                if (c == '*' || c == '/') {
                    pos++;
                    long r = factor();
                    if (c == '*') v = Math.multiplyExact(v, r);
                    else v = Math.floorDiv(v, r);
                } else if (c == 'n' || c == '(' || Character.isDigit(c)) {
                    v = Math.multiplyExact(v, factor());
                } else {
                    break;
                }
            }
            return v;
        }

        private long factor() {
            if (pos >= s.length()) throw invalid(text, s);
            char c = s.charAt(pos);
            if (c == '-') {
                pos++;
                return Math.negateExact(factor());
            }
            if (c == 'n') {
                pos++;
                return n;
            }
            if (c == '(') {
                pos++;
                long v = expr();
                if (pos >= s.length() || s.charAt(pos) != ')') throw invalid(text, s);
                pos++;
                return v;
            }
            int start = pos;
            while (pos < s.length() && Character.isDigit(s.charAt(pos))) pos++;
            if (start == pos || pos - start > 9) throw invalid(text, s);
            return Long.parseLong(s.substring(start, pos));
        }
    }
}

package rivor.pdf.http;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import rivor.pdf.document.Names;

/** The fields and files of one tool request. */
public final class Form {
    /** One uploaded file, already on disk in the request's temporary folder. */
    public static final class Upload {
        public final String field;
        public final String name;
        public final String contentType;
        public final Path path;
        public final long size;

        public Upload(String field, String name, String contentType, Path path, long size) {
            this.field = field;
            this.name = name;
            this.contentType = contentType;
            this.path = path;
            this.size = size;
        }

        public String extension() {
            return Names.extension(name);
        }
    }

    private final Map<String, List<String>> texts = new LinkedHashMap<>();
    private final List<Upload> files = new ArrayList<>();
    /** Every field name a tool asked for, to hold against the fields its endpoint declares. */
    private final java.util.Set<String> asked = java.util.Collections.synchronizedSet(new java.util.LinkedHashSet<>());

    void addText(String name, String value) {
        texts.computeIfAbsent(name, k -> new ArrayList<>()).add(value);
    }

    void addFile(Upload u) {
        files.add(u);
    }

    /** Puts a repaired copy in the place of an uploaded file. */
    public void replaceFile(Upload old, Path repaired) throws java.io.IOException {
        int i = files.indexOf(old);
        if (i < 0) throw new IllegalArgumentException("not an upload of this form");
        files.set(i, new Upload(old.field, old.name, old.contentType, repaired, java.nio.file.Files.size(repaired)));
    }

    /** Gives an upload another name (the extension its content showed it to have). */
    public void rename(Upload old, String name) {
        int i = files.indexOf(old);
        if (i < 0) throw new IllegalArgumentException("not an upload of this form");
        files.set(i, new Upload(old.field, name, old.contentType, old.path, old.size));
    }

    /** Every uploaded file, in order. */
    public List<Upload> allFiles() {
        return new ArrayList<>(files);
    }

    /** The field names asked for so far. */
    List<String> asked() {
        synchronized (asked) {
            return new ArrayList<>(asked);
        }
    }

    int partCount() {
        int n = files.size();
        for (List<String> l : texts.values()) n += l.size();
        return n;
    }

    public Map<String, List<String>> texts() {
        return texts;
    }

    /** The first value of a text field, trimmed; null when absent. */
    public String text(String name) {
        asked.add(name);
        List<String> l = texts.get(name);
        return l == null || l.isEmpty() ? null : l.get(0).trim();
    }

    public String text(String name, String dflt) {
        String v = text(name);
        return v == null || v.isEmpty() ? dflt : v;
    }

    public String required(String name) {
        String v = text(name);
        if (v == null || v.isEmpty()) throw ApiError.missingField(name);
        return v;
    }

    public boolean bool(String name, boolean dflt) {
        String v = text(name);
        if (v == null || v.isEmpty()) return dflt;
        switch (v.toLowerCase(Locale.ROOT)) {
            case "true": case "on": case "1": case "yes": return true;
            case "false": case "off": case "0": case "no": return false;
            default: throw ApiError.badRequest("Field '" + name + "' must be true or false, got '" + v + "'");
        }
    }

    public double number(String name, double dflt) {
        String v = text(name);
        if (v == null || v.isEmpty()) return dflt;
        try {
            double d = Double.parseDouble(v);
            if (!Double.isFinite(d)) throw new NumberFormatException();
            return d;
        } catch (NumberFormatException e) {
            throw ApiError.badRequest("Field '" + name + "' must be a number, got '" + v + "'");
        }
    }

    public int integer(String name, int dflt) {
        double d = number(name, dflt);
        if (d != Math.rint(d) || Math.abs(d) > Integer.MAX_VALUE) {
            throw ApiError.badRequest("Field '" + name + "' must be a whole number");
        }
        return (int) d;
    }

    public List<Upload> files(String... fieldNames) {
        asked.addAll(List.of(fieldNames));
        List<Upload> out = new ArrayList<>();
        for (Upload u : files) {
            for (String f : fieldNames) if (u.field.equals(f)) out.add(u);
        }
        return out;
    }

    /** The one input file of a single-file tool ("fileInput", or "file" for the few that use it). */
    public Upload singleFile() {
        List<Upload> l = files("fileInput", "file");
        if (l.isEmpty()) throw ApiError.missingField("fileInput");
        if (l.get(0).size == 0) throw ApiError.invalidFile(l.get(0).name, "the file is empty", List.of());
        return l.get(0);
    }

    /** The caller's id of the i-th input, when it sent "clientFileIds"; otherwise none. */
    public List<String> clientIdOf(int index) {
        List<String> ids = Json.readTextList(text("clientFileIds"));
        if (ids == null || index < 0 || index >= ids.size()) return List.of();
        return List.of(ids.get(index));
    }
}

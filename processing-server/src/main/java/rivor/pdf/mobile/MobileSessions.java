package rivor.pdf.mobile;

import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Base64;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.UUID;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.stream.ImageInputStream;
import rivor.pdf.Main;
import rivor.pdf.Private;
import rivor.pdf.Settings;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Incoming;
import rivor.pdf.http.Json;
import rivor.pdf.http.Log;
import rivor.pdf.http.Multipart;
import rivor.pdf.http.Result;

/**
 * Phone hand-over sessions: the desktop opens a session under an id it drew at random, a phone
 * uploads pictures (or a typed signature) into it, and the desktop lists, fetches and finally ends it.
 *
 * The id travels in the QR code, so whoever holds it may check the session and upload into it. Reading
 * the files and ending the session need the owner key that only the create answer carries (drawn here
 * from a secure random source), so a leaked code lets nobody take the pictures. Sessions expire, hold a
 * bounded number of bytes and files, and take only real pictures (checked by their content, not their
 * claimed type) and small JSON signature payloads.
 */
public final class MobileSessions {
    static final String PREFIX = "mobile-scanner/";
    public static final String OWNER_HEADER = "X-Session-Key";
    /** Version-4 UUID text, lower-case, as the desktop draws it. */
    private static final Pattern ID = Pattern.compile("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    private static final Pattern SAFE_NAME = Pattern.compile("[A-Za-z0-9][A-Za-z0-9._-]{0,119}");
    private static final int MAX_JSON_BYTES = 16 * 1024;
    private static final long MAX_PIXELS = 120_000_000L;
    /** An ended or expired session is remembered this long, so the phone learns it expired rather than "unknown". */
    private static final long TOMBSTONE_MILLIS = 60 * 60 * 1000L;
    /** Made on the first JSON upload: building a mapper costs the server's start a fifth of its time. */
    private static final class Parser {
        static final ObjectMapper JSON = new ObjectMapper();
    }

    private final Settings settings;
    private final SecureRandom random = new SecureRandom();
    private final Map<String, Session> sessions = new LinkedHashMap<>();

    private static final class StoredFile {
        final String name;
        final String contentType;
        final Path path;
        final long size;

        StoredFile(String name, String contentType, Path path, long size) {
            this.name = name;
            this.contentType = contentType;
            this.path = path;
            this.size = size;
        }
    }

    private static final class Session {
        final String id;
        final byte[] ownerKeyHash;
        final long createdAt;
        final long expiresAt;
        final Path dir;
        final List<StoredFile> files = new ArrayList<>();
        long bytes;
        boolean ended;

        Session(String id, byte[] ownerKeyHash, long createdAt, long expiresAt, Path dir) {
            this.id = id;
            this.ownerKeyHash = ownerKeyHash;
            this.createdAt = createdAt;
            this.expiresAt = expiresAt;
            this.dir = dir;
        }

        boolean live(long now) {
            return !ended && now < expiresAt;
        }
    }

    public MobileSessions(Settings settings) {
        this.settings = settings;
    }

    private Path root() {
        return settings.tempRoot().resolve("mobile-sessions");
    }

    /** The answer for a phone-session path, or null when the path is not one of them. */
    public Result answer(String method, String path, Incoming req) throws IOException {
        if (!path.startsWith(PREFIX)) return null;
        if (!settings.enableMobileScanner) {
            throw new ApiError(404, "mobile-disabled", "Phone hand-over is switched off on this server");
        }
        String[] parts = path.substring(PREFIX.length()).split("/", -1);
        String action = parts[0];
        switch (action) {
            case "create-session":
                return create(require(method, "POST", path), idOf(parts, 2));
            case "validate-session":
                return validate(require(method, "GET", path), idOf(parts, 2));
            case "upload":
                return upload(require(method, "POST", path), idOf(parts, 2), req);
            case "files":
                return list(require(method, "GET", path), idOf(parts, 2), req);
            case "download":
                if (parts.length != 3) throw new ApiError(404, "not-found", "No such file");
                return download(require(method, "GET", path), checkedId(parts[1]), parts[2], req);
            case "session":
                return end(require(method, "DELETE", path), idOf(parts, 2), req);
            default:
                throw new ApiError(404, "not-found", "No such endpoint: /api/v1/" + path);
        }
    }

    private static String require(String method, String wanted, String path) {
        if (!method.equals(wanted)) throw new ApiError(405, "method-not-allowed", "Use " + wanted + " for /api/v1/" + path);
        return method;
    }

    private static String idOf(String[] parts, int length) {
        if (parts.length != length) throw new ApiError(404, "not-found", "No such session");
        return checkedId(parts[1]);
    }

    private static String checkedId(String id) {
        if (!ID.matcher(id).matches()) throw new ApiError(400, "invalid-session-id", "A session id is a random version-4 UUID");
        return id;
    }

    private synchronized Result create(String method, String id) throws IOException {
        long now = System.currentTimeMillis();
        sweep(now);
        Session existing = sessions.get(id);
        // An id is drawn at random by the one desktop that opens it; a second opening of a live session
        // is refused, so nobody who saw the code can obtain its owner key. An ended one may open anew
        // (a dialog that closes and opens again at once), empty.
        if (existing != null && existing.live(now)) throw new ApiError(409, "session-exists", "This session id is already in use");
        if (existing != null) sessions.remove(id);
        long live = sessions.values().stream().filter(s -> s.live(now)).count();
        if (live >= settings.mobileMaxSessions) {
            throw new ApiError(429, "too-many-sessions", "Too many phone sessions are open; close one and try again");
        }
        byte[] key = new byte[32];
        random.nextBytes(key);
        String ownerKey = Base64.getUrlEncoder().withoutPadding().encodeToString(key);
        Path dir = Private.createDirectory(Private.createDirectories(root()).resolve(UUID.randomUUID().toString()));
        Session s = new Session(id, sha256(ownerKey), now, now + settings.mobileSessionSeconds * 1000L, dir);
        sessions.put(id, s);
        Log.info("Phone session opened, expires in " + settings.mobileSessionSeconds + " s");
        return Result.json(Json.object()
                .put("sessionId", id)
                .put("createdAt", s.createdAt)
                .put("expiresAt", s.expiresAt)
                .put("maxFiles", settings.mobileMaxFiles)
                .put("maxBytes", settings.mobileMaxBytes)
                .put("ownerKey", ownerKey));
    }

    private synchronized Result validate(String method, String id) {
        long now = System.currentTimeMillis();
        sweep(now);
        Session s = sessions.get(id);
        if (s == null) throw new ApiError(404, "session-not-found", "No such session");
        return Result.json(Json.object().put("valid", s.live(now)).put("expiresAt", s.expiresAt));
    }

    private Result upload(String method, String id, Incoming req) throws IOException {
        synchronized (this) {
            Session s = liveSession(id);
            if (s.files.size() >= settings.mobileMaxFiles) throw countCap();
            if (req.contentLength() > settings.mobileMaxBytes - s.bytes) throw sizeCap();
        }
        String boundary = Multipart.boundaryOf(req.contentType());
        if (boundary == null) throw ApiError.badRequest("Uploads must be multipart/form-data");
        Path scratch = Private.createDirectory(Private.createDirectories(root()).resolve("up-" + UUID.randomUUID()));
        try {
            Form form;
            try (InputStream body = req.body()) {
                form = Multipart.parse(body, boundary, settings.mobileMaxBytes, scratch);
            }
            List<Form.Upload> uploads = form.files("files");
            if (uploads.isEmpty()) throw ApiError.missingField("files");
            List<String[]> checked = new ArrayList<>();
            for (Form.Upload u : uploads) checked.add(new String[] {u.name, kindOf(u)});
            synchronized (this) {
                Session s = liveSession(id);
                long total = uploads.stream().mapToLong(u -> u.size).sum();
                if (s.files.size() + uploads.size() > settings.mobileMaxFiles) throw countCap();
                if (s.bytes + total > settings.mobileMaxBytes) throw sizeCap();
                List<String> names = new ArrayList<>();
                for (int i = 0; i < uploads.size(); i++) {
                    Form.Upload u = uploads.get(i);
                    String type = checked.get(i)[1];
                    String name = uniqueName(s, safeName(u.name, type, s.files.size()));
                    Path target = s.dir.resolve(UUID.randomUUID() + ".bin");
                    Files.move(u.path, target);
                    s.files.add(new StoredFile(name, type, target, u.size));
                    s.bytes += u.size;
                    names.add(name);
                }
                Log.info("Phone session received " + names.size() + " file(s)");
                return Result.json(Json.object().put("success", true).put("files", names));
            }
        } finally {
            Main.removeTree(scratch);
        }
    }

    private synchronized Result list(String method, String id, Incoming req) {
        Session s = ownedSession(id, req);
        List<Json.Obj> out = new ArrayList<>();
        for (StoredFile f : s.files) {
            out.add(Json.object().put("filename", f.name).put("contentType", f.contentType).put("size", f.size));
        }
        return Result.json(Json.object().put("sessionId", id).put("expiresAt", s.expiresAt).put("files", out));
    }

    private synchronized Result download(String method, String id, String name, Incoming req) throws IOException {
        Session s = ownedSession(id, req);
        for (StoredFile f : s.files) {
            if (f.name.equals(name)) {
                // A copy, so ending the session while the answer is written does not cut it short.
                return Result.binary(Files.readAllBytes(f.path), f.contentType);
            }
        }
        throw new ApiError(404, "file-not-found", "No such file in this session");
    }

    private synchronized Result end(String method, String id, Incoming req) {
        Session s = sessions.get(id);
        if (s == null) return Result.empty(204);
        checkOwner(s, req);
        close(s);
        return Result.empty(204);
    }

    private Session liveSession(String id) {
        long now = System.currentTimeMillis();
        sweep(now);
        Session s = sessions.get(id);
        if (s == null) throw new ApiError(404, "session-not-found", "No such session");
        if (!s.live(now)) throw new ApiError(410, "session-expired", "This session has expired");
        return s;
    }

    private Session ownedSession(String id, Incoming req) {
        long now = System.currentTimeMillis();
        sweep(now);
        Session s = sessions.get(id);
        if (s == null) throw new ApiError(404, "session-not-found", "No such session");
        checkOwner(s, req);
        if (!s.live(now)) throw new ApiError(410, "session-expired", "This session has expired");
        return s;
    }

    private static void checkOwner(Session s, Incoming req) {
        String key = req.header(OWNER_HEADER);
        if (key == null || !MessageDigest.isEqual(sha256(key), s.ownerKeyHash)) {
            throw new ApiError(403, "not-session-owner", "Only the computer that opened this session may read or end it");
        }
    }

    private ApiError countCap() {
        return new ApiError(413, "session-file-limit", "A session takes at most " + settings.mobileMaxFiles + " files");
    }

    private ApiError sizeCap() {
        return new ApiError(413, "session-size-limit",
                "A session takes at most " + settings.mobileMaxBytes / (1024 * 1024) + " MB of files");
    }

    /** Ends expired sessions (their files go at once) and forgets long-ended ones. */
    private void sweep(long now) {
        for (Iterator<Session> it = sessions.values().iterator(); it.hasNext(); ) {
            Session s = it.next();
            if (!s.ended && now >= s.expiresAt) close(s);
            if (s.ended && now >= s.expiresAt + TOMBSTONE_MILLIS) it.remove();
        }
    }

    private static void close(Session s) {
        s.ended = true;
        s.files.clear();
        s.bytes = 0;
        Main.removeTree(s.dir);
    }

    /** Removes every session's files (at shut-down). */
    public synchronized void closeAll() {
        sessions.values().forEach(MobileSessions::close);
        sessions.clear();
    }

    /** The content type of an acceptable upload, judged by its bytes; anything else is refused. */
    static String kindOf(Form.Upload u) throws IOException {
        byte[] head = new byte[16];
        int n;
        try (InputStream in = Files.newInputStream(u.path)) {
            n = in.readNBytes(head, 0, head.length);
        }
        String format = null;
        String type = null;
        if (n >= 8 && (head[0] & 0xff) == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') {
            format = "png";
            type = "image/png";
        } else if (n >= 3 && (head[0] & 0xff) == 0xff && (head[1] & 0xff) == 0xd8 && (head[2] & 0xff) == 0xff) {
            format = "jpeg";
            type = "image/jpeg";
        } else if (n >= 6 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F' && head[3] == '8') {
            format = "gif";
            type = "image/gif";
        } else if (n >= 16 && head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F'
                && head[8] == 'W' && head[9] == 'E' && head[10] == 'B' && head[11] == 'P'
                && head[12] == 'V' && head[13] == 'P' && head[14] == '8') {
            // Java reads no WebP: its container must at least account for exactly the bytes sent.
            long declared = (head[4] & 0xffL) | (head[5] & 0xffL) << 8 | (head[6] & 0xffL) << 16 | (head[7] & 0xffL) << 24;
            if (declared + 8 != u.size && declared + 9 != u.size) throw notAnImage(u.name);
            return "image/webp";
        }
        if (format != null) {
            if (!readableImage(u.path, format)) throw notAnImage(u.name);
            return type;
        }
        if (u.size <= MAX_JSON_BYTES && u.name != null && u.name.toLowerCase(Locale.ROOT).endsWith(".json")) {
            try {
                JsonNode node = Parser.JSON.readTree(new String(Files.readAllBytes(u.path), StandardCharsets.UTF_8));
                if (node != null && node.isObject()) return "application/json";
            } catch (IOException e) {
                // not JSON: refused below
            }
        }
        throw notAnImage(u.name);
    }

    /** Whether the picture decodes whole as the format its signature names, with a sensible size. */
    private static boolean readableImage(Path path, String format) {
        try (ImageInputStream in = ImageIO.createImageInputStream(path.toFile())) {
            Iterator<ImageReader> readers = ImageIO.getImageReadersByFormatName(format);
            if (in == null || !readers.hasNext()) return false;
            ImageReader reader = readers.next();
            try {
                reader.setInput(in, true, true);
                long w = reader.getWidth(0);
                long h = reader.getHeight(0);
                if (w <= 0 || h <= 0 || w * h > MAX_PIXELS) return false;
                return reader.read(0) != null;
            } finally {
                reader.dispose();
            }
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static ApiError notAnImage(String name) {
        return new ApiError(415, "not-an-image", "Only pictures (PNG, JPEG, GIF, WebP) can be sent: " + (name == null ? "file" : name));
    }

    private static String safeName(String name, String type, int index) {
        String base = name == null ? "" : name.replace('\\', '/');
        base = base.substring(base.lastIndexOf('/') + 1);
        if (SAFE_NAME.matcher(base).matches()) return base;
        String ext = switch (type) {
            case "image/png" -> ".png";
            case "image/gif" -> ".gif";
            case "image/webp" -> ".webp";
            case "application/json" -> ".json";
            default -> ".jpg";
        };
        return "upload-" + (index + 1) + ext;
    }

    private static String uniqueName(Session s, String name) {
        String candidate = name;
        int dot = name.lastIndexOf('.');
        String stem = dot > 0 ? name.substring(0, dot) : name;
        String ext = dot > 0 ? name.substring(dot) : "";
        for (int i = 2; exists(s, candidate); i++) candidate = stem + "-" + i + ext;
        return candidate;
    }

    private static boolean exists(Session s, String name) {
        for (StoredFile f : s.files) if (f.name.equals(name)) return true;
        return false;
    }

    private static byte[] sha256(String text) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(text.getBytes(StandardCharsets.UTF_8));
        } catch (java.security.NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }
}

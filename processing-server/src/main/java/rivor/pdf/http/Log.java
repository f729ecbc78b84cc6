package rivor.pdf.http;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import rivor.pdf.Private;

/**
 * The server's log: lines go to the log file named at launch. Standard output is kept for the
 * announcements the shell reads; faults of the server itself also go to standard error.
 */
public final class Log {
    /** Made on the first line written to the file (the port line goes out before the log is opened). */
    private static final class Time {
        static final DateTimeFormatter FORMAT = DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm:ss.SSS");
    }

    private static volatile Path file;

    private Log() {}

    public static void open(Path logFile) {
        try {
            Files.createDirectories(logFile.getParent());
            file = logFile;
        } catch (IOException e) {
            System.err.println("WARN cannot create log folder " + logFile.getParent() + ": " + e.getMessage());
        }
    }

    public static void info(String msg) {
        write("INFO", msg);
    }

    public static void warn(String msg) {
        write("WARN", msg);
    }

    /** A fault of the server (not of the user's input): also reported on standard error. */
    public static void error(String msg, Throwable t) {
        String line = t == null ? msg : msg + ": " + t;
        write("ERROR", line);
        System.err.println("ERROR " + escape(line));
    }

    /** Lines the shell reads from standard output. */
    public static void announce(String line) {
        PrintStream out = System.out;
        out.println(line);
        out.flush();
        write("INFO", line);
    }

    /** The log's size at which it is moved aside (to the same name with ".1", one such kept) and begun anew. */
    static final long ROTATE_BYTES = 10L * 1024 * 1024;

    private static synchronized void write(String level, String msg) {
        Path f = file;
        if (f == null) return;
        String line = LocalDateTime.now().format(Time.FORMAT) + " " + level + " " + escape(msg) + System.lineSeparator();
        try {
            if (Files.exists(f) && Files.size(f) + line.length() > ROTATE_BYTES) {
                Files.move(f, f.resolveSibling(f.getFileName() + ".1"), java.nio.file.StandardCopyOption.REPLACE_EXISTING);
            }
            if (!Files.exists(f)) Private.createFile(f);
            Files.writeString(f, line, StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        } catch (IOException ignored) {
            // the log is best effort; the request goes on
        }
    }

    /**
     * One entry is one line: line breaks and other control characters (also those that arrive in texts
     * a client sent, such as its reports) are written as escapes, so no text can pass for a log line of its own.
     */
    static String escape(String msg) {
        if (msg == null) return "null";
        StringBuilder sb = null;
        for (int i = 0; i < msg.length(); i++) {
            char c = msg.charAt(i);
            String rep = null;
            if (c == '\\') rep = "\\\\";
            else if (c == '\n') rep = "\\n";
            else if (c == '\r') rep = "\\r";
            else if (c == '\t') rep = "\\t";
            else if (c < 0x20 || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029) rep = String.format("\\u%04x", (int) c);
            if (rep != null && sb == null) sb = new StringBuilder(msg.length() + 16).append(msg, 0, i);
            if (sb != null) {
                if (rep != null) sb.append(rep);
                else sb.append(c);
            }
        }
        return sb == null ? msg : sb.toString();
    }

    /**
     * PDFBox logs through java.util.logging: keep its chatter in our file, off the console. Done right after
     * the port line (setting up the platform's logging takes a while, and no request has come yet).
     */
    public static void routeLibraryLogging() {
        Logger root = Logger.getLogger("");
        for (Handler h : root.getHandlers()) root.removeHandler(h);
        root.setLevel(Level.WARNING);
        root.addHandler(new Handler() {
            @Override
            public void publish(LogRecord r) {
                if (r.getLevel().intValue() < Level.WARNING.intValue()) return;
                String msg = r.getLoggerName() + ": " + r.getMessage();
                if (r.getThrown() != null) msg += " (" + r.getThrown() + ")";
                write("LIB", msg);
            }

            @Override
            public void flush() {}

            @Override
            public void close() {}
        });
    }
}

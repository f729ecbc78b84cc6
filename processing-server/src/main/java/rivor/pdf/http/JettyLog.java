package rivor.pdf.http;

import org.eclipse.jetty.util.log.AbstractLogger;
import org.eclipse.jetty.util.log.Logger;

/**
 * Jetty's warnings, written straight to the server's log (its information and debugging lines are dropped).
 * Set as Jetty's logger before it starts, so its start does not first set up the platform's logging.
 */
public final class JettyLog extends AbstractLogger {
    private final String name;

    public JettyLog() {
        this("org.eclipse.jetty");
    }

    private JettyLog(String name) {
        this.name = name;
    }

    @Override
    protected Logger newLogger(String fullname) {
        return new JettyLog(fullname);
    }

    @Override
    public String getName() {
        return name;
    }

    @Override
    public void warn(String msg, Object... args) {
        Log.warn(name + ": " + fill(msg, args));
    }

    @Override
    public void warn(Throwable thrown) {
        Log.warn(name + ": " + thrown);
    }

    @Override
    public void warn(String msg, Throwable thrown) {
        Log.warn(name + ": " + msg + " (" + thrown + ")");
    }

    @Override
    public void info(String msg, Object... args) {}

    @Override
    public void info(Throwable thrown) {}

    @Override
    public void info(String msg, Throwable thrown) {}

    @Override
    public boolean isDebugEnabled() {
        return false;
    }

    @Override
    public void setDebugEnabled(boolean enabled) {}

    @Override
    public void debug(String msg, Object... args) {}

    @Override
    public void debug(Throwable thrown) {}

    @Override
    public void debug(String msg, Throwable thrown) {}

    @Override
    public void ignore(Throwable ignored) {}

    /** Jetty's message with its "{}" places filled in order; arguments left over are added at the end. */
    static String fill(String msg, Object... args) {
        StringBuilder sb = new StringBuilder();
        int from = 0;
        int next = 0;
        String m = String.valueOf(msg);
        for (int at; (at = m.indexOf("{}", from)) >= 0 && args != null && next < args.length; from = at + 2) {
            sb.append(m, from, at).append(args[next++]);
        }
        sb.append(m.substring(from));
        if (args != null) while (next < args.length) sb.append(' ').append(args[next++]);
        return sb.toString();
    }
}

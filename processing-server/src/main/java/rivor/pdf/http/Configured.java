package rivor.pdf.http;

import rivor.pdf.Settings;

/**
 * Tools that are built and installed yet cannot run until an administrator sets them up. Their
 * availability answer is "CONFIG" with the setting to fill in, so no panel offers a run the server
 * would refuse.
 */
final class Configured {
    /** The availability reason of a tool waiting for a setting. */
    static final String REASON = "CONFIG";

    private Configured() {}

    /** What the named tool still needs from the settings, or null when it can run. */
    static String missing(String name, Settings settings) {
        if (name.equals("timestamp-pdf") && settings.timestampAllowedUrls.isEmpty()) {
            return "No time-stamp authority is allowed yet (setting timestampAllowedUrls)";
        }
        return null;
    }
}

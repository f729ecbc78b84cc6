package rivor.pdf.http;

import java.util.ArrayList;
import java.util.List;

/** The third-party libraries built into this server, for the interface's licence list. */
final class Licenses {
    private Licenses() {}

    private static final String APACHE = "Apache License 2.0";
    private static final String APACHE_URL = "https://www.apache.org/licenses/LICENSE-2.0";

    /** Name, project address, licence, licence address. */
    private static final String[][] LIBRARIES = {
        {"Apache PDFBox", "https://pdfbox.apache.org/", APACHE, APACHE_URL},
        {"Apache FontBox", "https://pdfbox.apache.org/", APACHE, APACHE_URL},
        {"Apache Commons Logging", "https://commons.apache.org/proper/commons-logging/", APACHE, APACHE_URL},
        {"Bouncy Castle Provider", "https://www.bouncycastle.org/", "Bouncy Castle Licence (MIT)", "https://www.bouncycastle.org/licence.html"},
        {"Bouncy Castle PKIX", "https://www.bouncycastle.org/", "Bouncy Castle Licence (MIT)", "https://www.bouncycastle.org/licence.html"},
        {"Bouncy Castle Utilities", "https://www.bouncycastle.org/", "Bouncy Castle Licence (MIT)", "https://www.bouncycastle.org/licence.html"},
        {"Eclipse Jetty", "https://eclipse.dev/jetty/", "Apache License 2.0 or Eclipse Public License 1.0", APACHE_URL},
        {"Jakarta Servlet API", "https://projects.eclipse.org/projects/ee4j.servlet", APACHE, APACHE_URL},
        {"Jackson Databind", "https://github.com/FasterXML/jackson-databind", APACHE, APACHE_URL},
        {"Jackson Core", "https://github.com/FasterXML/jackson-core", APACHE, APACHE_URL},
        {"Jackson Annotations", "https://github.com/FasterXML/jackson-annotations", APACHE, APACHE_URL},
    };

    static List<Json.Obj> list() {
        List<Json.Obj> out = new ArrayList<>();
        for (String[] l : LIBRARIES) {
            out.add(Json.object()
                    .put("moduleName", l[0])
                    .put("moduleVersion", version(l[0]))
                    .put("moduleUrl", l[1])
                    .put("moduleLicense", l[2])
                    .put("moduleLicenseUrl", l[3]));
        }
        return out;
    }

    /** The version the library reports about itself, where it does. */
    private static String version(String name) {
        try {
            if (name.equals("Apache PDFBox") || name.equals("Apache FontBox")) return org.apache.pdfbox.util.Version.getVersion();
        } catch (RuntimeException | LinkageError e) {
            return null;
        }
        return null;
    }
}

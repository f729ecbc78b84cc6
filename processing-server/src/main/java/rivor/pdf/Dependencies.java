package rivor.pdf;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;

/** The outside programs some tools run: a tool whose program is not installed is reported unavailable. */
final class Dependencies {
    private static final Map<String, List<String>> PROGRAMS = Map.of(
            "ocr-pdf", List.of("ocrmypdf", "tesseract"));

    private Dependencies() {}

    /** The first program the endpoint needs that is not installed, or null. */
    static String missing(String endpointName) {
        for (String program : PROGRAMS.getOrDefault(endpointName, List.of())) {
            if (!onPath(program)) return program;
        }
        return null;
    }

    /** The text of the availability answer and of a refused request. */
    static String detail(String endpointName, String program) {
        if (endpointName.equals("ocr-pdf")) return OcrTool.NOT_INSTALLED + " (" + program + " missing)";
        return "A program this tool needs is not installed on the server (" + program + ")";
    }

    static boolean onPath(String program) {
        String path = System.getenv("PATH");
        if (path == null) return false;
        for (String dir : path.split(File.pathSeparator)) {
            if (dir.isEmpty()) continue;
            Path p = Path.of(dir, program);
            if (Files.isRegularFile(p) && Files.isExecutable(p)) return true;
        }
        return false;
    }
}

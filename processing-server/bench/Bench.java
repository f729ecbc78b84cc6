import java.awt.image.BufferedImage;
import java.io.BufferedReader;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;

/**
 * Benchmark of the processing server against reference tools, side by side in one run:
 * merge of 100 small PDFs (server vs qpdf --empty --pages) and compress of a scanned 20+ MB PDF
 * (server level 5 vs ghostscript's /ebook preset). With "slow" as second argument: slow clients against the
 * configuration call (see slowClients). With "ocr" as second argument: OCR of a 10-page scan
 * through the server vs OCRmyPDF called directly with the same options (the server's overhead); with "office":
 * a 20-page DOCX to PDF vs a LibreOffice already running. For these two a third argument, the archive before
 * a change, adds its figure to the same interleaved run. Run through bench/run.sh.
 */
public class Bench {
    static final int RUNS = 5;

    public static void main(String[] args) throws Exception {
        Path jar = Path.of(args[0]);
        Path dir = Files.createTempDirectory("vantorel-bench");
        try {
            Path before = args.length > 2 ? Path.of(args[2]) : null;
            if (args.length > 1 && args[1].equals("ocr")) ocr(jar, before, dir);
            else if (args.length > 1 && args[1].equals("office")) office(jar, before, dir);
            else if (args.length > 1 && args[1].equals("slow")) slowClients(jar, dir);
            else run(jar, dir);
        } finally {
            try (var s = Files.walk(dir)) {
                s.sorted((a, b) -> b.getNameCount() - a.getNameCount()).forEach(p -> p.toFile().delete());
            }
        }
    }

    static void run(Path jar, Path dir) throws Exception {
        System.out.println("Preparing fixtures in " + dir + " ...");
        List<Path> small = new ArrayList<>();
        for (int i = 0; i < 100; i++) {
            Path p = dir.resolve(String.format("small-%03d.pdf", i));
            Files.write(p, smallPdf(i));
            small.add(p);
        }
        Path scan = dir.resolve("scan.pdf");
        Files.write(scan, scannedPdf(6, 1800, 2400));
        long scanSize = Files.size(scan);

        Process server = startServer(jar, dir.resolve("app"));
        String base = "http://127.0.0.1:" + port(server);
        HttpClient http = HttpClient.newHttpClient();
        try {
            byte[] mergeBody = multipart(small, "fileInput", List.of("sortType", "orderProvided"));
            byte[] compressBody = multipart(List.of(scan), "fileInput", List.of("optimizeLevel", "5"));

            long[] serverMerge = time(() -> post(http, base + "/api/v1/general/merge-pdfs", mergeBody));
            List<String> qpdfCmd = new ArrayList<>(List.of("qpdf", "--empty", "--pages"));
            for (Path p : small) qpdfCmd.add(p.toString());
            qpdfCmd.add("--");
            qpdfCmd.add(dir.resolve("qpdf-merged.pdf").toString());
            long[] qpdfMerge = time(() -> exec(qpdfCmd));

            byte[][] compressed = new byte[1][];
            long[] serverCompress = time(() -> compressed[0] = post(http, base + "/api/v1/misc/compress-pdf", compressBody));
            Path gsOut = dir.resolve("gs-ebook.pdf");
            long[] gsCompress = time(() -> exec(List.of("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-dCompatibilityLevel=1.5", "-dPDFSETTINGS=/ebook", "-sOutputFile=" + gsOut, scan.toString())));
            long serverSize = compressed[0].length;
            long gsSize = Files.size(gsOut);

            System.out.println();
            System.out.printf("%-44s %12s %12s %8s%n", "case (median of " + RUNS + ", warm)", "server", "reference", "ratio");
            System.out.printf("%-44s %10.1f ms %10.1f ms %7.2fx%n", "merge 100 small PDFs  vs qpdf --empty --pages",
                    ms(serverMerge), ms(qpdfMerge), ms(serverMerge) / ms(qpdfMerge));
            System.out.printf("%-44s %10.1f ms %10.1f ms %7.2fx%n", "compress scan (time) vs gs /ebook",
                    ms(serverCompress), ms(gsCompress), ms(serverCompress) / ms(gsCompress));
            System.out.printf("%-44s %10.2f MB %10.2f MB %7.2fx%n",
                    String.format("compress scan (size of %.1f MB input)", scanSize / 1048576.0),
                    serverSize / 1048576.0, gsSize / 1048576.0, (double) serverSize / gsSize);
            System.out.println("ratio = server / reference (below 1: the server is faster or smaller)");
        } finally {
            server.destroy();
            server.waitFor();
        }
    }

    static final int SLOW_CLIENTS = 40;
    static final long SLOW_BYTE_EVERY_MS = 20_000, SLOW_RUN_MS = 90_000, CONFIG_EVERY_MS = 7_500;

    /**
     * Slow clients: 40 connections to this machine's server that send a client report's body one byte
     * every 20 s, while the interface's configuration call is made every 7.5 s for 90 s. Printed: how
     * many configuration calls were answered (within 5 s) and how fast, and when the server cut the slow
     * connections. Bounded: 40 connections, 90 s, loopback only.
     */
    static void slowClients(Path jar, Path dir) throws Exception {
        Process server = startServer(jar, dir.resolve("app"));
        int port = port(server);
        String base = "http://127.0.0.1:" + port;
        HttpClient http = HttpClient.newBuilder().connectTimeout(java.time.Duration.ofSeconds(5)).build();
        List<java.net.Socket> slow = new ArrayList<>();
        long[] cutAt = new long[SLOW_CLIENTS];
        // one call first, so the server's start-up is not counted against the slow clients
        http.send(HttpRequest.newBuilder(URI.create(base + "/api/v1/config/app-config")).GET().build(),
                HttpResponse.BodyHandlers.discarding());
        long t0 = System.nanoTime();
        try {
            for (int i = 0; i < SLOW_CLIENTS; i++) {
                java.net.Socket sock = new java.net.Socket("127.0.0.1", port);
                sock.getOutputStream().write(("POST /api/v1/file-run-events/reports HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        + "Content-Type: application/json\r\nContent-Length: 65536\r\n\r\n{").getBytes(StandardCharsets.US_ASCII));
                sock.getOutputStream().flush();
                slow.add(sock);
            }
            Thread trickle = new Thread(() -> {
                long next = System.nanoTime();
                while ((System.nanoTime() - t0) / 1_000_000 < SLOW_RUN_MS) {
                    next += SLOW_BYTE_EVERY_MS * 1_000_000;
                    try {
                        Thread.sleep(Math.max(0, (next - System.nanoTime()) / 1_000_000));
                    } catch (InterruptedException e) {
                        return;
                    }
                    for (int i = 0; i < slow.size(); i++) {
                        if (cutAt[i] != 0) continue;
                        try {
                            slow.get(i).getOutputStream().write(' ');
                            slow.get(i).getOutputStream().flush();
                            slow.get(i).setSoTimeout(1);
                            slow.get(i).getInputStream().read(); // an answer or the end: the server gave up on it
                            cutAt[i] = System.nanoTime() - t0;
                        } catch (java.net.SocketTimeoutException e) {
                            // still open, no answer yet
                        } catch (IOException e) {
                            cutAt[i] = System.nanoTime() - t0; // the server closed it
                        }
                    }
                }
            }, "trickle");
            trickle.setDaemon(true);
            trickle.start();
            List<Double> answered = new ArrayList<>();
            List<Long> missed = new ArrayList<>();
            int calls = 0;
            while ((System.nanoTime() - t0) / 1_000_000 < SLOW_RUN_MS) {
                calls++;
                long c0 = System.nanoTime();
                try {
                    HttpRequest req = HttpRequest.newBuilder(URI.create(base + "/api/v1/config/app-config"))
                            .timeout(java.time.Duration.ofSeconds(5)).GET().build();
                    if (http.send(req, HttpResponse.BodyHandlers.ofByteArray()).statusCode() == 200) {
                        answered.add((System.nanoTime() - c0) / 1e6);
                    }
                } catch (IOException e) {
                    missed.add((System.nanoTime() - t0) / 1_000_000_000L); // not answered in time
                }
                Thread.sleep(Math.max(0, CONFIG_EVERY_MS - (System.nanoTime() - c0) / 1_000_000));
            }
            trickle.interrupt();
            java.util.Collections.sort(answered);
            List<Long> cuts = new ArrayList<>();
            for (long c : cutAt) if (c != 0) cuts.add(c / 1_000_000_000L);
            java.util.Collections.sort(cuts);
            System.out.printf("slow clients: %d connections sending a report body one byte every %d s, %d s%n",
                    SLOW_CLIENTS, SLOW_BYTE_EVERY_MS / 1000, SLOW_RUN_MS / 1000);
            System.out.printf("  app-config answered: %d of %d calls; median %.1f ms, slowest %.1f ms%n", answered.size(), calls,
                    answered.isEmpty() ? 0 : answered.get(answered.size() / 2), answered.isEmpty() ? 0 : answered.get(answered.size() - 1));
            if (!missed.isEmpty()) System.out.println("  calls not answered within 5 s, made after (s): " + missed);
            System.out.printf("  slow connections cut by the server: %d of %d; first after %s s, last after %s s%n", cuts.size(),
                    SLOW_CLIENTS, cuts.isEmpty() ? "-" : cuts.get(0), cuts.isEmpty() ? "-" : cuts.get(cuts.size() - 1));
        } finally {
            for (java.net.Socket sock : slow) {
                try {
                    sock.close();
                } catch (IOException ignored) {
                    // closing anyway
                }
            }
            server.destroy();
            server.waitFor();
        }
    }

    /**
     * OCR of a 10-page scan through the server against OCRmyPDF called directly with the same options,
     * interleaved run by run; with a second archive (the one before a change) its figure is beside them.
     */
    static void ocr(Path jar, Path before, Path dir) throws Exception {
        Path scan = dir.resolve("text-scan.pdf");
        Files.write(scan, textScan(10));
        byte[] body = multipart(List.of(scan), "fileInput",
                List.of("languages", "eng", "ocrType", "skip-text", "ocrRenderType", "hocr"));
        String jobs = String.valueOf(Math.max(1, Math.min(4, Runtime.getRuntime().availableProcessors() / 2)));
        Task direct = () -> exec(List.of("ocrmypdf", "--language", "eng", "--output-type", "pdf",
                "--pdf-renderer", "hocr", "--optimize", "0", "--jobs", jobs, "--skip-text", scan.toString(),
                dir.resolve("direct.pdf").toString()));
        sideBySide("OCR 10-page scan (eng, hocr, skip-text)", "ocrmypdf", null, direct, null, jar, before, dir, "/api/v1/misc/ocr-pdf", body, 5);
    }

    /**
     * DOCX of 20 pages to PDF through the server (its running office, warm) against a LibreOffice already
     * running with the same locked-down profile, handed the file by a second soffice call (which passes it
     * to the running one and waits for the result), interleaved run by run. The running one ends after such
     * a call, so before each timed call a fresh one is started and waited for (not timed).
     */
    static void office(Path jar, Path before, Path dir) throws Exception {
        Path profile = Files.createDirectories(dir.resolve("ref-profile").resolve("user"));
        Files.writeString(profile.resolve("registrymodifications.xcu"), rivor.pdf.programs.Office.LOCKED_DOWN);
        String env = "-env:UserInstallation=" + dir.resolve("ref-profile").toUri();
        Path html = dir.resolve("report.html");
        StringBuilder sb = new StringBuilder("<html><body>");
        for (int page = 1; page <= 20; page++) {
            sb.append("<h1 style='page-break-before:always'>Chapter ").append(page).append("</h1>");
            for (int para = 0; para < 6; para++) {
                sb.append("<p>Paragraph ").append(para + 1).append(" of chapter ").append(page)
                        .append(": the quick brown fox jumps over the lazy dog. ".repeat(8)).append("</p>");
            }
            sb.append("<table border='1'><tr><td>cell a</td><td>cell b</td><td>").append(page).append("</td></tr></table>");
        }
        Files.writeString(dir.resolve("report.html"), sb.append("</body></html>"));
        exec(List.of("soffice", env, "--headless", "--convert-to", "docx:MS Word 2007 XML", "--outdir", dir.toString(), html.toString()));
        Path docx = dir.resolve("report.docx");
        Path out = Files.createDirectories(dir.resolve("ref-out"));
        Process[] running = new Process[1];
        Task startOffice = () -> {
            String pipe = "bench" + System.nanoTime();
            running[0] = new ProcessBuilder("soffice", env, "--headless", "--invisible", "--nologo", "--nodefault", "--norestore",
                    "--accept=pipe,name=" + pipe + ";urp;").redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            long deadline = System.nanoTime() + 120_000_000_000L;
            while (true) {
                try (var l = Files.list(Path.of("/tmp"))) {
                    if (l.anyMatch(p -> p.getFileName().toString().startsWith("OSL_PIPE_") && p.getFileName().toString().endsWith("_" + pipe))) break;
                }
                if (System.nanoTime() > deadline || !running[0].isAlive()) throw new IllegalStateException("LibreOffice did not start");
                Thread.sleep(50);
            }
        };
        Task direct = () -> exec(List.of("soffice", env, "--headless", "--convert-to", "pdf", "--outdir", out.toString(), docx.toString()));
        Task stopOffice = () -> {
            running[0].waitFor(30, java.util.concurrent.TimeUnit.SECONDS);
            running[0].descendants().forEach(ProcessHandle::destroyForcibly);
            running[0].destroyForcibly();
            running[0].waitFor();
        };
        try {
            startOffice.run();
            direct.run();
            stopOffice.run();
            Process info = new ProcessBuilder("pdfinfo", out.resolve("report.pdf").toString()).redirectErrorStream(true).start();
            String pages = new String(info.getInputStream().readAllBytes()).lines().filter(l -> l.startsWith("Pages:"))
                    .findFirst().orElse("Pages: ?");
            System.out.println("DOCX fixture: " + pages.replaceAll("\\s+", " "));
            sideBySide("DOCX (20 pages) to PDF", "running soffice", startOffice, direct, stopOffice, jar, before, dir,
                    "/api/v1/convert/file/pdf", multipart(List.of(docx), "fileInput", List.of()), 7);
        } finally {
            if (running[0] != null) {
                running[0].descendants().forEach(ProcessHandle::destroyForcibly);
                running[0].destroyForcibly();
            }
        }
    }

    /**
     * The server (and the archive before a change, when given) against a reference, interleaved: each round
     * runs each once, after one warm run of each. Prints the medians and the ratios to the reference.
     */
    static void sideBySide(String what, String refName, Task prepare, Task reference, Task after, Path jar, Path before, Path dir,
            String path, byte[] body, int runs) throws Exception {
        List<Process> servers = new ArrayList<>();
        List<String> names = new ArrayList<>();
        List<Task> tasks = new ArrayList<>();
        HttpClient http = HttpClient.newHttpClient();
        try {
            for (Path j : before == null ? List.of(jar) : List.of(before, jar)) {
                Process server = startServer(j, dir.resolve("app-" + servers.size()));
                servers.add(server);
                String url = "http://127.0.0.1:" + port(server) + path;
                names.add(j == before ? "before" : "server");
                tasks.add(() -> post(http, url, body));
            }
            names.add(refName);
            tasks.add(reference);
            long[][] ns = new long[tasks.size()][runs];
            for (int i = -1; i < runs; i++) { // round -1 warms
                for (int k = 0; k < tasks.size(); k++) {
                    boolean ref = k == tasks.size() - 1;
                    if (ref && prepare != null) prepare.run();
                    long t0 = System.nanoTime();
                    tasks.get(k).run();
                    if (i >= 0) ns[k][i] = System.nanoTime() - t0;
                    if (ref && after != null) after.run();
                }
            }
            for (long[] n : ns) Arrays.sort(n);
            double ref = ms(ns[tasks.size() - 1]);
            System.out.println();
            System.out.printf("%s, median of %d interleaved runs (warm)%n", what, runs);
            for (int k = 0; k < tasks.size(); k++) {
                System.out.printf("  %-18s %10.1f ms  %6.2fx%n", names.get(k), ms(ns[k]), ms(ns[k]) / ref);
            }
        } finally {
            for (Process server : servers) {
                server.destroy();
                server.waitFor();
            }
        }
    }

    /** Pages of printed-looking text lines drawn at 200 dpi, stored as pictures only. */
    static byte[] textScan(int pages) throws Exception {
        int w = 1654, h = 2339;
        try (PDDocument doc = new PDDocument()) {
            for (int n = 0; n < pages; n++) {
                BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
                java.awt.Graphics2D g = img.createGraphics();
                g.setColor(java.awt.Color.WHITE);
                g.fillRect(0, 0, w, h);
                g.setColor(java.awt.Color.BLACK);
                g.setFont(new java.awt.Font(java.awt.Font.SERIF, java.awt.Font.PLAIN, 34));
                for (int line = 0; line < 40; line++) {
                    g.drawString("Page " + (n + 1) + ", line " + (line + 1) + ": the quick brown fox jumps over the lazy dog.",
                            150, 200 + line * 50);
                }
                g.dispose();
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.drawImage(LosslessFactory.createFromImage(doc, img), 0, 0, PDRectangle.A4.getWidth(),
                            PDRectangle.A4.getHeight());
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    interface Task {
        void run() throws Exception;
    }

    static long[] time(Task t) throws Exception {
        return time(RUNS, t);
    }

    static long[] time(int runs, Task t) throws Exception {
        t.run(); // warm-up
        long[] ns = new long[runs];
        for (int i = 0; i < runs; i++) {
            long t0 = System.nanoTime();
            t.run();
            ns[i] = System.nanoTime() - t0;
        }
        Arrays.sort(ns);
        return ns;
    }

    static double ms(long[] sorted) {
        return sorted[sorted.length / 2] / 1e6;
    }

    static void exec(List<String> cmd) throws Exception {
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        byte[] out = p.getInputStream().readAllBytes();
        int rc = p.waitFor();
        if (rc != 0 && rc != 3) throw new IllegalStateException(cmd.get(0) + " failed: " + new String(out));
    }

    static byte[] post(HttpClient http, String url, byte[] body) throws Exception {
        HttpResponse<byte[]> r = http.send(HttpRequest.newBuilder(URI.create(url))
                .header("Content-Type", "multipart/form-data; boundary=BENCHBOUNDARY")
                .POST(HttpRequest.BodyPublishers.ofByteArray(body)).build(), HttpResponse.BodyHandlers.ofByteArray());
        if (r.statusCode() != 200) throw new IllegalStateException(url + ": " + r.statusCode() + " " + new String(r.body()));
        return r.body();
    }

    static byte[] multipart(List<Path> files, String field, List<String> fields) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (Path f : files) {
            out.writeBytes(("--BENCHBOUNDARY\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\""
                    + f.getFileName() + "\"\r\nContent-Type: application/pdf\r\n\r\n").getBytes());
            out.writeBytes(Files.readAllBytes(f));
            out.writeBytes("\r\n".getBytes());
        }
        for (int i = 0; i + 1 < fields.size(); i += 2) {
            out.writeBytes(("--BENCHBOUNDARY\r\nContent-Disposition: form-data; name=\"" + fields.get(i) + "\"\r\n\r\n"
                    + fields.get(i + 1) + "\r\n").getBytes());
        }
        out.writeBytes("--BENCHBOUNDARY--\r\n".getBytes());
        return out.toByteArray();
    }

    /** Started as the shell starts it (options and environment). */
    static Process startServer(Path jar, Path app) throws Exception {
        Files.createDirectories(app);
        ProcessBuilder pb = new ProcessBuilder("java", "-Xmx2g", "-DBROWSER_OPEN=false", "-DVANTOREL_PDF_VELUN_MODE=true",
                "-Dlogging.file.path=" + app.resolve("logs"), "-Dlogging.file.name=vantorel-pdf.log", "-Dserver.port=0",
                "-Dserver.forward-headers-strategy=none", "-Dsecurity.enableLogin=false", "-Dsecurity.csrfDisabled=true",
                "-jar", jar.toString()).directory(app.toFile());
        pb.environment().put("VELUN_PARENT_PID", Long.toString(ProcessHandle.current().pid()));
        pb.environment().put("VANTOREL_PDF_CONFIG_DIR", app.resolve("configs").toString());
        pb.environment().put("VANTOREL_PDF_LOG_DIR", app.resolve("logs").toString());
        pb.environment().put("VANTOREL_PDF_WORK_DIR", app.toString());
        pb.environment().put("VANTOREL_PDF_SHUTDOWN_FILE", app.resolve(".backend-stop-bench").toString());
        pb.redirectError(ProcessBuilder.Redirect.DISCARD);
        return pb.start();
    }

    static int port(Process p) throws Exception {
        BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream()));
        for (String line; (line = r.readLine()) != null; ) {
            int i = line.indexOf("running on port: ");
            if (i >= 0) return Integer.parseInt(line.substring(i + 17).replaceAll("\\D.*", ""));
        }
        throw new IllegalStateException("server ended without a port line");
    }

    static byte[] smallPdf(int i) throws Exception {
        try (PDDocument doc = new PDDocument()) {
            for (int k = 0; k < 2; k++) {
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.beginText();
                    cs.setFont(PDType1Font.HELVETICA, 14);
                    cs.newLineAtOffset(72, 720);
                    cs.showText("Document " + i + ", page " + (k + 1));
                    cs.endText();
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }

    /** Pages of noisy greyish "paper" with dark blocks, stored losslessly, like an unoptimised scan. */
    static byte[] scannedPdf(int pages, int w, int h) throws Exception {
        Random rnd = new Random(42);
        try (PDDocument doc = new PDDocument()) {
            for (int n = 0; n < pages; n++) {
                BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
                int[] row = new int[w];
                for (int y = 0; y < h; y++) {
                    for (int x = 0; x < w; x++) {
                        boolean ink = (y / 30) % 3 == 0 && (x / 12) % 5 != 0 && x > 150 && x < w - 150;
                        int g = (ink ? 40 : 225) + rnd.nextInt(30);
                        row[x] = (g << 16) | ((g - 3) << 8) | (g - 8);
                    }
                    img.setRGB(0, y, w, 1, row, 0, w);
                }
                PDPage page = new PDPage(PDRectangle.A4);
                doc.addPage(page);
                try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                    cs.drawImage(LosslessFactory.createFromImage(doc, img), 0, 0, PDRectangle.A4.getWidth(),
                            PDRectangle.A4.getHeight());
                }
            }
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            doc.save(out);
            return out.toByteArray();
        }
    }
}

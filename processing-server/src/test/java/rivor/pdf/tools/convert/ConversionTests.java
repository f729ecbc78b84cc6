package rivor.pdf.tools.convert;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import com.sun.net.httpserver.HttpServer;
import java.awt.Color;
import java.io.ByteArrayOutputStream;
import java.net.InetSocketAddress;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.font.PDType1Font;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/**
 * Every conversion served by outside programs, each on a small document made here, with the result
 * read back by the field's own tools (poppler's pdftotext, LibreOffice, the archive's own entries).
 * The slow programs (LibreOffice, Calibre) are started together up front and checked as they finish.
 */
public final class ConversionTests {
    private ConversionTests() {}

    private static final ExecutorService POOL = Executors.newFixedThreadPool(6);
    private static final Map<String, Future<HttpResponse<byte[]>>> SENT = new LinkedHashMap<>();

    /** LibreOffice and Calibre start slowly, and more so on a machine busy with other work. */
    static final java.time.Duration SLOW = java.time.Duration.ofSeconds(240);

    private static void send(String key, Callable<HttpResponse<byte[]>> request) {
        SENT.put(key, POOL.submit(request));
    }

    private static HttpResponse<byte[]> reply(String key, int status) throws Exception {
        return Http.expect(status, SENT.get(key).get(300, TimeUnit.SECONDS));
    }

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        Path scratch = Files.createDirectories(Launch.scratchRoot.resolve("files"));

        // A stand-in web server on loopback: a page that renders must never call it.
        AtomicInteger remoteHits = new AtomicInteger();
        HttpServer remote = HttpServer.create(new InetSocketAddress("127.0.0.1", 0), 0);
        remote.createContext("/", ex -> {
            remoteHits.incrementAndGet();
            byte[] css = "h1::after { content: 'REMOTE-STYLE'; }".getBytes(StandardCharsets.UTF_8);
            ex.sendResponseHeaders(200, css.length);
            ex.getResponseBody().write(css);
            ex.close();
        });
        remote.start();
        String remoteBase = "http://127.0.0.1:" + remote.getAddress().getPort();
        // A style sheet outside the request's folder that would show itself if it were read.
        Path outside = scratch.resolve("outside.css");
        Files.writeString(outside, "h1::before { content: 'LOCAL-LEAK'; }");

        byte[] textPdf = Fixtures.pdf(2, "Alpha");
        byte[] tablePdf = tablePdf();
        byte[] docx = docx("Quarterly report omega");
        String hostileHtml = "<html><head><link rel='stylesheet' href='" + remoteBase + "/style.css'>"
                + "<link rel='stylesheet' href='" + outside.toUri() + "'></head><body><h1>Web page beta</h1>"
                + "<img src='" + remoteBase + "/pixel.png'><img src='file:///etc/passwd'><p>after pictures</p></body></html>";

        // Slow ones first, all at once.
        send("office-to-pdf", () -> h.postWithin(SLOW, "/api/v1/convert/file/pdf", Http.form().file("fileInput", "report.v2.docx", docx)));
        send("pdf-to-word", () -> h.postWithin(SLOW, "/api/v1/convert/pdf/word",
                Http.form().file("fileInput", "a.b.pdf", textPdf).field("outputFormat", "docx")));
        send("pdf-to-presentation", () -> h.postWithin(SLOW, "/api/v1/convert/pdf/presentation",
                Http.form().file("fileInput", "slides.pdf", textPdf).field("outputFormat", "pptx")));
        send("pdf-to-rtf", () -> h.postWithin(SLOW, "/api/v1/convert/pdf/text",
                Http.form().file("fileInput", "notes.pdf", textPdf).field("outputFormat", "rtf")));
        send("epub-to-pdf", () -> h.postWithin(SLOW, "/api/v1/convert/ebook/pdf", Http.form().file("fileInput", "book.epub", epub())
                .field("includePageNumbers", "true")));
        send("pdf-to-epub", () -> h.postWithin(SLOW, "/api/v1/convert/pdf/epub", Http.form().file("fileInput", "story.pdf", textPdf)
                .field("outputFormat", "EPUB").field("targetDevice", "TABLET_PHONE_IMAGES").field("detectChapters", "true")));
        // A server of its own with a short time limit, run beside the rest: its office is made to hang.
        Future<?> hung = POOL.submit(() -> {
            officeHangs(docx, scratch);
            return null;
        });

        t.check("web page to PDF: its text printed, remote and outside files never read", () -> {
            byte[] pdf = Http.expect(200, h.post("/api/v1/convert/html/pdf", Http.form()
                    .file("fileInput", "page.html", hostileHtml.getBytes(StandardCharsets.UTF_8)).field("zoom", "1"))).body();
            String text = pdftotext(pdf, scratch);
            assertContains(text, "Web page beta", "page text");
            assertContains(text, "after pictures", "text after the refused pictures");
            assertTrue(!text.contains("REMOTE-STYLE") && !text.contains("LOCAL-LEAK"), "no outside style applied: " + text);
            assertEquals(0, remoteHits.get(), "requests to the remote server");
            Http.expect(400, h.post("/api/v1/convert/html/pdf", Http.form()
                    .file("fileInput", "page.html", "<p>x</p>".getBytes(StandardCharsets.UTF_8)).field("zoom", "9")));
        });

        t.check("a site as ZIP: its index page with its own style sheet; a ZIP bomb is refused", () -> {
            byte[] site = zip(Map.of(
                    "site/index.html", "<html><head><link rel='stylesheet' href='css/s.css'></head><body><h1>Zipped site</h1></body></html>",
                    "site/css/s.css", "h1::after { content: ' IN-ZIP-STYLE'; }",
                    "site/other.html", "<p>not this one</p>"));
            String text = pdftotext(Http.expect(200, h.post("/api/v1/convert/html/pdf",
                    Http.form().file("fileInput", "site.zip", site))).body(), scratch);
            assertContains(text, "Zipped site IN-ZIP-STYLE", "page with its style");
            HttpResponse<byte[]> bomb = Http.expect(413, h.post("/api/v1/convert/html/pdf",
                    Http.form().file("fileInput", "bomb.zip", zeroBomb("index.html"))));
            assertContains(Http.text(bomb), "larger than 100.0 MB unpacked", "names the limit");
        });

        t.check("Markdown to PDF: headings, text and tables printed; no remote picture fetched", () -> {
            String md = "# Heading gamma\n\nSome *emphasis* here.\n\n| Item | Qty |\n|---|---|\n| Pears | 12 |\n\n"
                    + "![remote](" + remoteBase + "/img.png)\n";
            String text = pdftotext(Http.expect(200, h.post("/api/v1/convert/markdown/pdf",
                    Http.form().file("fileInput", "notes.md", md.getBytes(StandardCharsets.UTF_8)))).body(), scratch);
            assertContains(text, "Heading gamma", "heading");
            assertContains(text, "Pears", "table cell");
            assertEquals(0, remoteHits.get(), "requests to the remote server");
        });

        t.check("e-mail to PDF: headers, body and attachment; or the page as HTML", () -> {
            byte[] eml = eml(remoteBase);
            byte[] pdf = Http.expect(200, h.post("/api/v1/convert/eml/pdf", Http.form().file("fileInput", "mail.eml", eml)
                    .field("includeAttachments", "true").field("maxAttachmentSizeMB", "10")
                    .field("downloadHtml", "false").field("includeAllRecipients", "true"))).body();
            String text = pdftotext(pdf, scratch);
            for (String want : List.of("Budget meeting", "ann@example.com", "carl@example.com", "See you at ten", "agenda.txt")) {
                assertContains(text, want, "mail text");
            }
            assertContains(run(scratch, pdf, "pdfdetach", "-list"), "agenda.txt", "attachment embedded");
            String noCc = pdftotext(Http.expect(200, h.post("/api/v1/convert/eml/pdf", Http.form().file("fileInput", "mail.eml", eml)
                    .field("includeAllRecipients", "false"))).body(), scratch);
            assertTrue(!noCc.contains("carl@example.com"), "Cc left out");
            HttpResponse<byte[]> html = Http.expect(200, h.post("/api/v1/convert/eml/pdf", Http.form().file("fileInput", "mail.eml", eml)
                    .field("downloadHtml", "true")));
            assertContains(Http.text(html), "See you at ten", "html body");
            assertContains(html.headers().firstValue("Content-Disposition").orElse(""), "mail.html", "html name");
            assertEquals(0, remoteHits.get(), "requests to the remote server");
        });

        t.check("Outlook .msg to PDF through msgconvert: known by its content, attachment kept; not-a-message refused", () -> {
            byte[] msg = outlookMessage(scratch, "Quarterly report", "Hello team, the numbers are attached.", "numbers.csv", "alpha,beta");
            // name given, name misleading, name missing: the content decides
            for (String name : List.of("note.msg", "note.eml", "note")) {
                byte[] pdf = Http.expect(200, h.post("/api/v1/convert/eml/pdf", Http.form().file("fileInput", name, msg)
                        .field("includeAttachments", "true"))).body();
                assertContains(run(scratch, pdf, "qpdf", "--check", "IN"), "No syntax or stream encoding errors", "sound " + name);
                String text = pdftotext(pdf, scratch);
                for (String want : List.of("Quarterly report", "ann@example.org", "Hello team, the numbers are attached.", "numbers.csv")) {
                    assertContains(text, want, "text of " + name);
                }
                assertContains(run(scratch, pdf, "pdfdetach", "-list"), "numbers.csv", "attachment of " + name);
            }
            byte[][] refused = {eml(remoteBase), "\u00d0\u00cf not OLE".getBytes(StandardCharsets.ISO_8859_1),
                    java.util.Arrays.copyOf(msg, 600)};
            for (byte[] bad : refused) {
                assertEquals(422, h.post("/api/v1/convert/eml/pdf", Http.form().file("fileInput", "bad.msg", bad)).statusCode(), "refused .msg");
            }
        });

        t.check("comic books: CBZ and CBR pages in natural order; a bomb inside a CBZ is refused; PDF to CBZ", () -> {
            Map<String, byte[]> pages = new LinkedHashMap<>();
            pages.put("p10.png", Fixtures.png(40, 60, Color.BLUE));
            pages.put("p2.png", Fixtures.png(50, 60, Color.RED));
            pages.put("p1.png", Fixtures.png(60, 60, Color.GREEN));
            pages.put("notes.txt", "not a page".getBytes(StandardCharsets.UTF_8));
            byte[] cbz = zipBytes(pages);
            for (String[] c : new String[][] {{"cbz", "/api/v1/convert/cbz/pdf"}, {"cbr", "/api/v1/convert/cbr/pdf"}}) {
                byte[] pdf = Http.expect(200, h.post(c[1], Http.form().file("fileInput", "comic." + c[0], cbz))).body();
                try (PDDocument d = Fixtures.load(pdf)) {
                    assertEquals(3, d.getNumberOfPages(), "pages of " + c[0]);
                    float[] widths = {60, 50, 40}; // p1, p2, p10
                    for (int i = 0; i < 3; i++) assertEquals(widths[i], d.getPage(i).getMediaBox().getWidth(), "page " + (i + 1) + " of " + c[0]);
                }
            }
            HttpResponse<byte[]> bomb = Http.expect(413, h.post("/api/v1/convert/cbz/pdf",
                    Http.form().file("fileInput", "bomb.cbz", zeroBomb("page.png"))));
            assertContains(Http.text(bomb), "bomb.cbz", "names the archive");
            Http.expect(413, h.post("/api/v1/convert/cbr/pdf", Http.form().file("fileInput", "bomb.cbr", zeroBomb("page.png"))));
            HttpResponse<byte[]> out = Http.expect(200, h.post("/api/v1/convert/pdf/cbz",
                    Http.form().file("fileInput", "pages.pdf", textPdf).field("dpi", "72")));
            assertEquals(List.of("pages_001.jpg", "pages_002.jpg"), Http.zipNames(out.body()), "cbz entries");
        });

        t.check("WebP both ways: pages out as WebP pictures, WebP pictures into a PDF", () -> {
            byte[] zip = Http.expect(200, h.post("/api/v1/convert/pdf/img", Http.form().file("fileInput", "doc.pdf", textPdf)
                    .field("imageFormat", "webp").field("dpi", "36").field("singleOrMultiple", "multiple"))).body();
            assertEquals(List.of("doc_1.webp", "doc_2.webp"), Http.zipNames(zip), "entries");
            byte[] webp = Http.zipEntry(zip, "doc_1.webp");
            assertEquals("WEBP", new String(webp, 8, 4, StandardCharsets.US_ASCII), "a WebP file");
            byte[] pdf = Http.expect(200, h.post("/api/v1/convert/img/pdf", Http.form().file("fileInput", "page.webp", webp)
                    .field("fitOption", "fitDocumentToPage").field("colorType", "color").field("autoRotate", "false"))).body();
            try (PDDocument d = Fixtures.load(pdf)) {
                assertEquals(1, d.getNumberOfPages(), "pages");
                TestMain.assertNear(PDRectangle.A4.getWidth() / 2, d.getPage(0).getMediaBox().getWidth(), 1, "page as wide as the picture");
            }
            Http.expect(422, h.post("/api/v1/convert/img/pdf", Http.form().file("fileInput", "fake.webp", "RIFF0000WEBPnothing".getBytes())));
        });

        t.check("SVG to PDF: drawn as vectors, several combined or kept apart", () -> {
            byte[] svg = ("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'><text x='10' y='50' "
                    + "font-size='20'>Vector delta</text></svg>").getBytes(StandardCharsets.UTF_8);
            byte[] one = Http.expect(200, h.post("/api/v1/convert/svg/pdf", Http.form().file("fileInput", "a.svg", svg)
                    .file("fileInput", "b.svg", svg).field("combineIntoSinglePdf", "true"))).body();
            assertEquals(2, Fixtures.pages(one), "combined pages");
            assertContains(pdftotext(one, scratch), "Vector delta", "svg text");
            byte[] apart = Http.expect(200, h.post("/api/v1/convert/svg/pdf", Http.form().file("fileInput", "a.svg", svg)
                    .file("fileInput", "b.svg", svg).field("combineIntoSinglePdf", "false"))).body();
            assertEquals(List.of("a.pdf", "b.pdf"), Http.zipNames(apart), "one PDF each");
            Http.expect(422, h.post("/api/v1/convert/svg/pdf", Http.form().file("fileInput", "bad.svg", "not svg".getBytes())));
        });

        t.check("PDF to text, HTML, XML and Markdown", () -> {
            String txt = Http.text(Http.expect(200, h.post("/api/v1/convert/pdf/text",
                    Http.form().file("fileInput", "doc.pdf", textPdf).field("outputFormat", "txt"))));
            assertContains(txt, "Alpha Page 1", "text");
            assertContains(txt, "\f", "page break");
            // the page and its pictures (poppler draws each page's background as one) in a ZIP
            byte[] html = Http.expect(200, h.post("/api/v1/convert/pdf/html", Http.form().file("fileInput", "doc.pdf", textPdf))).body();
            assertContains(new String(Http.zipEntry(html, "doc.html"), StandardCharsets.UTF_8), "Alpha Page 2", "html");
            assertContains(Http.text(Http.expect(200, h.post("/api/v1/convert/pdf/xml", Http.form().file("fileInput", "doc.pdf", textPdf)))),
                    "<pdf2xml", "xml");
            String md = Http.text(Http.expect(200, h.post("/api/v1/convert/pdf/markdown", Http.form().file("fileInput", "t.pdf", tablePdf))));
            assertContains(md, "# Price list", "heading");
            assertContains(md, "| Pears | 12 | 0.50 |", "table row");
            Http.expect(422, h.post("/api/v1/convert/pdf/text", Http.form().file("fileInput", "fake.pdf", "no pdf".getBytes())));
        });

        t.check("PDF tables to CSV cells and to a workbook", () -> {
            HttpResponse<byte[]> csv = Http.expect(200, h.post("/api/v1/convert/pdf/csv",
                    Http.form().file("fileInput", "prices.pdf", tablePdf).field("pageNumbers", "all")));
            assertEquals("Item,Qty,Price\r\nApples,3,1.20\r\nPears,12,0.50\r\n\"Figs, dried\",7,2.00\r\n", Http.text(csv), "csv");
            assertContains(csv.headers().firstValue("Content-Disposition").orElse(""), "prices.csv", "name");
            byte[] xlsx = Http.expect(200, h.post("/api/v1/convert/pdf/xlsx",
                    Http.form().file("fileInput", "prices.pdf", tablePdf).field("pageNumbers", "all"))).body();
            String sheet = new String(Http.zipEntry(xlsx, "xl/worksheets/sheet1.xml"), StandardCharsets.UTF_8);
            assertContains(sheet, "<c r=\"B3\"><v>12</v></c>", "number cell");
            assertContains(sheet, "Figs, dried", "text cell");
            Http.expect(422, h.post("/api/v1/convert/pdf/csv", Http.form().file("fileInput", "text.pdf", textPdf)));
        });

        t.check("PDF/A-2b and PDF/X-3 by Ghostscript: conformance recorded, text kept", () -> {
            byte[] pdfa = Http.expect(200, h.post("/api/v1/convert/pdf/pdfa", Http.form().file("fileInput", "doc.pdf", textPdf)
                    .field("outputFormat", "pdfa-2b").field("strict", "false"))).body();
            String raw = new String(pdfa, StandardCharsets.ISO_8859_1);
            assertTrue(raw.contains("pdfaid:part='2'") || raw.contains("pdfaid:part=\"2\"") || raw.contains("<pdfaid:part>2"), "PDF/A-2 metadata");
            assertContains(raw, "GTS_PDFA1", "output intent");
            assertContains(pdftotext(pdfa, scratch), "Alpha Page 2", "text kept");
            byte[] pdfx = Http.expect(200, h.post("/api/v1/convert/pdf/pdfa", Http.form().file("fileInput", "doc.pdf", textPdf)
                    .field("outputFormat", "pdfx-3"))).body();
            try (PDDocument d = Fixtures.load(pdfx)) {
                assertEquals("PDF/X-3:2002", d.getDocumentInformation().getCustomMetadataValue("GTS_PDFXVersion"), "PDF/X version");
            }
            Http.expect(400, h.post("/api/v1/convert/pdf/pdfa", Http.form().file("fileInput", "doc.pdf", textPdf).field("outputFormat", "pdfa-4z")));
        });

        t.check("office document to PDF by LibreOffice, named after its input", () -> {
            HttpResponse<byte[]> r = reply("office-to-pdf", 200);
            assertContains(pdftotext(r.body(), scratch), "Quarterly report omega", "text");
            assertEquals(1, Fixtures.pages(r.body()), "pages");
            assertContains(r.headers().firstValue("Content-Disposition").orElse(""), "report.v2.pdf", "name keeps inner dots");
        });

        t.check("PDF to Word: a DOCX that LibreOffice reads back, named a.b.docx for a.b.pdf", () -> {
            HttpResponse<byte[]> r = reply("pdf-to-word", 200);
            assertContains(r.headers().firstValue("Content-Disposition").orElse(""), "a.b.docx", "name");
            HttpResponse<byte[]> back = Http.expect(200, h.postWithin(SLOW, "/api/v1/convert/file/pdf",
                    Http.form().file("fileInput", "a.b.docx", r.body())));
            String text = pdftotext(back.body(), scratch);
            assertContains(text, "Alpha Page 1", "first page text");
            assertContains(text, "Alpha Page 2", "second page text");
        });

        t.check("PDF to presentation and to RTF", () -> {
            byte[] pptx = reply("pdf-to-presentation", 200).body();
            String slide = new String(Http.zipEntry(pptx, "ppt/slides/slide2.xml"), StandardCharsets.UTF_8);
            assertContains(slide, "Alpha Page 2", "second slide");
            assertTrue(Http.text(reply("pdf-to-rtf", 200)).startsWith("{\\rtf"), "rtf");
        });

        t.check("office conversions share one running LibreOffice on a private pipe; a killed one is started again", () -> {
            ProcessHandle first = office(s);
            List<String> args = List.of(first.info().arguments().orElse(new String[0]));
            String accept = args.stream().filter(a -> a.startsWith("--accept=")).findFirst().orElse("");
            assertTrue(accept.matches("--accept=pipe,name=vantorel[0-9a-f]{32};urp;StarOffice.ComponentContext"), "a pipe with a random name: " + args);
            try (var pipes = Files.list(Path.of("/tmp"))) {
                Path pipe = pipes.filter(p -> p.getFileName().toString().matches("OSL_PIPE_\\d+_" + accept.substring(19, 59)))
                        .findFirst().orElseThrow(() -> new AssertionError("the office's pipe"));
                assertEquals(java.nio.file.attribute.PosixFilePermissions.fromString("rwx------"), Files.getPosixFilePermissions(pipe),
                        "only this user may open the pipe");
            }
            Path profile = Path.of(java.net.URI.create(args.stream().filter(a -> a.startsWith("-env:UserInstallation="))
                    .findFirst().orElseThrow().substring(22)));
            String settings = Files.readString(profile.resolve("user/registrymodifications.xcu"));
            assertContains(settings, "DisableMacrosExecution\" oor:op=\"fuse\"><value>true", "macros off in the office's profile");
            assertContains(pdftotext(Http.expect(200, h.postWithin(SLOW, "/api/v1/convert/file/pdf",
                    Http.form().file("fileInput", "again.docx", docx("Second run sigma")))).body(), scratch), "Second run sigma", "text");
            assertEquals(first.pid(), office(s).pid(), "the same office converted again");

            first.destroyForcibly();
            first.onExit().get(20, TimeUnit.SECONDS);
            assertContains(pdftotext(Http.expect(200, h.postWithin(SLOW, "/api/v1/convert/file/pdf",
                    Http.form().file("fileInput", "after.docx", docx("After the kill tau")))).body(), scratch), "After the kill tau", "text");
            assertTrue(office(s).pid() != first.pid(), "a new office");
        });

        t.check("a hung office is ended at the time limit, the next conversion starts a new one, none outlives its server", () -> {
            try {
                hung.get(300, TimeUnit.SECONDS);
            } catch (java.util.concurrent.ExecutionException e) {
                if (e.getCause() instanceof Exception x) throw x;
                throw (Error) e.getCause();
            }
        });

        t.check("e-books both ways by Calibre", () -> {
            String text = pdftotext(reply("epub-to-pdf", 200).body(), scratch);
            assertContains(text, "Chapter one of the book", "book text");
            byte[] epub = reply("pdf-to-epub", 200).body();
            assertEquals("mimetype", Http.zipNames(epub).get(0), "an EPUB");
            boolean found = false;
            for (String n : Http.zipNames(epub)) {
                if (n.endsWith("html") && new String(Http.zipEntry(epub, n), StandardCharsets.UTF_8).contains("Alpha Page 1")) found = true;
            }
            assertTrue(found, "PDF text in the book");
        });

        t.check("uploads of a kind a converter would run are refused before any program sees them", () -> {
            // A Calibre recipe is Python: run, it would leave the marker file.
            Path marker = scratch.resolve("recipe-ran");
            byte[] recipe = ("open(" + pyString(marker.toString()) + ", 'w').write('ran')\n"
                    + "from calibre.web.feeds.news import BasicNewsRecipe\n"
                    + "class Feed(BasicNewsRecipe):\n    title = 'Feed'\n").getBytes(StandardCharsets.UTF_8);
            byte[] shell = ("#!/bin/sh\ntouch " + marker + "\n").getBytes(StandardCharsets.UTF_8);
            Object[][] cases = { // endpoint, file name, content, status
                {"convert/ebook/pdf", "news.recipe", recipe, 415},
                {"convert/ebook/pdf", "book.epub", recipe, 422}, // a recipe named as a book
                {"convert/ebook/pdf", "book.mobi", recipe, 422},
                {"convert/ebook/pdf", "book.fb2", recipe, 422},
                {"convert/file/pdf", "news.recipe", recipe, 415},
                {"convert/file/pdf", "tool.py", recipe, 415},
                {"convert/file/pdf", "run.sh", shell, 415},
                {"convert/file/pdf", "book.epub", recipe, 422},
                {"convert/file/pdf", "letter.doc", recipe, 422}, // no office document inside
                {"convert/file/pdf", "sheet.xlsx", shell, 422},
                {"convert/html/pdf", "page.js", shell, 415},
                {"convert/markdown/pdf", "notes.py", recipe, 415},
                {"convert/svg/pdf", "drawing.svg", recipe, 422},
                {"convert/cbr/pdf", "comic.cbr", shell, 422},
                {"convert/cbz/pdf", "comic.cbz", shell, 422},
                {"convert/eml/pdf", "mail.py", recipe, 415},
            };
            for (Object[] c : cases) {
                HttpResponse<byte[]> r = h.post("/api/v1/" + c[0], Http.form().file("fileInput", (String) c[1], (byte[]) c[2]));
                assertEquals(c[3], r.statusCode(), c[0] + " " + c[1] + ": " + Http.text(r));
                assertContains(Http.text(r), (Integer) c[3] == 415 ? "\"unsupported-file-type\"" : "\"invalid-file\"", "answer");
            }
            assertTrue(!Files.exists(marker), "a refused upload ran");
            // a real book under its own name still converts (the books of the test above), and without an
            // extension a file is taken for what its content is
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/convert/file/pdf", Http.form().file("fileInput", "photo",
                    Fixtures.png(40, 30, Color.RED))));
            assertEquals("application/pdf", r.headers().firstValue("Content-Type").orElse(""), "a picture without extension");
        });

        t.check("availability: served conversions on, the ones this server lacks off with their reason", () -> {
            String body = Http.text(Http.expect(200, h.get("/api/v1/config/endpoints-availability")));
            for (String on : List.of("file-to-pdf", "pdf-to-word", "html-to-pdf", "pdf-to-pdfa", "ebook-to-pdf", "cbr-to-pdf")) {
                assertContains(body, "\"" + on + "\":{\"enabled\":true", on);
            }
            assertContains(body, "\"pdf-to-cbr\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "pdf-to-cbr");
        });

        t.check("a conversion whose program is missing is unavailable with its reason and refused, never faked", () -> {
            Path empty = Files.createDirectories(scratch.resolve("no-programs"));
            Launch bare = Launch.start(ProcessHandle.current().pid(), Map.of(), Map.of("PATH", empty.toString()));
            String body = Http.text(Http.expect(200, bare.http.get("/api/v1/config/endpoints-availability")));
            assertContains(body, "\"file-to-pdf\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "office");
            // every tool's inputs and results go through qpdf's check: without qpdf none is offered
            assertContains(body, "\"pdf-to-markdown\":{\"enabled\":false,\"reason\":\"DEPENDENCY\",\"detail\":\"qpdf is not installed (qpdf)\"", "qpdf");
            assertContains(body, "\"rotate-pdf\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "rotate without qpdf");
            HttpResponse<byte[]> r = Http.expect(503, bare.http.post("/api/v1/convert/file/pdf", Http.form().file("fileInput", "a.docx", docx)));
            assertContains(Http.text(r), "is not installed", "reason");
            Http.expect(503, bare.http.post("/api/v1/convert/html/pdf", Http.form().file("fileInput", "a.html", "<p>x</p>".getBytes())));
            Http.expect(503, bare.http.post("/api/v1/general/merge-pdfs", Http.form().file("fileInput", "a.pdf", textPdf)
                    .file("fileInput", "b.pdf", textPdf)));

            // qpdf alone: the page tools work, the tools that need Ghostscript or ImageMagick are unavailable
            Path onlyQpdf = Files.createDirectories(scratch.resolve("only-qpdf"));
            Files.deleteIfExists(onlyQpdf.resolve("qpdf"));
            Files.createSymbolicLink(onlyQpdf.resolve("qpdf"), Path.of(whichProgram("qpdf")));
            Launch some = Launch.start(ProcessHandle.current().pid(), Map.of(), Map.of("PATH", onlyQpdf.toString()));
            String part = Http.text(Http.expect(200, some.http.get("/api/v1/config/endpoints-availability")));
            assertContains(part, "\"rotate-pdf\":{\"enabled\":true", "rotate with qpdf");
            assertContains(part, "\"file-to-pdf\":{\"enabled\":false,\"reason\":\"DEPENDENCY\",\"detail\":\"LibreOffice is not installed (soffice)\"", "office");
            assertContains(part, "\"compress-pdf\":{\"enabled\":false,\"reason\":\"DEPENDENCY\",\"detail\":\"Ghostscript is not installed (gs)\"", "compress");
            assertContains(part, "\"repair\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "repair");
            assertContains(part, "\"replace-invert-pdf\":{\"enabled\":false,\"reason\":\"DEPENDENCY\"", "replace colour");
            assertContains(part, "\"extract-image-scans\":{\"enabled\":false,\"reason\":\"DEPENDENCY\",\"detail\":\"ImageMagick is not installed (magick or convert-im6.q16)\"", "photo splitting");
            Http.expect(200, some.http.post("/api/v1/general/rotate-pdf", Http.form().file("fileInput", "a.pdf", textPdf).field("angle", "90")));
            Http.expect(503, some.http.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "a.pdf", textPdf)));
        });

        remote.stop(0);
        POOL.shutdownNow();
    }

    /** The one office the server runs (LibreOffice's soffice.bin among its descendants). */
    static ProcessHandle office(Launch server) {
        List<ProcessHandle> found = server.process.descendants()
                .filter(ph -> ph.info().command().map(c -> c.endsWith("/soffice.bin")).orElse(false)).toList();
        assertEquals(1, found.size(), "offices running for the server");
        return found.get(0);
    }

    // the hung conversion waits this long; the conversions around it start an office within it even
    // on a machine busy with other tests
    static final int HANG_LIMIT_SECONDS = 60;

    /**
     * A server with a short time limit: its office is stopped (SIGSTOP) in the middle of its work, the
     * conversion is answered as over the limit and that office ended; the next conversion works on a new
     * one; the server's stop ends that one too.
     */
    static void officeHangs(byte[] docx, Path scratch) throws Exception {
        Launch limited = Launch.start(ProcessHandle.current().pid(), Map.of("toolTimeoutSeconds", String.valueOf(HANG_LIMIT_SECONDS)));
        Http h = limited.http;
        Http.expect(200, h.postWithin(SLOW, "/api/v1/convert/file/pdf", Http.form().file("fileInput", "warm.docx", docx)));
        ProcessHandle stuck = office(limited);
        String pipe = List.of(stuck.info().arguments().orElse(new String[0])).stream().filter(x -> x.startsWith("--accept=pipe,name="))
                .findFirst().orElseThrow(() -> new AssertionError("the office's pipe")).substring(19, 59);
        try (var pipes = Files.list(Path.of("/tmp"))) {
            assertTrue(pipes.anyMatch(p -> p.getFileName().toString().endsWith("_" + pipe)), "the office's pipe is there");
        }
        Process stop = new ProcessBuilder("kill", "-STOP", Long.toString(stuck.pid())).start();
        assertEquals(0, stop.waitFor(), "kill -STOP");
        long t0 = System.nanoTime();
        HttpResponse<byte[]> r = Http.expect(504, h.postWithin(SLOW, "/api/v1/convert/file/pdf",
                Http.form().file("fileInput", "stuck.docx", docx("Never converted"))));
        assertContains(Http.text(r), "took longer than " + HANG_LIMIT_SECONDS + " s", "names the limit");
        assertTrue((System.nanoTime() - t0) / 1e9 >= HANG_LIMIT_SECONDS - 1, "answered at the limit");
        stuck.onExit().get(20, TimeUnit.SECONDS);
        try (var pipes = Files.list(Path.of("/tmp"))) {
            assertTrue(pipes.noneMatch(p -> p.getFileName().toString().endsWith("_" + pipe)), "the ended office's pipe is removed");
        }
        assertContains(pdftotext(Http.expect(200, h.postWithin(SLOW, "/api/v1/convert/file/pdf",
                Http.form().file("fileInput", "next.docx", docx("Next one upsilon")))).body(), scratch), "Next one upsilon", "text");
        ProcessHandle fresh = office(limited);
        assertTrue(fresh.pid() != stuck.pid(), "a new office");
        limited.stop();
        fresh.onExit().get(20, TimeUnit.SECONDS);
    }

    /** A Python string literal. */
    static String pyString(String s) {
        return "'" + s.replace("\\", "\\\\").replace("'", "\\'") + "'";
    }

    /** Where the program is on this machine's PATH. */
    public static String whichProgram(String name) {
        for (String dir : System.getenv("PATH").split(java.io.File.pathSeparator)) {
            Path p = Path.of(dir, name);
            if (Files.isExecutable(p)) return p.toString();
        }
        throw new AssertionError(name + " is not installed");
    }

    /** A real Outlook message with one attachment, written by the stand-in script beside the other test servers. */
    static byte[] outlookMessage(Path scratch, String subject, String body, String attName, String attData) throws Exception {
        Path here = Path.of(ConversionTests.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        Path script = null;
        for (Path d = here; d != null && script == null; d = d.getParent()) {
            Path s = d.resolve("tests/stand-ins/outlook-message/make-message.pl");
            if (Files.isRegularFile(s)) script = s;
        }
        if (script == null) throw new AssertionError("tests/stand-ins/outlook-message/make-message.pl not found above " + here);
        Path out = Files.createTempFile(scratch, "mail", ".msg");
        Process p = new ProcessBuilder("perl", script.toString(), out.toString(), subject, body, attName, attData)
                .redirectErrorStream(true).start();
        String log = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (p.waitFor() != 0) throw new AssertionError("perl could not write the message: " + log);
        return Files.readAllBytes(out);
    }

    /** The text of a PDF as poppler reads it. */
    public static String pdftotext(byte[] pdf, Path scratch) throws Exception {
        return run(scratch, pdf, "pdftotext", "-layout", "IN", "-").replaceAll("[ \\t]+", " ");
    }

    /** The output of a poppler program on the PDF ("IN" in the arguments stands for its file, else it comes last). */
    public static String run(Path scratch, byte[] pdf, String... command) throws Exception {
        Path in = Files.createTempFile(scratch, "t", ".pdf");
        Files.write(in, pdf);
        List<String> cmd = new java.util.ArrayList<>();
        for (String c : command) cmd.add(c.equals("IN") ? in.toString() : c);
        if (!cmd.contains(in.toString())) cmd.add(in.toString());
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (p.waitFor() != 0) throw new AssertionError(command[0] + " failed: " + out);
        Files.delete(in);
        return out;
    }

    /** A page with a title and a three-column price table (one cell holding a comma). */
    static byte[] tablePdf() throws Exception {
        try (PDDocument doc = new PDDocument()) {
            PDPage page = new PDPage(PDRectangle.A4);
            doc.addPage(page);
            try (PDPageContentStream cs = new PDPageContentStream(doc, page)) {
                text(cs, 24, 72, 760, "Price list");
                text(cs, 11, 72, 720, "Fresh fruit from the market, as of this week.");
                String[][] rows = {{"Item", "Qty", "Price"}, {"Apples", "3", "1.20"}, {"Pears", "12", "0.50"}, {"Figs, dried", "7", "2.00"}};
                for (int r = 0; r < rows.length; r++) {
                    float y = 680 - r * 18;
                    text(cs, 11, 72, y, rows[r][0]);
                    text(cs, 11, 220, y, rows[r][1]);
                    text(cs, 11, 320, y, rows[r][2]);
                }
            }
            return Fixtures.bytes(doc);
        }
    }

    static void text(PDPageContentStream cs, float size, float x, float y, String s) throws Exception {
        cs.beginText();
        cs.setFont(PDType1Font.HELVETICA, size);
        cs.newLineAtOffset(x, y);
        cs.showText(s);
        cs.endText();
    }

    static byte[] zip(Map<String, String> entries) throws Exception {
        Map<String, byte[]> bytes = new LinkedHashMap<>();
        entries.forEach((k, v) -> bytes.put(k, v.getBytes(StandardCharsets.UTF_8)));
        return zipBytes(bytes);
    }

    static byte[] zipBytes(Map<String, byte[]> entries) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (ZipOutputStream z = new ZipOutputStream(out)) {
            for (Map.Entry<String, byte[]> e : entries.entrySet()) {
                z.putNextEntry(new ZipEntry(e.getKey()));
                z.write(e.getValue());
                z.closeEntry();
            }
        }
        return out.toByteArray();
    }

    /** A ZIP whose one entry unpacks to 101 MiB of zeros (about 100 KB packed). */
    static byte[] zeroBomb(String name) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (ZipOutputStream z = new ZipOutputStream(out)) {
            z.setLevel(9);
            z.putNextEntry(new ZipEntry(name));
            byte[] block = new byte[1 << 20];
            for (int i = 0; i < 101; i++) z.write(block);
            z.closeEntry();
        }
        return out.toByteArray();
    }

    /** A one-paragraph Word document (the few parts a reader needs). */
    static byte[] docx(String text) throws Exception {
        Map<String, String> parts = new LinkedHashMap<>();
        parts.put("[Content_Types].xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                + "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                + "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                + "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
        parts.put("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                + "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
        parts.put("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                + "<w:body><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:body></w:document>");
        return zip(parts);
    }

    /** A one-chapter EPUB. */
    static byte[] epub() throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (ZipOutputStream z = new ZipOutputStream(out)) {
            ZipEntry mime = new ZipEntry("mimetype");
            byte[] m = "application/epub+zip".getBytes(StandardCharsets.US_ASCII);
            mime.setMethod(ZipEntry.STORED);
            mime.setSize(m.length);
            java.util.zip.CRC32 crc = new java.util.zip.CRC32();
            crc.update(m);
            mime.setCrc(crc.getValue());
            z.putNextEntry(mime);
            z.write(m);
            z.closeEntry();
            Map<String, String> parts = new LinkedHashMap<>();
            parts.put("META-INF/container.xml", "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                    + "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
            parts.put("content.opf", "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"id\">"
                    + "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Small book</dc:title><dc:identifier id=\"id\">x1</dc:identifier>"
                    + "<dc:language>en</dc:language></metadata><manifest><item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                    + "<spine><itemref idref=\"c1\"/></spine></package>");
            parts.put("c1.xhtml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>One</title></head>"
                    + "<body><h1>Chapter one of the book</h1><p>It begins.</p></body></html>");
            for (Map.Entry<String, String> e : parts.entrySet()) {
                z.putNextEntry(new ZipEntry(e.getKey()));
                z.write(e.getValue().getBytes(StandardCharsets.UTF_8));
                z.closeEntry();
            }
        }
        return out.toByteArray();
    }

    /** A message with a plain and an HTML body (the HTML one pointing at a remote picture) and one attachment. */
    static byte[] eml(String remoteBase) {
        String b = "b-outer";
        String a = "b-alt";
        String msg = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nCc: carl@example.com\r\n"
                + "Subject: Budget meeting\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                + "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
                + "--" + b + "\r\nContent-Type: multipart/alternative; boundary=\"" + a + "\"\r\n\r\n"
                + "--" + a + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee you at ten.\r\n"
                + "--" + a + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>See you at ten.</p>"
                + "<img src=\"" + remoteBase + "/track.png\"></body></html>\r\n--" + a + "--\r\n"
                + "--" + b + "\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"agenda.txt\"\r\n\r\n"
                + "1. Numbers\r\n--" + b + "--\r\n";
        return msg.getBytes(StandardCharsets.UTF_8);
    }
}

package rivor.pdf.document;

import static rivor.pdf.testing.TestMain.assertEquals;
import static rivor.pdf.testing.TestMain.assertTrue;
import java.awt.Color;
import java.net.http.HttpResponse;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Function;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.interactive.form.PDField;
import rivor.pdf.testing.Corpus;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** Every built tool over the odd-PDF corpus: each output passes qpdf --check, damage is repaired or refused. */
public final class CorpusTests {
    private CorpusTests() {}

    /** One tool call on a corpus document. */
    private static final class Call {
        final String path;
        final Function<Corpus.Doc, Http.Multi> form;

        Call(String path, Function<Corpus.Doc, Http.Multi> form) {
            this.path = path;
            this.form = form;
        }
    }

    static Http.Multi one(Corpus.Doc d) {
        return Http.form().file("fileInput", d.name + ".pdf", d.bytes);
    }

    static final List<Call> CALLS = List.of(
            new Call("misc/compress-pdf", d -> one(d).field("optimizeLevel", "2")),
            new Call("misc/compress-pdf", d -> one(d).field("optimizeLevel", "5")),
            new Call("misc/compress-pdf", d -> one(d).field("optimizeLevel", "5").field("lineArt", "true")),
            new Call("general/merge-pdfs", d -> one(d).file("fileInput", "plain.pdf", plain())),
            new Call("general/rotate-pdf", d -> one(d).field("angle", "90")),
            new Call("general/remove-pages", d -> one(d).field("pageNumbers", "1")),
            new Call("general/rearrange-pages", d -> one(d).field("customMode", "REVERSE_ORDER")),
            new Call("general/rearrange-pages", d -> one(d).field("customMode", "DUPLICATE").field("pageNumbers", "2")),
            new Call("general/split-pages", d -> one(d).field("pageNumbers", "1")),
            new Call("misc/update-metadata", d -> one(d).field("title", "Corpus")),
            new Call("security/add-password", d -> one(d).field("password", "p")),
            new Call("security/remove-password", d -> one(d).field("password", d.password == null ? "" : d.password)),
            new Call("security/add-watermark", d -> one(d).field("watermarkType", "text").field("watermarkText", "W")),
            new Call("misc/add-page-numbers", d -> one(d)),
            new Call("convert/pdf/img", d -> one(d).field("imageFormat", "png").field("dpi", "20")),
            new Call("security/get-info-on-pdf", d -> one(d)),
            new Call("security/sanitize-pdf", d -> one(d).field("removeLinks", "true").field("removeXMPMetadata", "true")),
            new Call("misc/add-stamp", d -> one(d).field("stampText", "@page_number/@total_pages").field("pageNumbers", "1-")),
            new Call("misc/replace-invert-pdf", d -> one(d)),
            new Call("misc/flatten", d -> one(d).field("flattenOnlyForms", "true")),
            new Call("security/remove-cert-sign", d -> one(d)),
            new Call("general/crop", d -> one(d).field("x", "10").field("y", "10").field("width", "200").field("height", "200")),
            new Call("general/multi-page-layout", d -> one(d).field("pagesPerSheet", "4")),
            new Call("general/split-by-size-or-count", d -> one(d).field("splitType", "1").field("splitValue", "1")),
            new Call("misc/repair", d -> one(d).field("password", d.password == null ? "" : d.password)),
            new Call("convert/pdf/ua", d -> one(d).field("profile", "ua1").field("title", "Corpus")),
            new Call("security/accessibility-report", d -> one(d)),
            new Call("form/form-detection/detect", d -> Http.form().file("file", d.name + ".pdf", d.bytes).field("confThreshold", "0.2")));

    private static byte[] plainPdf;

    static synchronized byte[] plain() {
        try {
            if (plainPdf == null) plainPdf = Fixtures.pdf(1, "P");
            return plainPdf;
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }

    public static void run(TestMain t, Path scratch) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        List<Corpus.Doc> corpus = Corpus.build(scratch.resolve("corpus"));

        t.check("the corpus inputs are what they claim: damaged ones fail qpdf --check, the others pass", () -> {
            for (Corpus.Doc d : corpus) {
                assertEquals(d.damaged, Corpus.check(scratch, d.bytes, d.password) != null, "damage of " + d.name);
            }
        });

        // the documents go through the tools side by side; the verdicts are reported in order
        ExecutorService pool = Executors.newFixedThreadPool(3);
        try {
            Map<Corpus.Doc, Future<List<String>>> verdicts = new LinkedHashMap<>();
            for (Corpus.Doc d : corpus) verdicts.put(d, pool.submit(() -> faults(h, scratch, d)));
            for (Map.Entry<Corpus.Doc, Future<List<String>>> e : verdicts.entrySet()) {
                Corpus.Doc d = e.getKey();
                t.check("every tool on " + d.name + (d.damaged ? " repairs or refuses" : " writes valid output"), () -> {
                    List<String> faults = e.getValue().get();
                    assertTrue(faults.isEmpty(), String.join("\n", faults));
                });
            }
        } finally {
            pool.shutdownNow();
        }

        Corpus.Doc update = corpus.stream().filter(d -> d.name.equals("incremental-update")).findFirst().orElseThrow();
        t.check("pages added by an incremental update are kept by the page tools", () -> {
            byte[] reversed = Http.expect(200, h.post("/api/v1/general/rearrange-pages",
                    one(update).field("customMode", "REVERSE_ORDER"))).body();
            assertEquals("3,2,1", Fixtures.pageOrder(reversed), "reversed");
            byte[] turned = Http.expect(200, h.post("/api/v1/general/rotate-pdf", one(update).field("angle", "90"))).body();
            assertEquals(3, Fixtures.pages(turned), "rotated pages");
            byte[] left = Http.expect(200, h.post("/api/v1/general/remove-pages", one(update).field("pageNumbers", "2")))
                    .body();
            assertEquals("1,3", Fixtures.pageOrder(left), "after removing page 2");
        });

        t.check("merge keeps every field of forms with unnamed fields under unique full names", () -> {
            byte[] a = Corpus.form(true);
            byte[] out = Http.expect(200, h.post("/api/v1/general/merge-pdfs", Http.form()
                    .file("fileInput", "a.pdf", a).file("fileInput", "b.pdf", a)
                    .file("fileInput", "c.pdf", Corpus.form(false)))).body();
            assertEquals(null, Corpus.check(scratch, out, null), "qpdf --check");
            try (PDDocument doc = Fixtures.load(out)) {
                Set<String> names = new HashSet<>();
                int n = 0;
                for (PDField f : doc.getDocumentCatalog().getAcroForm().getFieldTree()) {
                    n++;
                    String name = f.getFullyQualifiedName();
                    assertTrue(name != null && !name.isEmpty(), "a field without a name");
                    assertTrue(names.add(name), "duplicate name " + name);
                }
                assertEquals(5, n, "fields");
            }
        });

        t.check("merging forms whose fields inherit their names (a nameless widget beside a named field) keeps every field", () -> {
            byte[] a = Corpus.inheritedNameForm();
            byte[] out = Http.expect(200, h.post("/api/v1/general/merge-pdfs", Http.form()
                    .file("fileInput", "a.pdf", a).file("fileInput", "b.pdf", a).file("fileInput", "c.pdf", a))).body();
            assertEquals(0, Corpus.checkExit(scratch, out, null), "qpdf --check");
            try (PDDocument doc = Fixtures.load(out)) {
                Set<String> names = new HashSet<>();
                int widgets = 0;
                for (PDField f : doc.getDocumentCatalog().getAcroForm().getFieldTree()) {
                    assertTrue(f.getPartialName() != null, "a field without a name");
                    if (f instanceof org.apache.pdfbox.pdmodel.interactive.form.PDTerminalField) {
                        assertTrue(names.add(f.getFullyQualifiedName()), "duplicate name " + f.getFullyQualifiedName());
                        widgets += f.getWidgets().size();
                    }
                }
                assertEquals(6, widgets, "widgets of the three forms");
                assertEquals(3, Fixtures.pages(out), "pages");
            }
        });

        t.check("a valid file with warnings (a cross-reference table qpdf rebuilds) is worked on, never refused", () -> {
            byte[] stale = Corpus.staleXref();
            assertEquals(3, Corpus.checkExit(scratch, stale, null), "qpdf --check: warnings only");
            Corpus.Doc d = new Corpus.Doc("stale-xref", stale, false, null);
            for (Call c : CALLS) {
                HttpResponse<byte[]> r = h.post("/api/v1/" + c.path, c.form.apply(d));
                assertEquals(200, r.statusCode(), c.path + ": " + Http.text(r));
                String type = r.headers().firstValue("Content-Type").orElse("");
                String password = c.path.equals("security/add-password") ? "p" : null;
                if (type.equals("application/pdf")) {
                    assertTrue(Corpus.checkExit(scratch, r.body(), password) != 2, c.path + ": the result fails qpdf --check");
                }
            }
        });

        t.check("refusals name the file once, never the server's folders", () -> {
            for (byte[] bad : List.of(Corpus.brokenStream(), "%PDF-1.4\nnothing else".getBytes(), Corpus.withoutPageTree())) {
                HttpResponse<byte[]> r = h.post("/api/v1/general/rotate-pdf", Http.form().file("fileInput", "bad.pdf", bad)
                        .field("angle", "90"));
                String body = Http.text(r);
                assertTrue(r.statusCode() == 200 || r.statusCode() == 422, "status " + r.statusCode() + " " + body);
                assertTrue(!body.contains(s.appData.toString()) && !body.contains("/tmp/") && !body.contains("req-"),
                        "a server path in " + body);
                assertTrue(body.indexOf("Invalid/corrupted") == body.lastIndexOf("Invalid/corrupted"), "said twice: " + body);
            }
        });

        t.check("valid files the PDF library misreads or cannot finish drawing are worked on, never refused", () -> {
            List<Object[]> cases = new ArrayList<>(List.of(new Object[][] { // fixture, bytes, tool, pictures or pages
                {"count-not-a-number", Corpus.countNotANumber(), "convert/pdf/img", 2},
                {"count-not-a-number", Corpus.countNotANumber(), "security/add-watermark", 1},
                {"count-not-a-number", Corpus.countNotANumber(), "general/multi-page-layout", 1},
                {"empty-open-destination", Corpus.emptyOpenDestination(), "general/merge-pdfs", 1},
                {"empty-boxes", Corpus.emptyBoxes(), "general/multi-page-layout", 1},
                {"undecodable-jpeg", Corpus.undecodableJpeg(), "security/add-password", 1},
                {"count-out-of-range", Corpus.countOutOfRange(), "general/rotate-pdf", 1},
                {"count-out-of-range", Corpus.countOutOfRange(), "general/split-pages", 1},
                {"count-out-of-range", Corpus.countOutOfRange(), "general/multi-page-layout", 1},
                {"count-out-of-range", Corpus.countOutOfRange(), "convert/pdf/img", 1},
                {"count-out-of-range", Corpus.countOutOfRange(), "misc/repair", 1},
                {"pages-root-is-a-page", Corpus.pagesRootIsAPage(), "general/rotate-pdf", 1},
                {"pages-root-is-a-page", Corpus.pagesRootIsAPage(), "general/split-pages", 1},
                {"pages-root-is-a-page", Corpus.pagesRootIsAPage(), "security/add-watermark", 1},
                {"pages-root-is-a-page", Corpus.pagesRootIsAPage(), "convert/pdf/img", 1},
            }));
            for (String what : new java.util.TreeSet<>(Corpus.HARD_TO_DRAW.keySet())) {
                cases.add(new Object[] {what, Corpus.hardToDraw(what), "convert/pdf/img", 1});
            }
            cases.add(new Object[] {"image-with-huge-mask", Corpus.hardToDraw("image-with-huge-mask"), "misc/compress-pdf", 1});
            for (Object[] c : cases) {
                Corpus.Doc d = new Corpus.Doc((String) c[0], (byte[]) c[1], false, null);
                assertTrue(Corpus.checkExit(scratch, d.bytes, null) != 2, d.name + " is valid for qpdf --check");
                Call call = CALLS.stream().filter(k -> k.path.equals(c[2])).findFirst().orElseThrow();
                HttpResponse<byte[]> r = h.post("/api/v1/" + call.path, call.form.apply(d));
                String where = d.name + " " + call.path;
                assertEquals(200, r.statusCode(), where + ": " + Http.text(r));
                assertEquals(null, judge(scratch, d, call.path, r), where);
                if (call.path.equals("convert/pdf/img")) {
                    List<String> names = Http.zipNames(r.body());
                    assertEquals(c[3], names.size(), where + ": pictures " + names);
                    java.awt.image.BufferedImage img = javax.imageio.ImageIO.read(
                            new java.io.ByteArrayInputStream(Http.zipEntry(r.body(), names.get(0))));
                    int dark = 0;
                    for (int y = 0; y < img.getHeight(); y++) {
                        for (int x = 0; x < img.getWidth(); x++) if ((img.getRGB(x, y) & 0xff) < 128) dark++;
                    }
                    assertTrue(dark > 0, where + ": the readable content was not drawn");
                } else if (!call.path.equals("security/add-password")) { // a locked result: qpdf judged it above
                    List<byte[]> outputs = new ArrayList<>();
                    if (r.headers().firstValue("Content-Type").orElse("").startsWith("application/zip")) {
                        for (String n : Http.zipNames(r.body())) if (n.endsWith(".pdf")) outputs.add(Http.zipEntry(r.body(), n));
                    } else {
                        outputs.add(r.body());
                    }
                    assertTrue(!outputs.isEmpty(), where + ": no PDF in the answer");
                    for (byte[] out : outputs) {
                        assertEquals(c[3], Fixtures.pages(out) > 0 ? 1 : 0, where + ": pages");
                        assertEquals(null, Corpus.popplerSyntaxError(scratch, out), where + ": poppler reads the result");
                    }
                }
            }
        });

        t.check("a large merge of odd inputs writes valid output", () -> {
            Http.Multi f = Http.form();
            for (Corpus.Doc d : corpus) if (!d.damaged && d.password == null) f.file("fileInput", d.name + ".pdf", d.bytes);
            f.file("fileInput", "plain.pdf", plain());
            byte[] out = Http.expect(200, h.post("/api/v1/general/merge-pdfs", f)).body();
            assertEquals(null, Corpus.check(scratch, out, null), "qpdf --check");
            assertEquals(3 + 2 + 3 + 2 + 1, Fixtures.pages(out), "pages");
        });

        t.check("the in-process cross-reference look finds what qpdf finds", () -> {
            byte[] good = Fixtures.pdf(2, "X");
            String text = new String(good, java.nio.charset.StandardCharsets.ISO_8859_1);
            java.util.regex.Matcher m = java.util.regex.Pattern.compile("/Size (\\d+)").matcher(text);
            assertTrue(m.find(), "a /Size");
            String bigger = text.replace(m.group(), "/Size " + (Integer.parseInt(m.group(1)) + 2));
            int obj = text.indexOf("2 0 obj");
            String moved = text.substring(0, obj) + " " + text.substring(obj + 1);
            Object[][] cases = {
                {good, null},
                {bigger.getBytes(java.nio.charset.StandardCharsets.ISO_8859_1), "reported number of objects"},
                {moved.getBytes(java.nio.charset.StandardCharsets.ISO_8859_1), "object 2 is not where"},
                {Corpus.qpdf(scratch, good, "--object-streams=generate"), XrefCheck.UNKNOWN},
            };
            for (Object[] c : cases) {
                Path f = scratch.resolve("xref.pdf");
                java.nio.file.Files.write(f, (byte[]) c[0]);
                String found = XrefCheck.check(f);
                if (c[1] == null) assertEquals(null, found, "sound file");
                else TestMain.assertContains(found, (String) c[1], "fault");
            }
        });

        t.check("a repaired input is announced in a response header", () -> {
            Corpus.Doc broken = corpus.stream().filter(d -> d.name.equals("missing-endstream")).findFirst().orElseThrow();
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/general/rotate-pdf", one(broken).field("angle", "90")));
            assertTrue(r.headers().firstValue(Repair.HEADER).isPresent(), "repair header");
            assertEquals(2, Fixtures.pages(r.body()), "pages");
        });

        t.check("images to PDF writes valid output", () -> {
            byte[] out = Http.expect(200, h.post("/api/v1/convert/img/pdf", Http.form()
                    .file("fileInput", "a.png", Fixtures.png(30, 20, Color.BLUE)))).body();
            assertEquals(null, Corpus.check(scratch, out, null), "qpdf --check");
        });
    }

    /**
     * The checks of what reaches outside programs and of real-world files, in a group of their own: no
     * password on a command line, and a fixed sample of the real-world corpus when it is beside the project.
     */
    public static void runSafety(TestMain t, Path scratch) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        java.nio.file.Files.createDirectories(scratch);

        t.check("no program gets a password on its command line (qpdf and Ghostscript are watched)", () -> {
            // wrappers in front of the real programs write down every command line they are started with
            Path bin = java.nio.file.Files.createDirectories(scratch.resolve("watched-bin"));
            Path seen = scratch.resolve("command-lines.txt");
            for (String program : List.of("qpdf", "gs")) {
                Path real = Path.of(rivor.pdf.tools.convert.ConversionTests.whichProgram(program));
                Path w = bin.resolve(program);
                java.nio.file.Files.writeString(w, "#!/bin/sh\necho \"$0 $*\" >> '" + seen + "'\nexec '" + real + "' \"$@\"\n");
                w.toFile().setExecutable(true);
            }
            Launch watched = Launch.start(ProcessHandle.current().pid(), Map.of(),
                    Map.of("PATH", bin + java.io.File.pathSeparator + System.getenv("PATH")));
            String secret = "Sesame-7731";
            byte[] locked = Corpus.qpdf(scratch, Corpus.brokenStream(), "--encrypt", secret, "owner-x", "256", "--");
            List<HttpResponse<byte[]>> answers = List.of(
                    watched.http.post("/api/v1/misc/repair", Http.form().file("fileInput", "locked.pdf", locked).field("password", secret)),
                    watched.http.post("/api/v1/security/remove-password", Http.form().file("fileInput", "locked.pdf", locked)
                            .field("password", secret)),
                    watched.http.post("/api/v1/security/add-password", Http.form().file("fileInput", "plain.pdf", plain())
                            .field("password", secret)),
                    watched.http.post("/api/v1/misc/compress-pdf", Http.form().file("fileInput", "locked.pdf", locked)
                            .field("password", secret).field("grayscale", "true")));
            for (HttpResponse<byte[]> r : answers) assertTrue(r.statusCode() < 500, "status " + r.statusCode() + " " + Http.text(r));
            String lines = java.nio.file.Files.readString(seen);
            assertTrue(lines.contains("qpdf") && lines.contains("gs "), "the programs ran through the wrappers: " + lines);
            assertTrue(!lines.contains(secret), "a password on a command line: " + lines);
        });

        Path realWorld = realWorldCorpus();
        if (realWorld != null) {
            t.check("a fixed sample of the real-world corpus: valid files worked on, damaged ones repaired or refused, "
                    + "locked ones asked for their password", () -> {
                List<String> faults = new ArrayList<>();
                for (String name : REAL_WORLD_SAMPLE) {
                    byte[] bytes = java.nio.file.Files.readAllBytes(realWorld.resolve(name));
                    StringBuilder complaints = new StringBuilder();
                    int exit = Corpus.checkExit(scratch, bytes, null, complaints);
                    boolean locked = exit != 0 && complaints.toString().contains("invalid password");
                    // owner rights only: the tools ask for the restrictions to be removed first (the interface's answer)
                    boolean encrypted = new String(bytes, java.nio.charset.StandardCharsets.ISO_8859_1).contains("/Encrypt");
                    Corpus.Doc d = new Corpus.Doc(name.replaceAll("\\.pdf$", ""), bytes, exit == 2 && !locked, encrypted ? "" : null);
                    // a result of a file poppler reads without complaint is read so too
                    boolean popplerClean = !locked && Corpus.popplerSyntaxError(scratch, bytes) == null;
                    for (Call c : CALLS) {
                        if (!SAMPLE_TOOLS.contains(c.path)) continue;
                        HttpResponse<byte[]> r = h.post("/api/v1/" + c.path, c.form.apply(d));
                        String body = r.statusCode() == 200 ? "" : Http.text(r);
                        if (locked) {
                            if (r.statusCode() != 400 || !(body.contains("\"pdf-password\"") || body.contains("\"pdf-encrypted\""))) {
                                faults.add(name + " " + c.path + ": a locked file not asked for its password: " + r.statusCode() + " " + body);
                            }
                            continue;
                        }
                        // a setting that does not fit the file (removing the only page) is the caller's to change
                        if (r.statusCode() == 400 && body.contains("\"bad-request\"")) continue;
                        String fault = judge(scratch, d, c.path, r);
                        if (fault == null && popplerClean && r.statusCode() == 200 && !c.path.equals("security/add-password")
                                && r.headers().firstValue("Content-Type").orElse("").equals("application/pdf")) {
                            fault = Corpus.popplerSyntaxError(scratch, r.body());
                        }
                        if (fault != null) faults.add(name + " " + c.path + ": " + fault);
                    }
                }
                assertTrue(faults.isEmpty(), String.join("\n", faults));
            });
        }

    }

    /**
     * Real-world files of the corpus beside the project (../shared/corpus/real-world, or the folder named by
     * LUDRIN_CORPUS): linearized files whose hint tables qpdf warns about, a page tree with a loop, files
     * locked with a password (one with an encryption the PDF library misreads), one with owner rights only,
     * a page count given through a looping reference, an opening action to an empty destination, a Type 3
     * glyph drawing itself through another Type 3 font, images with soft masks of 150 million pixels, a page
     * count beyond any int, a catalog naming its page as the tree, and a form whose field appearance the PDF
     * library redraws with a restore too many.
     */
    static final List<String> REAL_WORLD_SAMPLE = List.of("annotation-button-widget.pdf", "ZapfDingbats.pdf",
            "Pages-tree-refs.pdf", "issue19484_1.pdf", "issue17215.pdf", "bug1606566.pdf", "poppler-91414-0-53.pdf",
            "issue16067.pdf", "ContentStreamCycleType3insideType3.pdf", "issue16263.pdf", "poppler-67295-0.pdf",
            "issue21436.pdf", "issue19389.pdf");

    /** The tools the real-world sample goes through: one for each way of working on a PDF. */
    static final Set<String> SAMPLE_TOOLS = Set.of("misc/compress-pdf", "general/merge-pdfs", "general/rotate-pdf",
            "security/add-watermark", "convert/pdf/img", "security/sanitize-pdf", "security/add-password", "convert/pdf/ua");

    static Path realWorldCorpus() {
        String named = System.getenv("LUDRIN_CORPUS");
        List<Path> candidates = new ArrayList<>();
        if (named != null && !named.isBlank()) candidates.add(Path.of(named));
        // the archive lies in <project>/build/<preset>/resources/libs
        Path project = Launch.jar.toAbsolutePath().getParent().getParent().getParent().getParent().getParent();
        candidates.add(project.resolveSibling("shared").resolve("corpus").resolve("real-world"));
        for (Path p : candidates) if (java.nio.file.Files.isRegularFile(p.resolve(REAL_WORLD_SAMPLE.get(0)))) return p;
        return null;
    }

    static List<String> faults(Http h, Path scratch, Corpus.Doc d) throws Exception {
        List<String> faults = new ArrayList<>();
        for (Call c : CALLS) {
            HttpResponse<byte[]> r = h.post("/api/v1/" + c.path, c.form.apply(d));
            String fault = judge(scratch, d, c.path, r);
            if (fault != null) faults.add(c.path + ": " + fault);
        }
        return faults;
    }

    /** null when the answer is right for the input, else what is wrong. */
    static String judge(Path scratch, Corpus.Doc d, String path, HttpResponse<byte[]> r) throws Exception {
        int st = r.statusCode();
        String type = r.headers().firstValue("Content-Type").orElse("");
        if (st != 200) {
            String body = Http.text(r);
            if (d.damaged && st == 422 && body.contains("\"invalid-file\"")) return null;
            boolean passwordTool = path.equals("security/remove-password");
            if (d.password != null && !passwordTool && st == 400
                    && (body.contains("\"pdf-encrypted\"") || body.contains("\"pdf-password\""))) {
                return null;
            }
            return "status " + st + " " + body;
        }
        if (d.damaged && r.headers().firstValue(Repair.HEADER).isEmpty() && !type.startsWith("application/json")
                && !path.startsWith("convert/pdf/img")) {
            return "answered a damaged input without saying it was repaired";
        }
        // add-password locks its result with "p"; a repaired copy keeps the input's own password
        String password = path.equals("security/add-password") ? "p" : path.equals("misc/repair") ? d.password : null;
        // a result passes when qpdf --check finds no errors (its warnings are no failure)
        if (type.equals("application/pdf")) {
            return Corpus.checkExit(scratch, r.body(), password) != 2 ? null
                    : "qpdf --check: " + Corpus.check(scratch, r.body(), password);
        }
        if (type.equals("application/zip")) {
            List<String> names = Http.zipNames(r.body());
            if (names.isEmpty()) return "an empty ZIP";
            for (String n : names) {
                if (!n.endsWith(".pdf")) continue;
                byte[] part = Http.zipEntry(r.body(), n);
                if (Corpus.checkExit(scratch, part, null) == 2) return n + ": qpdf --check: " + Corpus.check(scratch, part, null);
            }
            return null;
        }
        return r.body().length == 0 ? "an empty answer" : null;
    }
}

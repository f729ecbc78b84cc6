package rivor.pdf.tools.pages;

import static rivor.pdf.testing.TestMain.assertContains;
import static rivor.pdf.testing.TestMain.assertEquals;
import java.awt.Color;
import java.net.http.HttpResponse;
import java.util.List;
import org.apache.pdfbox.pdmodel.PDDocument;
import rivor.pdf.testing.Fixtures;
import rivor.pdf.testing.Http;
import rivor.pdf.testing.Launch;
import rivor.pdf.testing.TestMain;

/** merge-pdfs, rotate-pdf, remove-pages, rearrange-pages, split-pages. */
public final class PageToolTests {
    private PageToolTests() {}

    public static void run(TestMain t) throws Exception {
        Launch s = Launch.start();
        Http h = s.http;
        byte[] five = Fixtures.pdf(5, "D");

        t.check("merge keeps the given order, takes images, and names the result", () -> {
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/general/merge-pdfs", Http.form()
                    .file("fileInput", "b.pdf", Fixtures.pdf(2, "B"))
                    .file("fileInput", "a.pdf", Fixtures.pdf(1, "A"))
                    .file("fileInput", "c.png", Fixtures.png(40, 20, Color.RED))
                    .field("sortType", "orderProvided").field("removeCertSign", "false").field("generateToc", "true")
                    .field("clientFileIds", "[\"id-b\",\"id-a\",\"id-c\"]")));
            byte[] pdf = r.body();
            assertEquals(4, Fixtures.pages(pdf), "pages");
            String text = Fixtures.text(pdf);
            assertEquals(true, text.indexOf("B Page 2") < text.indexOf("A Page 1"), "order B then A");
            try (PDDocument d = Fixtures.load(pdf)) {
                assertEquals("b", d.getDocumentCatalog().getDocumentOutline().getFirstChild().getTitle(), "toc entry");
            }
            assertContains(r.headers().firstValue("Content-Disposition").orElse(""), "filename=\"b.pdf\"", "name");
        });

        t.check("merge names the failing input by its client id", () -> {
            HttpResponse<byte[]> r = h.post("/api/v1/general/merge-pdfs", Http.form()
                    .file("fileInput", "good.pdf", Fixtures.pdf(1, "A"))
                    .file("fileInput", "bad.pdf", "%PDF-1.4\ngarbage".getBytes())
                    .field("sortType", "orderProvided").field("clientFileIds", "[\"id-good\",\"id-bad\"]"));
            Http.expect(422, r);
            assertContains(Http.text(r), "\"errorFileIds\":[\"id-bad\"]", "failed id");
            assertContains(Http.text(r), "bad.pdf", "failed name");
        });

        t.check("rotate turns every page; angles are normalised; 45 is refused", () -> {
            Object[][] cases = {{"90", 90}, {"-90", 270}, {"180", 180}, {"360", 0}};
            for (Object[] c : cases) {
                byte[] out = Http.expect(200, h.post("/api/v1/general/rotate-pdf",
                        Http.form().file("fileInput", "d.pdf", five).field("angle", (String) c[0]))).body();
                try (PDDocument d = Fixtures.load(out)) {
                    for (var p : d.getPages()) assertEquals(c[1], p.getRotation(), "rotation for " + c[0]);
                }
            }
            Http.expect(400, h.post("/api/v1/general/rotate-pdf", Http.form().file("fileInput", "d.pdf", five).field("angle", "45")));
        });

        t.check("remove-pages removes the listed pages", () -> {
            String[][] cases = {{"2", "1,3,4,5"}, {"1,3-4", "2,5"}, {"2n", "1,3,5"}, {"4-", "1,2,3"}};
            for (String[] c : cases) {
                byte[] out = Http.expect(200, h.post("/api/v1/general/remove-pages",
                        Http.form().file("fileInput", "d.pdf", five).field("pageNumbers", c[0]))).body();
                assertEquals(c[1], Fixtures.pageOrder(out), "remove " + c[0]);
            }
            Http.expect(400, h.post("/api/v1/general/remove-pages", Http.form().file("fileInput", "d.pdf", five)
                    .field("pageNumbers", "all")));
            Http.expect(400, h.post("/api/v1/general/remove-pages", Http.form().file("fileInput", "d.pdf", five)));
        });

        t.check("rearrange-pages: custom order and the named modes", () -> {
            byte[] eight = Fixtures.pdf(8, "E");
            Object[][] cases = {
                {five, "", "3,1,2", "3,1,2"},
                {five, "", "5-3,1", "5,4,3,1"},
                {five, "REVERSE_ORDER", "", "5,4,3,2,1"},
                {five, "ODD_EVEN_SPLIT", "", "1,3,5,2,4"},
                {five, "ODD_EVEN_MERGE", "", "1,4,2,5,3"},
                {five, "DUPLEX_SORT", "", "1,5,2,4,3"},
                {five, "REMOVE_FIRST_AND_LAST", "", "2,3,4"},
                {five, "DUPLICATE", "2", "1,1,2,2,3,3,4,4,5,5"},
                {eight, "BOOKLET_SORT", "", "8,1,2,7,6,3,4,5"},
                {eight, "SIDE_STITCH_BOOKLET_SORT", "", "4,1,2,3,8,5,6,7"},
            };
            for (Object[] c : cases) {
                Http.Multi f = Http.form().file("fileInput", "d.pdf", (byte[]) c[0]);
                if (!((String) c[1]).isEmpty()) f.field("customMode", (String) c[1]);
                if (!((String) c[2]).isEmpty()) f.field("pageNumbers", (String) c[2]);
                byte[] out = Http.expect(200, h.post("/api/v1/general/rearrange-pages", f)).body();
                assertEquals(c[3], Fixtures.pageOrder(out), "mode " + c[1] + " " + c[2]);
            }
            Http.expect(400, h.post("/api/v1/general/rearrange-pages", Http.form().file("fileInput", "d.pdf", five)));
            Http.expect(400, h.post("/api/v1/general/rearrange-pages", Http.form().file("fileInput", "d.pdf", five)
                    .field("customMode", "SHUFFLE")));
        });

        t.check("split-pages answers a ZIP of the parts", () -> {
            HttpResponse<byte[]> r = Http.expect(200, h.post("/api/v1/general/split-pages",
                    Http.form().file("fileInput", "d.pdf", five).field("pageNumbers", "1,3")));
            assertEquals("application/zip", r.headers().firstValue("Content-Type").orElse(null), "type");
            List<String> names = Http.zipNames(r.body());
            assertEquals(List.of("d_1.pdf", "d_2.pdf", "d_3.pdf"), names, "entries");
            assertEquals("1", Fixtures.pageOrder(Http.zipEntry(r.body(), "d_1.pdf")), "part 1");
            assertEquals("2,3", Fixtures.pageOrder(Http.zipEntry(r.body(), "d_2.pdf")), "part 2");
            assertEquals("4,5", Fixtures.pageOrder(Http.zipEntry(r.body(), "d_3.pdf")), "part 3");
            HttpResponse<byte[]> all = Http.expect(200, h.post("/api/v1/general/split-pages",
                    Http.form().file("fileInput", "d.pdf", five).field("pageNumbers", "all")));
            assertEquals(5, Http.zipNames(all.body()).size(), "one file per page");
        });

        t.check("split-pages of every page: parts in page order past nine, each sound to qpdf and poppler; locked and damaged inputs refused", () -> {
            byte[] twelve = Fixtures.pdf(12, "T");
            byte[] zip = Http.expect(200, h.post("/api/v1/general/split-pages",
                    Http.form().file("fileInput", "t.pdf", twelve).field("pageNumbers", " ALL "))).body();
            List<String> names = Http.zipNames(zip);
            assertEquals(12, names.size(), "one file per page");
            for (int i = 1; i <= 12; i++) {
                byte[] part = Http.zipEntry(zip, "t_" + i + ".pdf");
                assertEquals(true, rivor.pdf.tools.signing.SignatureToolTests.qpdfCheck(part), "t_" + i + " passes qpdf --check");
                String text = rivor.pdf.tools.content.ContentToolTests.run(List.of("pdftotext", "%FILE%", "-"), part);
                assertEquals("T Page " + i, text.trim(), "t_" + i + " text as poppler reads it");
            }
            java.nio.file.Path scratch = java.nio.file.Files.createDirectories(Launch.scratchRoot.resolve("split-locks"));
            Object[][] refused = {
                {"password", Fixtures.encrypted(twelve, "pw", "o"), 400, "passworded"},
                {"restrictions", Fixtures.encrypted(twelve, "", "owner"), 400, "pdf contains an encryption dictionary"},
                // each kind of encryption qpdf writes, as qpdf's own check of the input shows it
                {"restrictions, RC4 40-bit", rivor.pdf.testing.Corpus.qpdf(scratch, twelve, "--allow-weak-crypto", "--encrypt", "", "o", "40", "--"),
                    400, "pdf contains an encryption dictionary"},
                {"restrictions, AES-256", rivor.pdf.testing.Corpus.qpdf(scratch, twelve, "--encrypt", "", "o", "256", "--"),
                    400, "pdf contains an encryption dictionary"},
                {"password, AES-256", rivor.pdf.testing.Corpus.qpdf(scratch, twelve, "--encrypt", "u", "o", "256", "--"), 400, "passworded"},
                {"not a PDF", "hello".getBytes(), 422, "invalid"},
                {"no pages", "%PDF-1.7\n%%EOF\n".getBytes(), 422, "invalid"},
            };
            for (Object[] c : refused) {
                HttpResponse<byte[]> r = h.post("/api/v1/general/split-pages",
                        Http.form().file("fileInput", "x.pdf", (byte[]) c[1]).field("pageNumbers", "all"));
                Http.expect((Integer) c[2], r);
                assertContains(Http.text(r).toLowerCase(), (String) c[3], (String) c[0]);
            }
        });
    }
}

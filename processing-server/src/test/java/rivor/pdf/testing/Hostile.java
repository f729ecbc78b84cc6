package rivor.pdf.testing;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.CRC32;
import java.util.zip.Deflater;
import java.util.zip.DeflaterOutputStream;

/** Small hostile inputs written byte by byte: each one is a valid file that asks for unbounded work. */
public final class Hostile {
    private Hostile() {}

    /** A PDF of the given objects (1 is the catalog), numbered from 1, with a correct cross-reference table. */
    static byte[] pdf(List<byte[]> objects) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        write(out, "%PDF-1.7\n%\u00e2\u00e3\u00cf\u00d3\n");
        List<Integer> offsets = new ArrayList<>();
        for (int i = 0; i < objects.size(); i++) {
            offsets.add(out.size());
            write(out, (i + 1) + " 0 obj\n");
            out.writeBytes(objects.get(i));
            write(out, "\nendobj\n");
        }
        int xref = out.size();
        write(out, "xref\n0 " + (objects.size() + 1) + "\n0000000000 65535 f \n");
        for (int off : offsets) write(out, String.format("%010d 00000 n \n", off));
        write(out, "trailer\n<< /Size " + (objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + xref + "\n%%EOF\n");
        return out.toByteArray();
    }

    static byte[] obj(String text) {
        return text.getBytes(StandardCharsets.ISO_8859_1);
    }

    static byte[] stream(String dict, byte[] data) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        write(out, "<< " + dict + " /Length " + data.length + " >>\nstream\n");
        out.writeBytes(data);
        write(out, "\nendstream");
        return out.toByteArray();
    }

    /** One page whose outline items are each other's next sibling and each other's first child. */
    public static byte[] outlineLoop() {
        return pdf(List.of(
                obj("<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>"),
                obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"),
                obj("<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>"),
                obj("<< /Title (A) /Parent 4 0 R /Next 6 0 R /Prev 6 0 R /First 6 0 R /Last 5 0 R /Dest [3 0 R /Fit] >>"),
                obj("<< /Title (B) /Parent 4 0 R /Next 5 0 R /Prev 5 0 R /First 5 0 R /Last 6 0 R /Dest [3 0 R /Fit] >>")));
    }

    /** One page whose content stream is a few KiB of deflated zeros that expand to the given size. */
    public static byte[] flateBomb(long expandedBytes) throws IOException {
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        try (DeflaterOutputStream z = new DeflaterOutputStream(packed, new Deflater(9))) {
            zeros(z, expandedBytes);
        }
        return pdf(List.of(
                obj("<< /Type /Catalog /Pages 2 0 R >>"),
                obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"),
                stream("/Filter /FlateDecode", packed.toByteArray())));
    }

    /** A catalog holding arrays nested the given number of times. */
    public static byte[] deeplyNested(int depth) {
        String nest = "[".repeat(depth) + "]".repeat(depth);
        return pdf(List.of(
                obj("<< /Type /Catalog /Pages 2 0 R /Deep " + nest + " >>"),
                obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")));
    }

    /** A page tree of n blank pages, written directly (fast for thousands of pages). */
    public static byte[] blankPages(int n) {
        List<byte[]> objects = new ArrayList<>();
        StringBuilder kids = new StringBuilder();
        for (int i = 0; i < n; i++) kids.append(i + 3).append(" 0 R ");
        objects.add(obj("<< /Type /Catalog /Pages 2 0 R >>"));
        objects.add(obj("<< /Type /Pages /Kids [" + kids + "] /Count " + n + " >>"));
        for (int i = 0; i < n; i++) objects.add(obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"));
        return pdf(objects);
    }

    /**
     * A PNG that declares w x h 16-bit RGB pixels (w * h * 6 bytes once decoded) but carries only its
     * first rows: a reader sets aside the whole picture before it reads any of them.
     */
    public static byte[] pngBomb(int w, int h) throws IOException {
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        png.writeBytes(new byte[] {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
        ByteArrayOutputStream ihdr = new ByteArrayOutputStream();
        int32(ihdr, w);
        int32(ihdr, h);
        ihdr.writeBytes(new byte[] {16, 2, 0, 0, 0});
        chunk(png, "IHDR", ihdr.toByteArray());
        ByteArrayOutputStream idat = new ByteArrayOutputStream();
        try (DeflaterOutputStream z = new DeflaterOutputStream(idat, new Deflater(1), 1 << 16)) {
            zeros(z, 16 * (1 + 6L * w)); // each row: filter byte 0, then zero samples
        }
        chunk(png, "IDAT", idat.toByteArray());
        chunk(png, "IEND", new byte[0]);
        return png.toByteArray();
    }

    private static void zeros(OutputStream out, long n) throws IOException {
        byte[] block = new byte[1 << 16];
        for (long left = n; left > 0; left -= block.length) out.write(block, 0, (int) Math.min(block.length, left));
    }

    private static void chunk(ByteArrayOutputStream png, String type, byte[] data) {
        int32(png, data.length);
        byte[] t = type.getBytes(StandardCharsets.ISO_8859_1);
        png.writeBytes(t);
        png.writeBytes(data);
        CRC32 crc = new CRC32();
        crc.update(t);
        crc.update(data);
        int32(png, (int) crc.getValue());
    }

    private static void int32(ByteArrayOutputStream out, int v) {
        out.write(v >>> 24);
        out.write(v >>> 16);
        out.write(v >>> 8);
        out.write(v);
    }

    private static void write(ByteArrayOutputStream out, String s) {
        out.writeBytes(s.getBytes(StandardCharsets.ISO_8859_1));
    }
}

package rivor.pdf.tools.content;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.Semaphore;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.stream.MemoryCacheImageOutputStream;
import org.apache.pdfbox.contentstream.PDFStreamEngine;
import org.apache.pdfbox.contentstream.operator.Operator;
import org.apache.pdfbox.contentstream.operator.state.Concatenate;
import org.apache.pdfbox.contentstream.operator.state.Restore;
import org.apache.pdfbox.contentstream.operator.state.Save;
import org.apache.pdfbox.contentstream.operator.state.SetGraphicsStateParameters;
import org.apache.pdfbox.contentstream.operator.state.SetMatrix;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSObjectKey;
import org.apache.pdfbox.cos.COSStream;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDStream;
import org.apache.pdfbox.pdmodel.graphics.PDXObject;
import org.apache.pdfbox.pdmodel.graphics.form.PDFormXObject;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.util.Matrix;
import rivor.pdf.document.Pdfs;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Work;

/**
 * Lossy image recompression spread over the cores: each image drawn on the pages is decoded,
 * brought down to the target resolution for the largest size it is drawn at, and stored as
 * JPEG when that is smaller. Every worker reads its images through its own copy of the
 * document (the library's documents are not shared between threads); decoded pixels in flight
 * are bounded by a memory budget. Everything else in the document stays as it was.
 */
final class ImageRecompressor {
    /** Images are shrunk only when they exceed the target resolution by this factor. */
    static final double THRESHOLD = 1.0;

    private ImageRecompressor() {}

    /** One re-encoded image: its stored bytes with the filter, parameters and form they are read with. */
    static final class Encoded {
        final byte[] data;
        final int width, height, bits;
        final COSName filter, colorSpace;
        final COSDictionary parms;

        Encoded(byte[] data, int width, int height, int bits, COSName filter, COSDictionary parms, COSName colorSpace) {
            this.data = data;
            this.width = width;
            this.height = height;
            this.bits = bits;
            this.filter = filter;
            this.parms = parms;
            this.colorSpace = colorSpace;
        }

        static Encoded jpeg(byte[] jpeg, int width, int height, boolean gray) {
            return new Encoded(jpeg, width, height, 8, COSName.DCT_DECODE, null, gray ? COSName.DEVICEGRAY : COSName.DEVICERGB);
        }
    }

    /** How one image is made anew; null keeps it as it is. */
    interface Encoder {
        Encoded plain(Plain p, float[] drawnPts) throws IOException;

        Encoded stream(COSStream s, float[] drawnPts) throws IOException;
    }

    /** Writes the recompressed document into the work folder; answers its path. */
    static Path run(Form.Upload in, int dpi, float quality, Work work) throws IOException {
        return run(in, new Encoder() {
            @Override
            public Encoded plain(Plain p, float[] drawnPts) throws IOException {
                return encode(p, drawnPts, dpi, quality);
            }

            @Override
            public Encoded stream(COSStream s, float[] drawnPts) throws IOException {
                return encode(s, drawnPts, dpi, quality);
            }
        }, work);
    }

    /** Every candidate image drawn on the pages made anew by the encoder, the rest of the document kept. */
    static Path run(Form.Upload in, Encoder encoder, Work work) throws IOException {
        Path input = in.path;
        try (PDDocument doc = Pdfs.open(in, work, List.of())) {
            Map<COSObjectKey, float[]> drawn = drawnSizes(doc);
            int threads = Math.max(1, Math.min(Runtime.getRuntime().availableProcessors(), drawn.size()));
            // decoded pixels in flight: an eighth of the heap, at about 12 bytes a pixel over the copies made
            long budget = Math.max(4_000_000L, Runtime.getRuntime().maxMemory() / 8 / 12);
            int permits = (int) Math.min(Integer.MAX_VALUE, budget / 1000);
            Semaphore memory = new Semaphore(permits);
            List<PDDocument> copies = java.util.Collections.synchronizedList(new ArrayList<>());
            ThreadLocal<PDDocument> copy = new ThreadLocal<>();
            ExecutorService pool = Executors.newFixedThreadPool(threads, r -> {
                Thread t = new Thread(r, "recompress");
                t.setDaemon(true);
                return t;
            });
            Map<COSObjectKey, Future<Encoded>> jobs = new LinkedHashMap<>();
            try {
                for (Map.Entry<COSObjectKey, float[]> e : drawn.entrySet()) {
                    COSBase base = doc.getDocument().getObjectFromPool(e.getKey()).getObject();
                    if (!(base instanceof COSStream) || !candidate((COSStream) base)) continue;
                    COSStream s = (COSStream) base;
                    long pixels = (long) s.getInt(COSName.WIDTH) * s.getInt(COSName.HEIGHT);
                    int need = (int) Math.max(1, Math.min(permits, pixels / 1000));
                    float[] size = e.getValue();
                    // the budget is taken here, before the stored bytes are read, and given back by the worker
                    acquire(memory, need);
                    Plain plain;
                    try {
                        plain = Plain.of(s);
                    } catch (IOException | RuntimeException ex) {
                        memory.release(need);
                        throw ex;
                    }
                    jobs.put(e.getKey(), pool.submit(Limits.carried(() -> {
                        try {
                            Limits.checkpoint();
                            if (plain != null) return encoder.plain(plain, size);
                            PDDocument mine = copy.get();
                            if (mine == null) {
                                mine = PDDocument.load(input.toFile(), Pdfs.memory(work));
                                copies.add(mine);
                                copy.set(mine);
                            }
                            COSBase own = mine.getDocument().getObjectFromPool(e.getKey()).getObject();
                            return encoder.stream((COSStream) own, size);
                        } finally {
                            memory.release(need);
                        }
                    })));
                }
                for (Map.Entry<COSObjectKey, Future<Encoded>> e : jobs.entrySet()) {
                    Encoded enc = result(e.getValue());
                    if (enc == null) continue;
                    COSStream s = (COSStream) doc.getDocument().getObjectFromPool(e.getKey()).getObject();
                    replace(s, enc);
                }
            } finally {
                pool.shutdownNow();
                synchronized (copies) {
                    for (PDDocument d : copies) Pdfs.closeQuietly(d);
                }
            }
            return Pdfs.save(doc, work);
        }
    }

    private static Encoded result(Future<Encoded> f) throws IOException {
        try {
            while (true) {
                try {
                    return f.get(200, java.util.concurrent.TimeUnit.MILLISECONDS);
                } catch (java.util.concurrent.TimeoutException e) {
                    Limits.checkpoint();
                }
            }
        } catch (ExecutionException e) {
            // the request's time ran out or its client left: the whole work ends
            if (e.getCause() instanceof ApiError) throw (ApiError) e.getCause();
            return null; // an image we cannot decode stays as it is
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
    }

    /** Colour or grey sampled images the JPEG form can hold without changing what they mean. */
    static boolean candidate(COSStream s) {
        if (!COSName.IMAGE.equals(s.getCOSName(COSName.SUBTYPE))) return false;
        if (s.getBoolean(COSName.IMAGE_MASK, false)) return false;
        if (s.getInt(COSName.BITS_PER_COMPONENT, 8) < 8 && !isIndexed(s)) return false;
        if (s.getDictionaryObject(COSName.MASK) != null) return false; // colour-key masks refer to the samples
        COSBase smask = s.getDictionaryObject(COSName.SMASK);
        if (smask instanceof COSDictionary && ((COSDictionary) smask).containsKey(COSName.getPDFName("Matte"))) return false;
        if (s.containsKey(COSName.getPDFName("SMaskInData"))) return false;
        return s.getInt(COSName.WIDTH) > 16 && s.getInt(COSName.HEIGHT) > 16;
    }

    private static boolean isIndexed(COSStream s) {
        COSBase cs = s.getDictionaryObject(COSName.COLORSPACE);
        return cs instanceof org.apache.pdfbox.cos.COSArray && ((org.apache.pdfbox.cos.COSArray) cs).size() > 0
                && COSName.INDEXED.equals(((org.apache.pdfbox.cos.COSArray) cs).getObject(0));
    }

    private static void acquire(Semaphore memory, int need) {
        try {
            while (!memory.tryAcquire(need, 200, java.util.concurrent.TimeUnit.MILLISECONDS)) Limits.checkpoint();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new ApiError(503, "interrupted", "The server is stopping");
        }
    }

    /** The scale that brings an image drawn at the given size to the target resolution (1: keep). */
    static double scale(int w, int h, float[] drawnPts, int dpi) {
        if (drawnPts[0] <= 0 || drawnPts[1] <= 0) return 1;
        double f = Math.max(drawnPts[0] / 72.0 * dpi / w, drawnPts[1] / 72.0 * dpi / h);
        return f * THRESHOLD < 1 ? f : 1;
    }

    /** The JPEG form of one image at the target resolution, or null when it would not be smaller. */
    static Encoded encode(COSStream s, float[] drawnPts, int dpi, float quality) throws IOException {
        PDImageXObject img = new PDImageXObject(new PDStream(s), null);
        double scale = scale(img.getWidth(), img.getHeight(), drawnPts, dpi);
        boolean wasJpeg = COSName.DCT_DECODE.equals(s.getDictionaryObject(COSName.FILTER));
        if (wasJpeg && scale == 1) return null; // no second generation of JPEG loss for nothing
        return finish(img.getImage(), scale, quality, s.getLength());
    }

    static Encoded encode(Plain p, float[] drawnPts, int dpi, float quality) throws IOException {
        double scale = scale(p.width, p.height, drawnPts, dpi);
        if (p.jpeg && scale == 1) return null;
        return finish(p.decode(), scale, quality, p.stored.length);
    }

    private static Encoded finish(BufferedImage src, double scale, float quality, long storedLength) throws IOException {
        if (src == null) return null;
        boolean gray = src.getColorModel().getNumColorComponents() == 1;
        int nw = Math.max(1, (int) Math.round(src.getWidth() * scale));
        int nh = Math.max(1, (int) Math.round(src.getHeight() * scale));
        BufferedImage out = resize(src, nw, nh, gray);
        byte[] jpeg = jpeg(out, quality);
        if (jpeg.length >= storedLength) return null;
        return Encoded.jpeg(jpeg, nw, nh, gray);
    }

    /**
     * The common image forms decoded here without the library: 8-bit grey or RGB samples,
     * stored plain, deflated (with or without PNG predictors) or as JPEG. Its stored bytes are
     * read on the calling thread; decoding may happen on any.
     */
    static final class Plain {
        final byte[] stored;
        final int width, height, components;
        final boolean jpeg;
        final int predictor, columns;

        private Plain(byte[] stored, int width, int height, int components, boolean jpeg, int predictor, int columns) {
            this.stored = stored;
            this.width = width;
            this.height = height;
            this.components = components;
            this.jpeg = jpeg;
            this.predictor = predictor;
            this.columns = columns;
        }

        /** null when the image is not of a plain form. */
        static Plain of(COSStream s) throws IOException {
            if (s.getInt(COSName.BITS_PER_COMPONENT, -1) != 8 || s.containsKey(COSName.DECODE)) return null;
            int n = components(s.getDictionaryObject(COSName.COLORSPACE));
            if (n != 1 && n != 3) return null;
            COSBase filter = s.getDictionaryObject(COSName.FILTER);
            if (filter instanceof org.apache.pdfbox.cos.COSArray && ((org.apache.pdfbox.cos.COSArray) filter).size() == 1) {
                filter = ((org.apache.pdfbox.cos.COSArray) filter).getObject(0);
            }
            boolean jpeg = COSName.DCT_DECODE.equals(filter);
            if (filter != null && !jpeg && !COSName.FLATE_DECODE.equals(filter)) return null;
            int predictor = 1, columns = s.getInt(COSName.WIDTH);
            COSBase parms = s.getDictionaryObject(COSName.DECODE_PARMS);
            if (parms instanceof org.apache.pdfbox.cos.COSArray && ((org.apache.pdfbox.cos.COSArray) parms).size() == 1) {
                parms = ((org.apache.pdfbox.cos.COSArray) parms).getObject(0);
            }
            if (parms instanceof COSDictionary) {
                COSDictionary d = (COSDictionary) parms;
                predictor = d.getInt(COSName.PREDICTOR, 1);
                if (predictor != 1 && (predictor < 10 || d.getInt(COSName.COLORS, 1) != n
                        || d.getInt(COSName.BITS_PER_COMPONENT, 8) != 8 || d.getInt(COSName.COLUMNS, columns) != columns)) {
                    return null;
                }
                if (jpeg && d.getInt(COSName.getPDFName("ColorTransform"), -1) != -1) return null;
            }
            byte[] stored;
            try (java.io.InputStream in = s.createRawInputStream()) {
                stored = in.readAllBytes();
            }
            return new Plain(stored, s.getInt(COSName.WIDTH), s.getInt(COSName.HEIGHT), n,
                    jpeg, filter == null ? 0 : predictor, columns);
        }

        /** Components of a device or ICC colour space; 0 for others. */
        private static int components(COSBase cs) {
            if (COSName.DEVICERGB.equals(cs)) return 3;
            if (COSName.DEVICEGRAY.equals(cs)) return 1;
            if (cs instanceof org.apache.pdfbox.cos.COSArray) {
                org.apache.pdfbox.cos.COSArray a = (org.apache.pdfbox.cos.COSArray) cs;
                if (a.size() == 2 && COSName.ICCBASED.equals(a.getObject(0)) && a.getObject(1) instanceof COSStream) {
                    int n = ((COSStream) a.getObject(1)).getInt(COSName.N, 0);
                    return n == 1 || n == 3 ? n : 0;
                }
            }
            return 0;
        }

        BufferedImage decode() throws IOException {
            if (jpeg) {
                BufferedImage img = ImageIO.read(new java.io.ByteArrayInputStream(stored));
                if (img == null || img.getWidth() != width || img.getHeight() != height
                        || img.getColorModel().getNumColorComponents() != components) {
                    return null; // let the general path's caller keep the image
                }
                return img;
            }
            int row = width * components;
            Math.multiplyExact(row, height);
            BufferedImage img = new BufferedImage(width, height,
                    components == 1 ? BufferedImage.TYPE_BYTE_GRAY : BufferedImage.TYPE_3BYTE_BGR);
            byte[] samples = ((java.awt.image.DataBufferByte) img.getRaster().getDataBuffer()).getData();
            if (predictor == 0) {
                if (stored.length < samples.length) throw new IOException("image data ends early");
                System.arraycopy(stored, 0, samples, 0, samples.length);
            } else {
                inflate(samples, row);
            }
            if (components == 3) { // RGB samples into the raster's BGR order
                for (int i = 0; i < samples.length; i += 3) {
                    byte r = samples[i];
                    samples[i] = samples[i + 2];
                    samples[i + 2] = r;
                }
            }
            return img;
        }

        /** Inflates into samples, undoing PNG predictors row by row; data that ends early is refused. */
        private void inflate(byte[] samples, int row) throws IOException {
            java.util.zip.Inflater inf = new java.util.zip.Inflater();
            try {
                inf.setInput(stored);
                if (predictor < 10) {
                    if (fill(inf, samples, 0, samples.length) < samples.length) throw new IOException("image data ends early");
                    return;
                }
                byte[] line = new byte[row + 1];
                byte[] prev = new byte[row];
                int bpp = components;
                for (int y = 0; y < height; y++) {
                    if (fill(inf, line, 0, line.length) < line.length) throw new IOException("image data ends early");
                    int type = line[0];
                    int off = y * row;
                    unfilter(type, line, samples, off, prev, row, bpp);
                    System.arraycopy(samples, off, prev, 0, row);
                }
            } catch (java.util.zip.DataFormatException e) {
                throw new IOException(e);
            } finally {
                inf.end();
            }
        }

        /** One row of PNG filtering undone into samples at off; prev holds the row above. */
        private static void unfilter(int type, byte[] line, byte[] samples, int off, byte[] prev, int row, int bpp)
                throws IOException {
            switch (type) {
                case 0:
                    System.arraycopy(line, 1, samples, off, row);
                    break;
                case 1:
                    for (int x = 0; x < row; x++) {
                        int left = x >= bpp ? samples[off + x - bpp] : 0;
                        samples[off + x] = (byte) (line[x + 1] + left);
                    }
                    break;
                case 2:
                    for (int x = 0; x < row; x++) samples[off + x] = (byte) (line[x + 1] + prev[x]);
                    break;
                case 3:
                    for (int x = 0; x < row; x++) {
                        int left = x >= bpp ? samples[off + x - bpp] & 0xff : 0;
                        samples[off + x] = (byte) (line[x + 1] + ((left + (prev[x] & 0xff)) >> 1));
                    }
                    break;
                case 4:
                    for (int x = 0; x < row; x++) {
                        int left = x >= bpp ? samples[off + x - bpp] & 0xff : 0;
                        int upLeft = x >= bpp ? prev[x - bpp] & 0xff : 0;
                        samples[off + x] = (byte) (line[x + 1] + paeth(left, prev[x] & 0xff, upLeft));
                    }
                    break;
                default:
                    throw new IOException("unknown PNG filter " + type);
            }
        }

        private static int fill(java.util.zip.Inflater inf, byte[] b, int off, int len)
                throws java.util.zip.DataFormatException {
            int done = 0;
            while (done < len) {
                int n = inf.inflate(b, off + done, len - done);
                if (n == 0 && (inf.finished() || inf.needsInput() || inf.needsDictionary())) break;
                done += n;
            }
            return done;
        }

        private static int paeth(int a, int b, int c) {
            int p = a + b - c;
            int pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
    }

    /** Resampled into an opaque RGB or grey image, halving first when shrinking a lot. */
    static BufferedImage resize(BufferedImage src, int nw, int nh, boolean gray) {
        int type = gray ? BufferedImage.TYPE_BYTE_GRAY : BufferedImage.TYPE_3BYTE_BGR;
        BufferedImage cur = src;
        int cw = src.getWidth(), ch = src.getHeight();
        do {
            int w = Math.max(nw, cw / 2 >= nw ? cw / 2 : nw);
            int h = Math.max(nh, ch / 2 >= nh ? ch / 2 : nh);
            if (cur.getType() == type && w == cw && h == ch) return cur;
            BufferedImage next = new BufferedImage(w, h, type);
            Graphics2D g = next.createGraphics();
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            g.drawImage(cur, 0, 0, w, h, null);
            g.dispose();
            cur = next;
            cw = w;
            ch = h;
        } while (cw != nw || ch != nh);
        return cur;
    }

    static byte[] jpeg(BufferedImage img, float quality) throws IOException {
        Iterator<ImageWriter> it = ImageIO.getImageWritersByFormatName("jpeg");
        if (!it.hasNext()) throw new IOException("no JPEG writer");
        ImageWriter writer = it.next();
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (MemoryCacheImageOutputStream out = new MemoryCacheImageOutputStream(bytes)) {
            writer.setOutput(out);
            ImageWriteParam p = writer.getDefaultWriteParam();
            p.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
            p.setCompressionQuality(quality);
            writer.write(null, new IIOImage(img, null, null), p);
        } finally {
            writer.dispose();
        }
        return bytes.toByteArray();
    }

    private static void replace(COSStream s, Encoded enc) throws IOException {
        try (OutputStream out = s.createRawOutputStream()) {
            out.write(enc.data);
        }
        s.setItem(COSName.FILTER, enc.filter);
        s.setItem(COSName.DECODE_PARMS, enc.parms);
        s.removeItem(COSName.DECODE);
        s.setInt(COSName.WIDTH, enc.width);
        s.setInt(COSName.HEIGHT, enc.height);
        s.setInt(COSName.BITS_PER_COMPONENT, enc.bits);
        s.setItem(COSName.COLORSPACE, enc.colorSpace);
    }

    /** The largest width and height (in points) each image object is drawn at, over all pages. */
    static Map<COSObjectKey, float[]> drawnSizes(PDDocument doc) throws IOException {
        Map<COSObjectKey, float[]> sizes = new HashMap<>();
        Placements engine = new Placements(sizes);
        for (PDPage page : doc.getPages()) {
            engine.processPage(page);
        }
        return sizes;
    }

    /** Follows the graphics state through the content and notes where images are drawn. */
    private static final class Placements extends PDFStreamEngine {
        private final Map<COSObjectKey, float[]> sizes;
        private final Set<COSStream> formsOpen = new HashSet<>();

        Placements(Map<COSObjectKey, float[]> sizes) {
            this.sizes = sizes;
            addOperator(new Concatenate());
            addOperator(new Save());
            addOperator(new Restore());
            addOperator(new SetMatrix());
            addOperator(new SetGraphicsStateParameters());
        }

        @Override
        protected void processOperator(Operator operator, List<COSBase> operands) throws IOException {
            if (!"Do".equals(operator.getName())) {
                super.processOperator(operator, operands);
                return;
            }
            if (operands.isEmpty() || !(operands.get(0) instanceof COSName)) return;
            PDResources res = getResources();
            if (res == null) return;
            COSName name = (COSName) operands.get(0);
            COSBase xobjects = res.getCOSObject().getDictionaryObject(COSName.XOBJECT);
            COSBase ref = xobjects instanceof COSDictionary ? ((COSDictionary) xobjects).getItem(name) : null;
            PDXObject x;
            try {
                x = res.getXObject(name);
            } catch (IOException e) {
                return; // an image this library cannot read (JPEG 2000 without its codec, say) is kept as it is
            }
            if (x instanceof PDImageXObject && ref instanceof COSObject) {
                COSObject o = (COSObject) ref;
                COSObjectKey key = new COSObjectKey(o.getObjectNumber(), o.getGenerationNumber());
                Matrix m = getGraphicsState().getCurrentTransformationMatrix();
                float[] s = sizes.computeIfAbsent(key, k -> new float[2]);
                s[0] = Math.max(s[0], m.getScalingFactorX());
                s[1] = Math.max(s[1], m.getScalingFactorY());
            } else if (x instanceof PDFormXObject) {
                COSStream form = ((PDFormXObject) x).getCOSObject();
                if (formsOpen.size() < 32 && formsOpen.add(form)) {
                    try {
                        showForm((PDFormXObject) x);
                    } finally {
                        formsOpen.remove(form);
                    }
                }
            }
        }
    }
}

package rivor.pdf.tools.content;

import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import javax.imageio.ImageIO;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.rendering.ImageType;
import org.apache.pdfbox.rendering.PDFRenderer;
import rivor.pdf.document.Rendering;
import rivor.pdf.document.Names;
import rivor.pdf.document.Pdfs;
import rivor.pdf.document.Sheets;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Limits;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.WebP;
import rivor.pdf.tools.pages.PageTools;

/**
 * Finds the separate photos on a scanned sheet (a PDF's pages or a picture) and cuts each out as its own PNG,
 * straightened. The sheet's background is the colour of its border; whatever differs from it by more than the
 * tolerance is ink. Each connected blot of ink large enough to be a photo is fitted with its smallest enclosing
 * rectangle; a photo tilted by no more than the angle threshold is turned upright, one tilted further (more likely
 * an odd shape than a crooked photo) is cut out as it lies.
 */
public final class ImageScanTool {
    private ImageScanTool() {}

    /** The scan resolution PDF pages are drawn at. */
    public static final int PDF_DPI = 150;
    /** Ink pixels this close together belong to one photo, so pale areas inside a photo do not cut it in two. */
    private static final int JOIN = 2;

    /** Pictures Java reads itself. */
    private static final List<String> JAVA_READS = List.of("png", "jpg", "jpeg", "jpe", "gif", "bmp", "dib", "tif", "tiff", "pbm", "pgm", "ppm", "pnm");
    /** Picture types read through ImageMagick, with the coder each is decoded with (never guessed from the content). */
    private static final Map<String, String> MAGICK_CODERS = Map.ofEntries(
            Map.entry("webp", "webp"), Map.entry("jp2", "jp2"), Map.entry("avif", "avif"), Map.entry("pxm", "pnm"),
            Map.entry("pfm", "pfm"), Map.entry("sr", "sun"), Map.entry("ras", "sun"), Map.entry("hdr", "hdr"),
            Map.entry("pic", "hdr"));

    static final class Settings {
        double angleThreshold = 10;
        int tolerance = 30;
        int minArea = 10000;
        int minContourArea = 500;
        int borderSize = 1;
    }

    /** One photo found: its enclosing rectangle (centre, sides along its own axes, tilt in degrees). */
    record Photo(double cx, double cy, double width, double height, double angle) {}

    public static Result extract(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Settings s = new Settings();
        s.angleThreshold = form.number("angleThreshold", 10);
        s.tolerance = form.integer("tolerance", 30);
        s.minArea = form.integer("minArea", 10000);
        s.minContourArea = form.integer("minContourArea", 500);
        s.borderSize = form.integer("borderSize", 1);
        if (!(s.angleThreshold >= 0 && s.angleThreshold <= 45)) throw ApiError.badRequest("angleThreshold must be 0 to 45");
        if (s.tolerance < 0 || s.tolerance > 255) throw ApiError.badRequest("tolerance must be 0 to 255");
        if (s.minArea < 1 || s.minContourArea < 1) throw ApiError.badRequest("minArea and minContourArea must be at least 1");
        if (s.borderSize < 0 || s.borderSize > 100) throw ApiError.badRequest("borderSize must be 0 to 100");

        String base = Names.base(in.name);
        List<Path> files = new ArrayList<>();
        List<String> names = new ArrayList<>();
        for (BufferedImage sheet : sheets(in, work)) {
            Limits.checkpoint();
            for (Photo photo : findPhotos(sheet, s)) {
                BufferedImage cut = cutOut(sheet, photo, s);
                Path png = work.newFile(".png");
                ImageIO.write(cut, "png", png.toFile());
                files.add(png);
                names.add(base + "_" + (files.size()) + ".png");
            }
        }
        if (files.isEmpty()) throw new ApiError(422, "no-photos", "No photos were found on the scan");
        return Sheets.zip(files, names, base, work);
    }

    /** The sheets of the upload: a PDF's pages drawn as a scanner would see them, or the picture itself. */
    private static List<BufferedImage> sheets(Form.Upload in, Work work) throws IOException {
        String ext = in.extension().toLowerCase(Locale.ROOT);
        if (ext.equals("pdf")) {
            int n = PageTools.pageCount(in, work);
            List<BufferedImage> pages = new ArrayList<>();
            PDDocument doc = Pdfs.open(in, work, List.of());
            try {
                PDFRenderer renderer = Rendering.renderer(doc);
                for (int i = 0; i < n; i++) {
                    Limits.checkpoint();
                    pages.add(renderer.renderImageWithDPI(i, PDF_DPI, ImageType.RGB));
                }
            } finally {
                Pdfs.closeQuietly(doc);
            }
            return pages;
        }
        Path source = in.path;
        if (MAGICK_CODERS.containsKey(ext)) {
            WebP.require();
            Path png = work.newFile(".png");
            Path log = work.newFile(".log");
            int rc = Proc.run(List.of(WebP.program(), MAGICK_CODERS.get(ext) + ":" + in.path + "[0]", "png:" + png), log, work, "ImageMagick");
            if (rc != 0 || !Files.isRegularFile(png) || Files.size(png) == 0) {
                throw new ApiError(422, "invalid-file", "The picture could not be read: " + Proc.tail(log).trim());
            }
            source = png;
        } else if (!JAVA_READS.contains(ext)) {
            throw ApiError.badRequest("Expected a PDF or a picture, got '" + in.name + "'");
        }
        BufferedImage image = ImageIO.read(source.toFile());
        if (image == null) throw new ApiError(422, "invalid-file", "The picture could not be read");
        return List.of(image);
    }

    /** The photos on the sheet, in reading order. */
    static List<Photo> findPhotos(BufferedImage sheet, Settings s) {
        int w = sheet.getWidth();
        int h = sheet.getHeight();
        int[] rgb = sheet.getRGB(0, 0, w, h, null, 0, w);
        int background = borderColour(rgb, w, h);
        boolean[] ink = new boolean[w * h];
        for (int i = 0; i < rgb.length; i++) ink[i] = distance(rgb[i], background) > s.tolerance;
        boolean[] joined = dilate(ink, w, h, JOIN);

        int[] label = new int[w * h];
        int[] stack = new int[w * h];
        List<Photo> photos = new ArrayList<>();
        int next = 0;
        for (int start = 0; start < label.length; start++) {
            if (!joined[start] || label[start] != 0) continue;
            next++;
            // One blot: its pixels flood-filled, its extent per row kept for the hull.
            int[] rowMin = new int[h];
            int[] rowMax = new int[h];
            Arrays.fill(rowMin, Integer.MAX_VALUE);
            Arrays.fill(rowMax, -1);
            long inked = 0;
            int top = h, bottom = -1;
            int sp = 0;
            stack[sp++] = start;
            label[start] = next;
            while (sp > 0) {
                int p = stack[--sp];
                int x = p % w, y = p / w;
                if (ink[p]) {
                    inked++;
                    rowMin[y] = Math.min(rowMin[y], x);
                    rowMax[y] = Math.max(rowMax[y], x);
                    top = Math.min(top, y);
                    bottom = Math.max(bottom, y);
                }
                for (int dy = -1; dy <= 1; dy++) {
                    int yy = y + dy;
                    if (yy < 0 || yy >= h) continue;
                    for (int dx = -1; dx <= 1; dx++) {
                        int xx = x + dx;
                        if (xx < 0 || xx >= w) continue;
                        int q = yy * w + xx;
                        if (joined[q] && label[q] == 0) {
                            label[q] = next;
                            stack[sp++] = q;
                        }
                    }
                }
            }
            if (inked < s.minContourArea) continue;
            List<double[]> points = new ArrayList<>();
            for (int y = top; y <= bottom; y++) {
                if (rowMax[y] < 0) continue;
                points.add(new double[] {rowMin[y], y});
                points.add(new double[] {rowMax[y] + 1, y});
                points.add(new double[] {rowMin[y], y + 1});
                points.add(new double[] {rowMax[y] + 1, y + 1});
            }
            Photo photo = smallestRectangle(convexHull(points));
            if (photo.width() * photo.height() >= s.minArea) photos.add(photo);
        }
        // Reading order: by rows of photos (centres within half the smaller photo's height), then left to right.
        photos.sort(Comparator.comparingDouble(Photo::cy));
        List<Photo> ordered = new ArrayList<>();
        int i = 0;
        while (i < photos.size()) {
            int j = i + 1;
            while (j < photos.size() && photos.get(j).cy() - photos.get(i).cy() < Math.min(photos.get(i).height(), photos.get(j).height()) / 2) j++;
            List<Photo> row = new ArrayList<>(photos.subList(i, j));
            row.sort(Comparator.comparingDouble(Photo::cx));
            ordered.addAll(row);
            i = j;
        }
        return ordered;
    }

    /** The photo cut out of the sheet, turned upright when its tilt is within the threshold, less the border. */
    static BufferedImage cutOut(BufferedImage sheet, Photo photo, Settings s) {
        boolean turn = Math.abs(photo.angle()) <= s.angleThreshold;
        double angle = turn ? photo.angle() : 0;
        double width = photo.width(), height = photo.height();
        if (!turn) {
            // The upright box around the tilted rectangle.
            double r = Math.toRadians(photo.angle());
            double c = Math.abs(Math.cos(r)), sn = Math.abs(Math.sin(r));
            width = photo.width() * c + photo.height() * sn;
            height = photo.width() * sn + photo.height() * c;
        }
        int outW = Math.max(1, (int) Math.round(width) - 2 * s.borderSize);
        int outH = Math.max(1, (int) Math.round(height) - 2 * s.borderSize);
        BufferedImage out = new BufferedImage(outW, outH, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = out.createGraphics();
        try {
            g.setColor(java.awt.Color.WHITE);
            g.fillRect(0, 0, outW, outH);
            g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BILINEAR);
            g.translate(outW / 2.0, outH / 2.0);
            g.rotate(-Math.toRadians(angle));
            g.translate(-photo.cx(), -photo.cy());
            g.drawImage(sheet, 0, 0, null);
        } finally {
            g.dispose();
        }
        return out;
    }

    /** The sheet's background: the median colour of its outermost pixels. */
    private static int borderColour(int[] rgb, int w, int h) {
        List<Integer> edge = new ArrayList<>();
        for (int x = 0; x < w; x++) {
            edge.add(rgb[x]);
            edge.add(rgb[(h - 1) * w + x]);
        }
        for (int y = 0; y < h; y++) {
            edge.add(rgb[y * w]);
            edge.add(rgb[y * w + w - 1]);
        }
        int[] r = new int[edge.size()], gr = new int[edge.size()], b = new int[edge.size()];
        for (int i = 0; i < edge.size(); i++) {
            int c = edge.get(i);
            r[i] = (c >> 16) & 255;
            gr[i] = (c >> 8) & 255;
            b[i] = c & 255;
        }
        Arrays.sort(r);
        Arrays.sort(gr);
        Arrays.sort(b);
        int m = edge.size() / 2;
        return (r[m] << 16) | (gr[m] << 8) | b[m];
    }

    private static int distance(int a, int b) {
        int dr = Math.abs(((a >> 16) & 255) - ((b >> 16) & 255));
        int dg = Math.abs(((a >> 8) & 255) - ((b >> 8) & 255));
        int db = Math.abs((a & 255) - (b & 255));
        return Math.max(dr, Math.max(dg, db));
    }

    /** The mask grown by `radius` pixels in every direction (a square neighbourhood, done row then column). */
    private static boolean[] dilate(boolean[] mask, int w, int h, int radius) {
        boolean[] rows = new boolean[mask.length];
        for (int y = 0; y < h; y++) {
            // Two passes per row: distance to the nearest ink on the left and on the right.
            int last = Integer.MIN_VALUE / 2;
            for (int x = 0; x < w; x++) {
                if (mask[y * w + x]) last = x;
                if (x - last <= radius) rows[y * w + x] = true;
            }
            last = Integer.MAX_VALUE / 2;
            for (int x = w - 1; x >= 0; x--) {
                if (mask[y * w + x]) last = x;
                if (last - x <= radius) rows[y * w + x] = true;
            }
        }
        boolean[] out = new boolean[mask.length];
        for (int x = 0; x < w; x++) {
            int last = Integer.MIN_VALUE / 2;
            for (int y = 0; y < h; y++) {
                if (rows[y * w + x]) last = y;
                if (y - last <= radius) out[y * w + x] = true;
            }
            last = Integer.MAX_VALUE / 2;
            for (int y = h - 1; y >= 0; y--) {
                if (rows[y * w + x]) last = y;
                if (last - y <= radius) out[y * w + x] = true;
            }
        }
        return out;
    }

    /** The convex hull of the points, counter-clockwise (monotone chain). */
    static List<double[]> convexHull(List<double[]> points) {
        List<double[]> p = new ArrayList<>(points);
        p.sort((a, b) -> a[0] != b[0] ? Double.compare(a[0], b[0]) : Double.compare(a[1], b[1]));
        int n = p.size();
        if (n < 3) return p;
        double[][] hull = new double[2 * n][];
        int k = 0;
        for (int i = 0; i < n; i++) {
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], p.get(i)) <= 0) k--;
            hull[k++] = p.get(i);
        }
        for (int i = n - 2, t = k + 1; i >= 0; i--) {
            while (k >= t && cross(hull[k - 2], hull[k - 1], p.get(i)) <= 0) k--;
            hull[k++] = p.get(i);
        }
        return new ArrayList<>(Arrays.asList(hull).subList(0, k - 1));
    }

    private static double cross(double[] o, double[] a, double[] b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    }

    /** The smallest rectangle around a convex polygon: one of its sides lies along an edge of the polygon. */
    static Photo smallestRectangle(List<double[]> hull) {
        Photo best = null;
        double bestArea = Double.MAX_VALUE;
        int n = hull.size();
        for (int i = 0; i < n; i++) {
            double[] a = hull.get(i), b = hull.get((i + 1) % n);
            double theta = Math.atan2(b[1] - a[1], b[0] - a[0]);
            double ux = Math.cos(theta), uy = Math.sin(theta);
            double minU = Double.MAX_VALUE, maxU = -Double.MAX_VALUE, minV = Double.MAX_VALUE, maxV = -Double.MAX_VALUE;
            for (double[] q : hull) {
                double u = q[0] * ux + q[1] * uy;
                double v = -q[0] * uy + q[1] * ux;
                minU = Math.min(minU, u);
                maxU = Math.max(maxU, u);
                minV = Math.min(minV, v);
                maxV = Math.max(maxV, v);
            }
            double area = (maxU - minU) * (maxV - minV);
            if (area < bestArea - 1e-9) {
                bestArea = area;
                double cu = (minU + maxU) / 2, cv = (minV + maxV) / 2;
                double cx = cu * ux - cv * uy, cy = cu * uy + cv * ux;
                double deg = Math.toDegrees(theta);
                double width = maxU - minU, height = maxV - minV;
                // The tilt is told as the smallest turn that makes a side horizontal.
                while (deg > 45) {
                    deg -= 90;
                    double t = width;
                    width = height;
                    height = t;
                }
                while (deg <= -45) {
                    deg += 90;
                    double t = width;
                    width = height;
                    height = t;
                }
                best = new Photo(cx, cy, width, height, deg);
            }
        }
        return best;
    }
}

package rivor.pdf.document;

import java.io.IOException;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.text.PDFTextStripper;
import org.apache.pdfbox.text.TextPosition;
import rivor.pdf.http.Limits;

/**
 * The text of a page as lines of cells, read from the glyph positions: words are joined into cells
 * where they stand close, cells into lines by their baseline, and runs of lines with several cells
 * into tables whose columns are found from where the cells start.
 */
public final class PdfLayout {
    /** A run of text on one line, with where it starts and ends and its font size. */
    static final class Cell {
        final StringBuilder text = new StringBuilder();
        float x0, x1, y, size;

        @Override
        public String toString() {
            return text.toString().trim();
        }
    }

    /** One line of a page: its cells from left to right. */
    public static final class Line {
        final List<Cell> cells = new ArrayList<>();
        public float y, size;

        public String text() {
            StringBuilder sb = new StringBuilder();
            for (Cell c : cells) {
                if (sb.length() > 0) sb.append(' ');
                sb.append(c);
            }
            return sb.toString();
        }
    }

    /** A page's content in reading order: a block is either a paragraph line or a table. */
    public static final class Block {
        public final Line line; // null for a table
        public final List<List<String>> rows; // null for a line

        Block(Line line, List<List<String>> rows) {
            this.line = line;
            this.rows = rows;
        }
    }

    private PdfLayout() {}

    /** The lines of every page, top to bottom. */
    public static List<List<Line>> lines(PDDocument doc) throws IOException {
        List<List<Line>> pages = new ArrayList<>();
        for (int p = 1; p <= doc.getNumberOfPages(); p++) {
            Limits.checkpoint();
            List<TextPosition> glyphs = new ArrayList<>();
            PDFTextStripper s = new PDFTextStripper() {
                @Override
                protected void processTextPosition(TextPosition t) {
                    glyphs.add(t);
                }
            };
            s.setStartPage(p);
            s.setEndPage(p);
            s.getText(doc);
            pages.add(group(glyphs));
        }
        return pages;
    }

    static List<Line> group(List<TextPosition> glyphs) {
        glyphs.sort(Comparator.comparingDouble((TextPosition t) -> Math.round(t.getYDirAdj() * 2) / 2.0)
                .thenComparingDouble(TextPosition::getXDirAdj));
        List<Line> lines = new ArrayList<>();
        Line line = null;
        Cell cell = null;
        for (TextPosition t : glyphs) {
            String u = t.getUnicode();
            if (u == null) continue;
            float size = Math.max(1, t.getFontSizeInPt());
            float x = t.getXDirAdj(), y = t.getYDirAdj(), w = t.getWidthDirAdj();
            if (line == null || Math.abs(y - line.y) > size * 0.5f) {
                line = new Line();
                line.y = y;
                line.size = size;
                lines.add(line);
                cell = null;
            }
            // spaces only separate words: the gap to the next glyph decides whether a new cell begins
            if (u.isBlank()) continue;
            float gap = cell == null ? Float.MAX_VALUE : x - cell.x1;
            if (cell == null || gap > size * 1.2f || gap < -size) {
                cell = new Cell();
                cell.x0 = x;
                cell.y = y;
                cell.size = size;
                line.cells.add(cell);
            } else if (gap > size * 0.15f) {
                cell.text.append(' ');
            }
            cell.text.append(u);
            cell.x1 = Math.max(cell.x1, x + w);
            line.size = Math.max(line.size, size);
        }
        lines.removeIf(l -> l.cells.isEmpty() || l.text().isBlank());
        return lines;
    }

    /** The blocks of a page: runs of at least two lines of two or more cells become tables. */
    public static List<Block> blocks(List<Line> lines) {
        List<Block> out = new ArrayList<>();
        int i = 0;
        while (i < lines.size()) {
            int j = i;
            while (j < lines.size() && lines.get(j).cells.size() >= 2) j++;
            if (j - i >= 2) {
                out.add(new Block(null, table(lines.subList(i, j))));
                i = j;
            } else {
                out.add(new Block(lines.get(i), null));
                i++;
            }
        }
        return out;
    }

    /** The cells of table lines set in columns found from the cells' left edges. */
    static List<List<String>> table(List<Line> lines) {
        List<Float> starts = new ArrayList<>();
        for (Line l : lines) for (Cell c : l.cells) starts.add(c.x0);
        starts.sort(Float::compare);
        List<Float> columns = new ArrayList<>();
        float tolerance = 8;
        for (float x : starts) {
            if (columns.isEmpty() || x - columns.get(columns.size() - 1) > tolerance) columns.add(x);
        }
        List<List<String>> rows = new ArrayList<>();
        for (Line l : lines) {
            String[] row = new String[columns.size()];
            java.util.Arrays.fill(row, "");
            for (Cell c : l.cells) {
                int col = 0;
                for (int k = 0; k < columns.size(); k++) if (columns.get(k) <= c.x0 + tolerance) col = k;
                row[col] = row[col].isEmpty() ? c.toString() : row[col] + " " + c;
            }
            rows.add(new ArrayList<>(List.of(row)));
        }
        return rows;
    }
}

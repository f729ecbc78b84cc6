package rivor.pdf;

import java.io.IOException;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Set;
import rivor.pdf.http.Log;

/** Folders and files only this user may read: the work folder, each request's folder and the uploads in it. */
public final class Private {
    static final Set<PosixFilePermission> DIR = PosixFilePermissions.fromString("rwx------");
    static final Set<PosixFilePermission> FILE = PosixFilePermissions.fromString("rw-------");
    private static final boolean POSIX = FileSystems.getDefault().supportedFileAttributeViews().contains("posix");

    private Private() {}

    /** Creates the folder (and missing parents) and makes the folder itself private. */
    public static Path createDirectories(Path dir) throws IOException {
        Files.createDirectories(dir);
        restrict(dir, DIR);
        return dir;
    }

    public static Path createDirectory(Path dir) throws IOException {
        return POSIX ? Files.createDirectory(dir, attr(DIR)) : Files.createDirectory(dir);
    }

    public static Path createFile(Path file) throws IOException {
        return POSIX ? Files.createFile(file, attr(FILE)) : Files.createFile(file);
    }

    /** Narrows an existing path's rights; a folder owned by someone else is left as it is. */
    static void restrict(Path p, Set<PosixFilePermission> perms) {
        if (!POSIX) return;
        try {
            Files.setPosixFilePermissions(p, perms);
        } catch (IOException | UnsupportedOperationException | SecurityException e) {
            Log.warn("Cannot make " + p + " private: " + e.getMessage());
        }
    }

    private static FileAttribute<Set<PosixFilePermission>> attr(Set<PosixFilePermission> perms) {
        return PosixFilePermissions.asFileAttribute(perms);
    }
}

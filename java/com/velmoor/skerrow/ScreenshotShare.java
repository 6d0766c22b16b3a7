// Sharing on a desktop: the screenshot and the link are copied into the data folder's shared/, and
// the picture is kept in the player's pictures folder (PictureCopy), and the player is told where.
//
// The game hands over the path before it writes the file (the engine saves it at its next frame), so
// a worker waits up to two seconds for a new, whole JPEG at that path and then copies it. The path is
// data, not trusted: only a file inside the data folder (and not in shared/ itself) is ever read.
package com.velmoor.skerrow;

import android.content.Context;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.time.LocalDateTime;
import java.util.Objects;

final class ScreenshotShare {
    static final long WAIT_MILLIS = 2000;
    private static final long POLL_MILLIS = 20;
    private static final long MAX_BYTES = 64L << 20;

    private ScreenshotShare() {}

    /** Checks the arguments now and leaves the wait and the copy to a worker thread. */
    static void start(Context context, String path, String link) {
        Path dataDir = dataDirOf(context);
        if (dataDir == null) {
            complain("no data folder is known (skerrow.dataDir is not set)");
            return;
        }
        if (path == null || link == null) {
            complain("no screenshot path or no link was given");
            return;
        }
        Path source;
        try {
            source = Paths.get(path).toAbsolutePath().normalize();
        } catch (InvalidPathException e) {
            complain("\"" + path + "\" is not a path");
            return;
        }
        Path sharedDir = dataDir.resolve("shared");
        if (!source.startsWith(dataDir) || source.startsWith(sharedDir) || source.equals(dataDir)) {
            complain("refusing \"" + path + "\": only files of the data folder " + dataDir + " are shared");
            return;
        }
        FileState before = FileState.of(source);
        // Asked now, on the game's thread, while the board that is being shared is on the stage.
        String name = PictureCopy.baseName(DesktopHost.game(), LocalDateTime.now());
        // Not a daemon: a VM that is shut down properly lets a share that is under way finish; the
        // program also waits for the work (bounded) before it ends.
        long work = DesktopHost.begin();
        Thread worker = new Thread(() -> {
            try {
                finish(dataDir, source, link, before, name, work);
            } finally {
                DesktopHost.end(work);
            }
        }, "skerrow-share");
        worker.start();
    }

    private static void finish(Path dataDir, Path source, String link, FileState before, String name,
            long work) {
        try {
            Path realDir = dataDir.toRealPath();
            byte[] picture = awaitNewJpeg(source, before, realDir);
            if (picture == null) {
                return;
            }
            Path sharedDir = Files.createDirectories(dataDir.resolve("shared")).toRealPath();
            if (!sharedDir.startsWith(realDir)) {
                complain("refusing to write to " + sharedDir + ": it leads out of the data folder "
                        + realDir);
                return;
            }
            writeAtomically(sharedDir, "screenshot.jpg", picture);
            writeAtomically(sharedDir, "link.txt", (link + "\n").getBytes(StandardCharsets.UTF_8));
            DesktopLog.info("[share] screenshot and link saved in " + sharedDir);
            keepInPictures(picture, name, work);
        } catch (IOException e) {
            complain("could not save the share: " + e);
        }
    }

    private static void keepInPictures(byte[] picture, String name, long work) {
        Path folder = PictureCopy.folder();
        if (folder == null) {
            return;
        }
        try {
            Path saved = PictureCopy.save(folder, name, picture);
            DesktopHost.tell(work, "Picture saved: " + saved, "Picture saved in " + folder);
        } catch (IOException e) {
            String text = "The picture could not be saved in " + folder + " (" + e.getMessage() + ")";
            DesktopHost.tell(work, text, text);
        }
    }

    /**
     * The file's bytes once it has changed since `before` and holds a whole JPEG; null (with a line on
     * stderr) at the deadline, or when the path turns out to lead out of the data folder.
     */
    private static byte[] awaitNewJpeg(Path source, FileState before, Path realDir) throws IOException {
        long deadline = System.nanoTime() + WAIT_MILLIS * 1_000_000L;
        while (true) {
            FileState now = FileState.of(source);
            if (now.isRegular && !now.sameAs(before) && now.size <= MAX_BYTES) {
                // A folder on the way may be a link to somewhere else: judge where the file really is.
                if (!source.toRealPath().startsWith(realDir)) {
                    complain("refusing " + source + ": it leads out of the data folder " + realDir);
                    return null;
                }
                byte[] bytes = readOrNull(source);
                if (isWholeJpeg(bytes)) {
                    return bytes;
                }
            }
            if (System.nanoTime() - deadline >= 0) {
                complain(source + " was not written as a whole JPEG within " + WAIT_MILLIS
                        + " ms; nothing shared");
                return null;
            }
            try {
                Thread.sleep(POLL_MILLIS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return null;
            }
        }
    }

    /** A JPEG starts with the start-of-image marker FFD8 and a whole one ends with end-of-image FFD9. */
    static boolean isWholeJpeg(byte[] bytes) {
        int n = bytes == null ? 0 : bytes.length;
        return n >= 4 && (bytes[0] & 0xff) == 0xff && (bytes[1] & 0xff) == 0xd8
                && (bytes[n - 2] & 0xff) == 0xff && (bytes[n - 1] & 0xff) == 0xd9;
    }

    private static byte[] readOrNull(Path file) {
        try {
            return Files.readAllBytes(file);
        } catch (IOException e) {
            return null;
        }
    }

    /** Written beside the target and renamed over it, so a reader never sees half a file. */
    private static void writeAtomically(Path dir, String name, byte[] bytes) throws IOException {
        Path temp = Files.createTempFile(dir, "." + name, ".part");
        try {
            Files.write(temp, bytes);
            Files.move(temp, dir.resolve(name), StandardCopyOption.REPLACE_EXISTING,
                    StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temp);
        }
    }

    private static Path dataDirOf(Context context) {
        File dir = context != null ? context.getFilesDir() : null;
        if (dir == null) {
            String property = System.getProperty("skerrow.dataDir");
            dir = property == null || property.isEmpty() ? null : new File(property);
        }
        return dir == null ? null : dir.toPath().toAbsolutePath().normalize();
    }

    private static void complain(String what) {
        DesktopLog.fault("[share] " + what);
    }

    /** What the path held when the share was asked for, to tell the new screenshot from an old one. */
    private static final class FileState {
        final boolean isRegular;
        final Object key;
        final long modifiedNanos;
        final long size;

        private FileState(boolean isRegular, Object key, long modifiedNanos, long size) {
            this.isRegular = isRegular;
            this.key = key;
            this.modifiedNanos = modifiedNanos;
            this.size = size;
        }

        static FileState of(Path file) {
            try {
                // A symbolic link is never followed: it could point anywhere.
                BasicFileAttributes a = Files.readAttributes(file, BasicFileAttributes.class,
                        LinkOption.NOFOLLOW_LINKS);
                return new FileState(a.isRegularFile(), a.fileKey(),
                        a.lastModifiedTime().to(java.util.concurrent.TimeUnit.NANOSECONDS), a.size());
            } catch (IOException e) {
                return new FileState(false, null, 0, -1);
            }
        }

        boolean sameAs(FileState other) {
            return isRegular == other.isRegular && Objects.equals(key, other.key)
                    && modifiedNanos == other.modifiedNanos && size == other.size;
        }
    }
}

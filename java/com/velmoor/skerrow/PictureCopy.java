// A shared picture kept in the player's pictures folder: one file per share, named after the game and
// the moment ("Skerrow level 3 - 4200 - 2026-12-23 14.05.12.jpg"), never replacing an earlier file.
//
// The folder comes from the program (skerrow.picturesDir: the desktop's pictures folder, or the data
// folder's pictures/ for a headless run). The picture is written whole to a hidden temporary and
// then linked under its name (a link is refused where any file, or a symbolic link, already has the
// name); when the name is taken, " -2", " -3" … are tried.
package com.velmoor.skerrow;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.security.SecureRandom;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;

final class PictureCopy {
    static final int MAX_TRIES = 1000;
    private static final SecureRandom RANDOM = new SecureRandom();
    private static final DateTimeFormatter WHEN = DateTimeFormatter.ofPattern("yyyy-MM-dd HH.mm.ss");

    private PictureCopy() {}

    /** The folder the program named, or null when it named none. */
    static Path folder() {
        String dir = System.getProperty("skerrow.picturesDir");
        return dir == null || dir.isEmpty() ? null : Paths.get(dir).toAbsolutePath().normalize();
    }

    /** "Skerrow level 3 - 4200 - 2026-12-23 14.05.12" (without the game when it is not known). */
    static String baseName(String game, LocalDateTime when) {
        String safeGame = game == null ? "" : game.replaceAll("[^A-Za-z0-9 -]", "").trim();
        return "Skerrow " + (safeGame.isEmpty() ? "" : safeGame + " - ") + WHEN.format(when);
    }

    /**
     * Writes the picture as a new file in dir and returns its path. The bytes go to a hidden
     * temporary first, which is then linked under the first free name (a link never replaces a file),
     * so no name ever holds half a picture, even when the program ends mid-copy.
     */
    static Path save(Path dir, String baseName, byte[] picture) throws IOException {
        Files.createDirectories(dir);
        Path temp = createTemporary(dir);
        try {
            try (FileChannel out = FileChannel.open(temp, StandardOpenOption.WRITE)) {
                ByteBuffer bytes = ByteBuffer.wrap(picture);
                while (bytes.hasRemaining()) {
                    out.write(bytes);
                }
                out.force(true);
            }
            for (int n = 1; n <= MAX_TRIES; n++) {
                Path target = dir.resolve(name(baseName, n));
                try {
                    Files.createLink(target, temp);
                    return target;
                } catch (FileAlreadyExistsException taken) {
                    continue;
                } catch (UnsupportedOperationException | IOException noLinks) {
                    return saveInPlace(dir, baseName, picture);  // a folder without links (vfat)
                }
            }
        } finally {
            Files.deleteIfExists(temp);
        }
        throw takenAll(dir, baseName);
    }

    /**
     * A new hidden file in dir. Not createTempFile, which makes it 0600: a picture is the player's like
     * any file they save (0666 less the umask), and the link keeps the temporary's mode.
     */
    private static Path createTemporary(Path dir) throws IOException {
        for (;;) {
            Path temp = dir.resolve(".skerrow-" + Long.toUnsignedString(RANDOM.nextLong(), 36) + ".part");
            try {
                FileChannel.open(temp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE).close();
                return temp;
            } catch (FileAlreadyExistsException taken) {
                continue;
            }
        }
    }

    /** Where links cannot be made: each free name created with CREATE_NEW and written there. */
    private static Path saveInPlace(Path dir, String baseName, byte[] picture) throws IOException {
        for (int n = 1; n <= MAX_TRIES; n++) {
            Path target = dir.resolve(name(baseName, n));
            try {
                Files.write(target, picture, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                return target;
            } catch (FileAlreadyExistsException taken) {
                continue;
            } catch (IOException e) {
                // Our own half-written file goes; the name was free, so nothing else is lost.
                Files.deleteIfExists(target);
                throw e;
            }
        }
        throw takenAll(dir, baseName);
    }

    private static String name(String baseName, int n) {
        return baseName + (n == 1 ? "" : " -" + n) + ".jpg";
    }

    private static IOException takenAll(Path dir, String baseName) {
        return new IOException("every name from \"" + baseName + ".jpg\" to \" -" + MAX_TRIES + "\" is taken in " + dir);
    }
}

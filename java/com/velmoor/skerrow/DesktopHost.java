// What the program that embeds this VM tells the Java side, through natives it registers: the game
// on the board (the bridge's calls carry neither level nor score) and a way to tell the player
// something. In a VM where nobody registered them (a plain `java` run, the bridge tests) the game is
// unknown and messages go to stderr only, so the jar works anywhere.
//
// Work that ends on a thread of its own (a share's copy, the watch over the link opener) is begun on
// the game's thread and ended by its thread; what it tells the player is handed to the game at a
// step the program decides (a scripted or headless run waits for it at the step after the request),
// never at whatever moment the thread gets there, so the same script gives the same game.
package com.velmoor.skerrow;

public final class DesktopHost {
    private static volatile boolean unavailable;

    private DesktopHost() {}

    private static native String gameSubject();

    private static native void notice(long work, String text, String briefly);

    private static native long beginWork();

    private static native void endWork(long work);

    private static native void said(long work, String line);

    /** "level 3 - 4200" for the game on the board, or null. Call on the game's thread. */
    public static String game() {
        if (unavailable) {
            return null;
        }
        try {
            return gameSubject();
        } catch (UnsatisfiedLinkError notRegistered) {
            unavailable = true;
            return null;
        }
    }

    /** Tells the player (a desktop notification or a notice over the game); stderr at least. */
    public static void tell(String text) {
        tell(0, text, text);
    }

    /**
     * Tells the player about `work` (0: none, on the game's thread). `briefly` is what a run without a
     * desktop draws over the game: the same text every run (a folder rather than a file named by the
     * time), so a scripted run traces the same.
     */
    public static void tell(long work, String text, String briefly) {
        if (!unavailable) {
            try {
                notice(work, text, briefly);
                return;
            } catch (UnsatisfiedLinkError notRegistered) {
                unavailable = true;
            }
        }
        System.err.println("[skerrow] " + text);
    }

    /** Begins work that a thread of its own ends (call on the game's thread); 0 where nobody listens. */
    public static long begin() {
        if (unavailable) {
            return 0;
        }
        try {
            return beginWork();
        } catch (UnsatisfiedLinkError notRegistered) {
            unavailable = true;
            return 0;
        }
    }

    /**
     * A line another program printed (the link opener, a browser it started): it goes to the program's
     * trace, never to the player's terminal (stderr only when verbose). With `work` still to be
     * delivered it is traced at that work's step, so a scripted run traces the same every time.
     */
    public static void log(long work, String line) {
        if (!unavailable) {
            try {
                said(work, line);
                return;
            } catch (UnsatisfiedLinkError notRegistered) {
                unavailable = true;
            }
        }
        DesktopLog.info(line);
    }

    /** Ends the work begun with begin(); call it in a finally block of the work's thread. */
    public static void end(long work) {
        if (work == 0 || unavailable) {
            return;
        }
        try {
            endWork(work);
        } catch (UnsatisfiedLinkError notRegistered) {
            unavailable = true;
        }
    }
}

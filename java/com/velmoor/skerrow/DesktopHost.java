// What the program that embeds this VM tells the Java side, through natives it registers: the game
// on the board (the bridge's calls carry neither level nor score) and a way to tell the player
// something. In a VM where nobody registered them (a plain `java` run, the bridge tests) the game is
// unknown and messages go to stderr only, so the jar works anywhere.
package com.velmoor.skerrow;

public final class DesktopHost {
    private static volatile boolean unavailable;

    private DesktopHost() {}

    private static native String gameSubject();

    private static native void notice(String text);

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
        if (!unavailable) {
            try {
                notice(text);
                return;
            } catch (UnsatisfiedLinkError notRegistered) {
                unavailable = true;
            }
        }
        System.err.println("[skerrow] " + text);
    }
}

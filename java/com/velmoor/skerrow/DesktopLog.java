// What the Java side has to say besides the player's messages (DesktopHost.tell): progress lines for
// whoever runs the game with --verbose (the program passes skerrow.verbose), and one line for each
// fault, which a player sees too.
package com.velmoor.skerrow;

public final class DesktopLog {
    private DesktopLog() {}

    /** A progress line ("[share] saved in ..."): stderr only when the program runs verbose. */
    public static void info(String line) {
        if (Boolean.getBoolean("skerrow.verbose")) {
            System.err.println(line);
        }
    }

    /** A fault of the Java side: one line on stderr, always. */
    public static void fault(String line) {
        System.err.println(line);
    }
}

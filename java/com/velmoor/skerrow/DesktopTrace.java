// Reports each Java call to the program's trace through a native method the program registers.
//
// In a VM where nobody registered the native (another program, a plain `java` run) the report is
// skipped, so the jar works anywhere.
package com.velmoor.skerrow;

public final class DesktopTrace {
    private static volatile boolean unavailable;

    private DesktopTrace() {}

    static native void event(String className, String method, String[] args);

    /** One trace line for a Java method that was called, with the arguments it received. */
    public static void report(String className, String method, String... args) {
        if (unavailable) {
            return;
        }
        try {
            event(className, method, args);
        } catch (UnsatisfiedLinkError notRegistered) {
            unavailable = true;
        }
    }

    /** An argument as the trace shows it: its text, or null. */
    public static String describe(Object value) {
        return value == null ? null : value.toString();
    }
}

// Test jar "throwing": the network check answers true or false, or throws, as the test sets it.
package com.velmoor.fennick2;

import com.velmoor.skerrow.DesktopTrace;
import skerrowtest.Mischief;

public final class Skerrow {
    private Skerrow() {}

    public static boolean isInternetConnection() {
        DesktopTrace.report("com/velmoor/fennick2/Skerrow", "isInternetConnection");
        String mode = Mischief.mode("isInternetConnection", "throw");
        if (mode.equals("throw")) {
            throw Mischief.thrown("isInternetConnection");
        }
        return mode.equals("true");
    }
}

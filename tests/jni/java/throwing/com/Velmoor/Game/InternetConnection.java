// Test jar "throwing": helloWorld throws.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopTrace;
import skerrowtest.Mischief;

public final class InternetConnection {
    private InternetConnection() {}

    public static void helloWorld() {
        DesktopTrace.report("com/Velmoor/Game/InternetConnection", "helloWorld");
        throw Mischief.thrown("helloWorld");
    }
}

// Test jar "missing methods": helloWorld returns a value, so "()V" does not find it.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopTrace;

public final class InternetConnection {
    private InternetConnection() {}

    public static int helloWorld() {
        DesktopTrace.report("com/Velmoor/Game/InternetConnection", "helloWorld (int)");
        return 1;
    }
}

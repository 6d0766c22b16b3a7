// The bridge's hello-world probe: proves on a desktop that a native call reached Java.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopLog;
import com.velmoor.skerrow.DesktopTrace;

public final class InternetConnection {
    private InternetConnection() {}

    public static void helloWorld() {
        DesktopTrace.report("com/Velmoor/Game/InternetConnection", "helloWorld");
        DesktopLog.info("[java] hello, world: the native game reached the Java side");
    }
}

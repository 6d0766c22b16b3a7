// Test jar "missing methods": sendATweet is not static, sendEMail takes an argument.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopTrace;

public final class skerrow {
    public void sendATweet() {
        DesktopTrace.report("com/Velmoor/Game/skerrow", "sendATweet (instance)");
    }

    public static void sendEMail(String to) {
        DesktopTrace.report("com/Velmoor/Game/skerrow", "sendEMail (with address)", to);
    }
}

// Test jar "throwing": the tweet and the e-mail throw.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopTrace;
import skerrowtest.Mischief;

public final class skerrow {
    private skerrow() {}

    public static void sendATweet() {
        DesktopTrace.report("com/Velmoor/Game/skerrow", "sendATweet");
        throw Mischief.thrown("sendATweet");
    }

    public static void sendEMail() {
        DesktopTrace.report("com/Velmoor/Game/skerrow", "sendEMail");
        throw Mischief.thrown("sendEMail");
    }
}

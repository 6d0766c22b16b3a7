// The tweet and e-mail posts. A desktop has no account to post from, so each shows what it would send.
package com.Velmoor.Game;

import com.velmoor.skerrow.DesktopLog;
import com.velmoor.skerrow.DesktopTrace;

public final class skerrow {
    private static final String CLASS = "com/Velmoor/Game/skerrow";
    static final String MESSAGE = "I kept the harbour clear in Skerrow!";

    private skerrow() {}

    public static void sendATweet() {
        DesktopTrace.report(CLASS, "sendATweet");
        DesktopLog.info("[social] tweet: " + MESSAGE);
    }

    public static void sendEMail() {
        DesktopTrace.report(CLASS, "sendEMail");
        DesktopLog.info("[social] e-mail: subject \"Skerrow\", text: " + MESSAGE);
    }
}

// The share and "more" calls of the native game.
//
// Both return at once: the screenshot is copied by a worker once the game has written it, and the
// link opener runs as a child process that nobody waits for.
package com.velmoor.skerrow;

import android.content.Context;

public final class JNIMethods {
    private static final String CLASS = "com/velmoor/skerrow/JNIMethods";

    private JNIMethods() {}

    /** Shares the screenshot at path with the link: a copy of both lands in the data folder's shared/. */
    public static void shareURL(Context context, String path, String url) {
        DesktopTrace.report(CLASS, "shareURL", DesktopTrace.describe(context), path, url);
        ScreenshotShare.start(context, path, url);
    }

    /** Opens the "more" page in the desktop's browser. */
    public static void openURL(Context context) {
        DesktopTrace.report(CLASS, "openURL", DesktopTrace.describe(context));
        MoreLink.open();
    }
}

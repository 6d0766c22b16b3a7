// Test jar "throwing": share and open throw after reporting what they received.
package com.velmoor.skerrow;

import android.content.Context;
import skerrowtest.Mischief;

public final class JNIMethods {
    private static final String CLASS = "com/velmoor/skerrow/JNIMethods";

    private JNIMethods() {}

    public static void shareURL(Context context, String path, String url) {
        DesktopTrace.report(CLASS, "shareURL", DesktopTrace.describe(context), path, url);
        throw Mischief.thrown("shareURL");
    }

    public static void openURL(Context context) {
        DesktopTrace.report(CLASS, "openURL", DesktopTrace.describe(context));
        throw Mischief.thrown("openURL");
    }
}

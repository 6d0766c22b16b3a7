// Test jar "no context": JNIMethods works, but without getContext share and open must not reach it.
package com.velmoor.skerrow;

import android.content.Context;

public final class JNIMethods {
    private static final String CLASS = "com/velmoor/skerrow/JNIMethods";

    private JNIMethods() {}

    public static void shareURL(Context context, String path, String url) {
        DesktopTrace.report(CLASS, "shareURL", DesktopTrace.describe(context), path, url);
    }

    public static void openURL(Context context) {
        DesktopTrace.report(CLASS, "openURL", DesktopTrace.describe(context));
    }
}

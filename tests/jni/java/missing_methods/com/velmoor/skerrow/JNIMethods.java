// Test jar "missing methods": shareURL and openURL only with other signatures than the bridge's.
package com.velmoor.skerrow;

import android.content.Context;

public final class JNIMethods {
    private static final String CLASS = "com/velmoor/skerrow/JNIMethods";

    private JNIMethods() {}

    public static void shareURL(String path, String url) {
        DesktopTrace.report(CLASS, "shareURL (no context)", path, url);
    }

    public static void openURL(Context context, String url) {
        DesktopTrace.report(CLASS, "openURL (with url)", url);
    }
}

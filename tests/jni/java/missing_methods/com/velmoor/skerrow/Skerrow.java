// Test jar "missing methods": getContext works; callInterstitialAd exists but is not static.
package com.velmoor.skerrow;

import android.content.Context;

public final class Skerrow {
    private static final String CLASS = "com/velmoor/skerrow/Skerrow";

    public static Context getContext() {
        DesktopTrace.report(CLASS, "getContext");
        return new Context(null);
    }

    public void callInterstitialAd() {
        DesktopTrace.report(CLASS, "callInterstitialAd (instance)");
    }
}

// Test jar "throwing": the interstitial throws; getContext works unless told to throw.
package com.velmoor.skerrow;

import android.content.Context;
import skerrowtest.Mischief;

public final class Skerrow {
    private static final String CLASS = "com/velmoor/skerrow/Skerrow";

    private Skerrow() {}

    public static Context getContext() {
        DesktopTrace.report(CLASS, "getContext");
        if (Mischief.mode("getContext", "work").equals("throw")) {
            throw Mischief.thrown("getContext");
        }
        return new Context(null);
    }

    public static void callInterstitialAd() {
        DesktopTrace.report(CLASS, "callInterstitialAd");
        throw Mischief.thrown("callInterstitialAd");
    }
}

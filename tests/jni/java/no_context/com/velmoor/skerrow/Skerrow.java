// Test jar "no context": the activity class without getContext.
package com.velmoor.skerrow;

public final class Skerrow {
    private Skerrow() {}

    public static void callInterstitialAd() {
        DesktopTrace.report("com/velmoor/skerrow/Skerrow", "callInterstitialAd");
    }
}

// The activity class as the native game sees it: the application context and the interstitial ad.
//
// On a desktop there is no ad network, so the interstitial is a one-line house ad for our other games.
package com.velmoor.skerrow;

import android.content.Context;
import java.io.File;

public final class Skerrow {
    private static final String CLASS = "com/velmoor/skerrow/Skerrow";
    private static final Context CONTEXT = new Context(dataDirFromProgram());

    private Skerrow() {}

    /** The one application context; its files folder is the data directory the program named. */
    public static Context getContext() {
        DesktopTrace.report(CLASS, "getContext");
        return CONTEXT;
    }

    public static void callInterstitialAd() {
        DesktopTrace.report(CLASS, "callInterstitialAd");
        DesktopLog.info("[house ad] Enjoying Skerrow? More harbours to keep clear at "
                + MoreLink.url());
    }

    private static File dataDirFromProgram() {
        String dir = System.getProperty("skerrow.dataDir");
        return dir == null || dir.isEmpty() ? null : new File(dir);
    }
}

// InterfaceJNI: the game's calls into the Java side of the application, one static function each.
//
// Every call is self-contained and keeps nothing: it takes the calling thread's JNI environment
// (attaching the thread for the length of the call if Java does not know it), looks the class and
// the static method up by name, calls it and writes its progress to the debug log. Costs: two to four
// JNI lookups per call plus the Java method itself; safe to call every frame.
#pragma once

class InterfaceJNI {
public:
    InterfaceJNI() = delete;

    // Asks the Java side to show an interstitial advertisement.
    static void callInterstitialAd();
    // Hands the screenshot's full path and a link to the Java side to share; both go over unchanged.
    static void shareURL(const char* path, const char* url);
    // Asks the Java side to open its "more" page; url is not passed on (Java knows the page).
    static void openURL(const char* url);
    static void helloWorld();
    static void postMessageToFB();
    static void postMessageToTweet();
    static void postMessageEMail();
    // The Java side's network check; false whenever the call cannot be made.
    static bool isInternetConnected();
};

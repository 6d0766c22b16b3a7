// The browser's "Java VM": a JavaVM and JNIEnv whose function tables reach the page's JavaScript.
//
// The bridge (bridge/InterfaceJNI.cpp) runs unchanged on it: it attaches, finds classes, looks up
// static methods, calls them, and cleans up exactly as it does against a real VM. The classes and
// methods the game names exist here; each call is one "java" trace line (as the desktop's Java side
// writes) and, for the few that do something in a browser, one call into web/skerrow_library.js:
//   JNIMethods.shareURL   the screenshot and the link through the Web Share API, else a download
//   JNIMethods.openURL    the "more" page in a new tab
//   fennick2.Skerrow.isInternetConnection   navigator.onLine
// Everything else (interstitials, the social posts, helloWorld) returns at once. A class or method
// that is not in the table answers null with an exception pending, as a VM would.
//
// Costs: a lookup is a scan of a table of nine entries; strings are heap copies freed by
// DeleteLocalRef. Only the functions the bridge uses are filled in; the rest of the table is null.
#pragma once

#include <jni.h>

#include <string>

namespace web {

// The VM to hand to the library's load hook. The link opened by openURL is the game's "more" page.
JavaVM* javaVm(const std::string& moreLink);

}  // namespace web

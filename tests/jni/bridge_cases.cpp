// The bridge table of the tests: calls, expected Java calls and expected log lines.
#include "tests/jni/bridge_cases.h"

#include "bridge/InterfaceJNI.h"

namespace jnitest {

// The bytes C3 B8 are one two-byte UTF-8 character. A hex escape swallows every hex digit after
// it, so the literal works in one piece only because the r behind it is not one.
const char* const kTablePath = "/nonexistent/Sk\xC3\xB8rrow shots/screenshot.jpg";
const char* const kTableLink =
    "https://play.google.com/store/apps/details?id=com.velmoor.skerrow&ref=caf\xC3\xA9";

namespace {

const char* const kActivity = "com/velmoor/skerrow/Skerrow";
const char* const kMethods = "com/velmoor/skerrow/JNIMethods";

// Leaving args out means [], not null: JavaCall's comparison covers args, and nlohmann::json holds
// null and [] unequal. A braced list such as {"context"} arrives as the array ["context"].
JavaCall call(const std::string& cls, const std::string& method,
              nlohmann::json args = nlohmann::json::array()) {
    return JavaCall{cls, method, std::move(args)};
}

bool none(void (*f)()) {
    f();
    return false;
}

}  // namespace

// Builds a new table on each call, so a caller may move rows out, as contextCases does. Two orders
// matter to the tests: isInternetConnected stays last, because one test takes it with back(), and
// the function's own method stays last in javaCalls, because the thrown exception's text is looked
// up by it.
std::vector<BridgeCase> allCases() {
    return {
        {"callInterstitialAd",
         Family::Plain,
         "Static helloWorld",
         "",
         [] { return none(InterfaceJNI::callInterstitialAd); },
         {call(kActivity, "callInterstitialAd")},
         "[house ad] "},
        {"shareURL",
         Family::Context,
         "Static Share URL",
         "",
         [] {
             InterfaceJNI::shareURL(kTablePath, kTableLink);
             return false;
         },
         {call(kActivity, "getContext"), call(kMethods, "shareURL", {"context", kTablePath, kTableLink})},
         "[share] refusing"},
        {"openURL",
         Family::Context,
         "Static Open URL",
         "",
         [] {
             // This address is absent from the expected arguments below, so a bridge that passed
             // it on would fail the comparison.
             InterfaceJNI::openURL("https://bridge-argument.example/");
             return false;
         },
         {call(kActivity, "getContext"), call(kMethods, "openURL", {"context"})},
         "[more] opening https://"},
        {"helloWorld",
         Family::Plain,
         "Static helloWorld",
         "",
         [] { return none(InterfaceJNI::helloWorld); },
         {call("com/Velmoor/Game/InternetConnection", "helloWorld")},
         "[java] hello, world"},
        {"postMessageToFB",
         Family::Social,
         "Static postMessageToFB",
         "jClass Located?",
         [] { return none(InterfaceJNI::postMessageToFB); },
         {call("tutorial/getsocial/quillon/GetSocial", "postMessage")},
         "[social] feed post: "},
        {"postMessageToTweet",
         Family::Social,
         "Static postMessageToTweet",
         "jClass ",
         [] { return none(InterfaceJNI::postMessageToTweet); },
         {call("com/Velmoor/Game/skerrow", "sendATweet")},
         "[social] tweet: "},
        {"postMessageEMail",
         Family::Social,
         "Static postMessageEMail",
         "jClass Located?",
         [] { return none(InterfaceJNI::postMessageEMail); },
         {call("com/Velmoor/Game/skerrow", "sendEMail")},
         "[social] e-mail: "},
        {"isInternetConnected",
         Family::Network,
         "InterfaceJNI isInternetConnected",
         "",
         [] { return InterfaceJNI::isInternetConnected(); },
         {call("com/velmoor/fennick2/Skerrow", "isInternetConnection")},
         ""},
    };
}

// Appends in the order the bridge logs, since expectLines compares by position.
// postMessageToTweet, Done on an attached thread, yields "Static postMessageToTweet", "Status: 0",
// "jClass ", "mID: #", "Finish".
std::vector<std::string> expectedLog(const BridgeCase& c, Outcome outcome, Caller caller, bool answer) {
    const bool               fresh = caller == Caller::Fresh;
    std::vector<std::string> lines{c.opening};
    auto add = [&lines](std::initializer_list<std::string> more) { lines.insert(lines.end(), more); };
    switch (c.family) {
        case Family::Plain:
        case Family::Context: {
            const std::string attach =
                c.family == Family::Plain ? "helloWorld Status 2: " : "Open URL Status 2: ";
            if (outcome == Outcome::NoVm) return {c.opening, attach + "-1"};
            if (fresh) add({attach + "0"});
            add({"helloWorld Status: 0"});
            if (outcome == Outcome::Missing) {
                add({"helloWorld FAIL GET METHOD STATIC"});
            } else {
                // openURL ends with the helloWorld text too; only shareURL has its own. The
                // trailing space is part of the line.
                add({c.name == "shareURL" ? "shareURL Done " : "helloWorld Done "});
            }
            break;
        }
        case Family::Social:
            if (outcome == Outcome::NoVm) return {c.opening, "Status 2: -1"};
            if (fresh) add({"Status 2: 0", "Status isAttached: 1"});
            // A method ID can differ from run to run, so a found one is matched by the # wildcard
            // of expectLines, while a missing one must log exactly 0.
            add({"Status: 0", c.classText, outcome == Outcome::Missing ? "mID: 0" : "mID: #", "Finish"});
            break;
        case Family::Network:
            // The first line reports the failed environment lookup, which precedes the attach, so
            // the Fresh block below opens with it too; the attach result, -1 or 0, tells the two
            // apart.
            if (outcome == Outcome::NoVm) {
                add({"isInternetConnected Status < 0 Failed to get JNI Enviroment!!!",
                     "isInternetConnected Status 2: -1", "isInternetConnected Status < 0 !!!"});
                break;
            }
            if (fresh) {
                add({"isInternetConnected Status < 0 Failed to get JNI Enviroment!!!",
                     "isInternetConnected Status 2: 0", "isInternetConnected Status isAttached: 1"});
            }
            add({"isInternetConnected Status: 0", "isInternetConnected Finding Class....",
                 "isInternetConnected Getting method...."});
            // A missing class ends here too, after "Getting method....", with no text of its own.
            if (outcome == Outcome::Missing) {
                add({"isInternetConnected FAIL GET METHOD STATIC"});
            } else {
                // A Java method that throws logs 0 here, like one that returns false.
                add({"isInternetConnected Calling method....", "Call done ",
                     std::string("isInternetConnected Done, value is: ") + (answer ? "1" : "0")});
            }
            break;
    }
    return lines;
}

}  // namespace jnitest

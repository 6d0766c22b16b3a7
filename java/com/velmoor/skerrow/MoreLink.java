// The "more" page and how the desktop opens it: the desktop's opener, started without a shell.
//
// The page and the opener are system properties so a packager (or a test) can change them;
// only http and https links are handed on, as a single argument.
package com.velmoor.skerrow;

import java.io.IOException;
import java.net.URI;
import java.net.URISyntaxException;

final class MoreLink {
    static final String DEFAULT_URL = "https://play.google.com/store/apps/developer?id=Velmoor";
    static final String DEFAULT_COMMAND = "xdg-open";

    private MoreLink() {}

    static String url() {
        return System.getProperty("skerrow.moreUrl", DEFAULT_URL);
    }

    static void open() {
        String url = url();
        String command = System.getProperty("skerrow.openCommand", DEFAULT_COMMAND);
        if (!isWebLink(url)) {
            System.err.println("[more] not opening \"" + url + "\": only http and https links are opened");
            return;
        }
        ProcessBuilder opener = new ProcessBuilder(command, url)
                .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .redirectError(ProcessBuilder.Redirect.INHERIT);
        try {
            // Not waited for: a browser may run for hours; the JDK reaps the child when it ends.
            opener.start().getOutputStream().close();
            System.err.println("[more] opening " + url);
        } catch (IOException e) {
            System.err.println("[more] cannot open " + url + ": " + command + " could not be started ("
                    + e.getMessage() + ")");
        }
    }

    /** An absolute http(s) link with a host; anything else (file:, javascript:, a bare word) is not. */
    static boolean isWebLink(String url) {
        if (url == null) {
            return false;
        }
        try {
            URI uri = new URI(url);
            String scheme = uri.getScheme();
            boolean web = "http".equalsIgnoreCase(scheme) || "https".equalsIgnoreCase(scheme);
            return web && uri.getHost() != null && !uri.getHost().isEmpty();
        } catch (URISyntaxException e) {
            return false;
        }
    }
}

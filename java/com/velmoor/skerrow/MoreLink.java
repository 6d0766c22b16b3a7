// The "more" page and how the desktop opens it: the desktop's opener, started without a shell.
//
// The page and the opener are system properties so a packager (or a test) can change them;
// only http and https links are handed on, as a single argument. When the opener is missing or
// fails, the player is told (DesktopHost), not only stderr.
package com.velmoor.skerrow;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

final class MoreLink {
    static final String DEFAULT_URL = "https://play.google.com/store/apps/developer?id=Velmoor";
    static final String DEFAULT_COMMAND = "xdg-open";
    static final long WATCH_SECONDS = 30;
    static final long RELAY_MILLIS = 1000;
    static final int MOST_LINES = 200;
    static final int MOST_CHARS = 1000;

    private MoreLink() {}

    static String url() {
        return System.getProperty("skerrow.moreUrl", DEFAULT_URL);
    }

    static void open() {
        String url = url();
        String command = System.getProperty("skerrow.openCommand", DEFAULT_COMMAND);
        if (!isWebLink(url)) {
            DesktopLog.fault("[more] not opening \"" + url + "\": only http and https links are opened");
            return;
        }
        // What the opener and the browser it starts print goes to the trace, never the player's terminal.
        ProcessBuilder opener = new ProcessBuilder(command, url).redirectErrorStream(true);
        Process process;
        try {
            process = opener.start();
            process.getOutputStream().close();
            DesktopLog.info("[more] opening " + url);
        } catch (IOException e) {
            DesktopLog.info("[more] cannot open " + url + ": " + command + " could not be started ("
                    + e.getMessage() + ")");
            DesktopHost.tell("The link could not be opened (" + command + " is not installed): " + url);
            return;
        }
        // The opener usually hands the link to the browser and ends; when it ends with a failure, say
        // so. A daemon, and bounded: an opener that becomes the browser may run for hours.
        long work = DesktopHost.begin();
        AtomicLong heldBy = new AtomicLong(work);
        Thread relay = new Thread(() -> relay(process.getInputStream(), command, heldBy), "skerrow-more-output");
        relay.setDaemon(true);
        relay.start();
        Thread watcher = new Thread(() -> {
            try {
                watch(process, command, url, work);
                // An opener that ended has said all it will; a browser it started may go on (its
                // lines are then traced as they come).
                relay.join(RELAY_MILLIS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            } finally {
                heldBy.set(0);
                DesktopHost.end(work);
            }
        }, "skerrow-more");
        watcher.setDaemon(true);
        watcher.start();
    }

    /** Each line of the opener's output to the trace, the first MOST_LINES of them, each cut short. */
    private static void relay(InputStream output, String command, AtomicLong heldBy) {
        try (BufferedReader lines = new BufferedReader(new InputStreamReader(output, StandardCharsets.UTF_8))) {
            int count = 0;
            for (String line; (line = lines.readLine()) != null; ) {
                if (++count > MOST_LINES) {
                    continue;  // still read, so the writer never blocks on a full pipe
                }
                String shown = line.length() > MOST_CHARS ? line.substring(0, MOST_CHARS) + "..." : line;
                DesktopHost.log(heldBy.get(), "[more] " + command + ": " + shown);
            }
        } catch (IOException e) {
            // The pipe closed under the reader: nothing more to say.
        }
    }

    private static void watch(Process process, String command, String url, long work) {
        try {
            if (process.waitFor(WATCH_SECONDS, TimeUnit.SECONDS) && process.exitValue() != 0) {
                DesktopLog.info("[more] " + command + " failed with status " + process.exitValue());
                String text = "The link could not be opened (" + command + " failed): " + url;
                DesktopHost.tell(work, text, text);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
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

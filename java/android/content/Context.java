// A stand-in for Android's application context, with just what the desktop Java side uses.
//
// On the phone the activity hands out the real context; here it only knows the game's data folder.
package android.content;

import java.io.File;

public class Context {
    private final File filesDir;

    public Context(File filesDir) {
        this.filesDir = filesDir;
    }

    /** The app's private folder, where the game writes its screenshot; null if none was given. */
    public File getFilesDir() {
        return filesDir;
    }

    /** Short on purpose: the trace shows it as the first argument of shareURL and openURL. */
    @Override
    public String toString() {
        return "context";
    }
}

// The social-feed post. A desktop has no feed to post to, so it shows what it would send.
package tutorial.getsocial.quillon;

import com.velmoor.skerrow.DesktopLog;
import com.velmoor.skerrow.DesktopTrace;

public final class GetSocial {
    private GetSocial() {}

    public static void postMessage() {
        DesktopTrace.report("tutorial/getsocial/quillon/GetSocial", "postMessage");
        DesktopLog.info("[social] feed post: I kept the harbour clear in Skerrow!");
    }
}

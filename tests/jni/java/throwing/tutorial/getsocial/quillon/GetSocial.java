// Test jar "throwing": the feed post throws.
package tutorial.getsocial.quillon;

import com.velmoor.skerrow.DesktopTrace;
import skerrowtest.Mischief;

public final class GetSocial {
    private GetSocial() {}

    public static void postMessage() {
        DesktopTrace.report("tutorial/getsocial/quillon/GetSocial", "postMessage");
        throw Mischief.thrown("postMessage");
    }
}

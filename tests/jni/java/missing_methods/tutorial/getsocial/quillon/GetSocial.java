// Test jar "missing methods": no postMessage at all, only a look-alike.
package tutorial.getsocial.quillon;

import com.velmoor.skerrow.DesktopTrace;

public final class GetSocial {
    private GetSocial() {}

    public static void postMessages() {
        DesktopTrace.report("tutorial/getsocial/quillon/GetSocial", "postMessages");
    }
}

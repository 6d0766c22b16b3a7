// The network check: connected when any interface other than loopback is up.
package com.velmoor.fennick2;

import com.velmoor.skerrow.DesktopLog;
import com.velmoor.skerrow.DesktopTrace;
import java.net.NetworkInterface;
import java.net.SocketException;
import java.util.Enumeration;

public final class Skerrow {
    private Skerrow() {}

    public static boolean isInternetConnection() {
        DesktopTrace.report("com/velmoor/fennick2/Skerrow", "isInternetConnection");
        try {
            Enumeration<NetworkInterface> all = NetworkInterface.getNetworkInterfaces();
            while (all != null && all.hasMoreElements()) {
                NetworkInterface candidate = all.nextElement();
                if (candidate.isUp() && !candidate.isLoopback()) {
                    return true;
                }
            }
        } catch (SocketException e) {
            DesktopLog.fault("[network] cannot list the network interfaces: " + e.getMessage());
        }
        return false;
    }
}

// Test jar "missing methods": the answer is a Boolean object, so "()Z" does not find it.
package com.velmoor.fennick2;

import com.velmoor.skerrow.DesktopTrace;

public final class Skerrow {
    private Skerrow() {}

    public static Boolean isInternetConnection() {
        DesktopTrace.report("com/velmoor/fennick2/Skerrow", "isInternetConnection (Boolean)");
        return Boolean.TRUE;
    }
}

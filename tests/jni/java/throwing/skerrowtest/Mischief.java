// Test jar "throwing": what each method does, settable per method by system property
// skerrowtest.<method> (the tests set it through JNI); throwing is the default.
package skerrowtest;

public final class Mischief {
    private Mischief() {}

    public static String mode(String method, String fallback) {
        return System.getProperty("skerrowtest." + method, fallback);
    }

    public static RuntimeException thrown(String method) {
        return new IllegalStateException("thrown on purpose: " + method);
    }
}

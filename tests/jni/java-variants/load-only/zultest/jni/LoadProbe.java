package zultest.jni;

/**
 * Loads the library on a class path without the codec classes: the load
 * must be refused with an UnsatisfiedLinkError and nothing else.
 *
 * Usage: LoadProbe LIBRARY
 */
public final class LoadProbe {
    public static void main(String[] args) {
        try {
            System.load(args[0]);
            System.out.println("fail load: accepted without the codec classes");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("ok load refused");
        } catch (Throwable t) {
            System.out.println("fail load: " + t);
        }
    }
}

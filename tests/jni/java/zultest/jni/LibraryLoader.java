package zultest.jni;

import com.korvani.imagecodec.jni.ZUL_ImageCodec;

/**
 * Loads the library for the class loader that defined this class, and
 * calls one native through the classes of that loader.
 */
public final class LibraryLoader {
    public static int loadAndCall(String library) {
        System.load(library);
        return new ZUL_ImageCodec().native_openLog(true);
    }
}

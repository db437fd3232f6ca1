package zultest.jni;

import com.korvani.imagecodec.jni.ZUL_Image;
import com.korvani.imagecodec.jni.ZUL_ImageCodec;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Runs in a child JVM so that the parent can read what the library writes to
 * stderr, or so that another ZUL_Image class can stand first on the class
 * path. Prints "ok NAME" or "fail NAME: DETAIL" per check; only touches
 * image members through reflection, since the image class may lack some.
 *
 * Usage: JniProbe LIBRARY MODE JPEG
 */
public final class JniProbe {
    static final int JPEG = 0x100001;
    static final int NV21 = 0x802;

    public static void main(String[] args) throws Exception {
        String mode = args[1];
        if (mode.equals("reload")) {
            reloadMode(args[0]);
            return;
        }
        System.load(args[0]);
        String jpegPath = args[2];
        byte[] jpeg = Files.readAllBytes(Paths.get(jpegPath));
        ZUL_ImageCodec codec = new ZUL_ImageCodec();
        switch (mode) {
            case "log": logMode(codec, jpeg); break;
            case "no-field": noFieldMode(codec, jpeg, jpegPath); break;
            case "no-setter": noSetterMode(codec, jpeg, jpegPath); break;
            default: System.out.println("fail mode: unknown " + mode);
        }
        System.out.flush();
    }

    static void set(Object o, String name, Object value) throws Exception {
        Field f;
        try {
            f = o.getClass().getField(name);
        } catch (NoSuchFieldException e) {
            return;
        }
        f.set(o, value);
    }

    static int setterCalls(Object o) throws Exception {
        return o.getClass().getField("setterCalls").getInt(o);
    }

    static ZUL_Image source(byte[] jpeg, int format) throws Exception {
        ZUL_Image image = new ZUL_Image();
        set(image, "miSize", jpeg.length);
        set(image, "miPixelFormat", format);
        set(image, "mData", jpeg);
        return image;
    }

    static ZUL_Image target(int w, int h, int format) throws Exception {
        ZUL_Image image = new ZUL_Image();
        set(image, "miWidth", w);
        set(image, "miHeight", h);
        set(image, "miPixelFormat", format);
        set(image, "mData", new byte[w * h * 3]);
        return image;
    }

    static void expect(String name, int got, int want) {
        if (got == want) System.out.println("ok " + name);
        else System.out.println("fail " + name + ": got " + got + ", want " + want);
    }

    static void mark(String name) {
        System.err.println("@@" + name);
        System.err.flush();
    }

    /** Sections between markers tell the parent what was logged when. */
    static void logMode(ZUL_ImageCodec codec, byte[] jpeg) throws Exception {
        mark("on");
        expect("refused while on", codec.native_decoding(target(64, 48, NV21), source(jpeg, NV21)), 3);
        expect("openLog(false)", codec.native_openLog(false), 0);
        mark("off");
        expect("refused while off", codec.native_decoding(target(64, 48, NV21), source(jpeg, NV21)), 3);
        expect("rgb target while off", codec.native_decoding(target(64, 48, 0x303), source(jpeg, JPEG)), 3);
        expect("bound while off", codec.native_getImageBoundFromFile(new ZUL_Image(), "/nonexistent/off.jpg"), 4104);
        mark("back");
        expect("openLog(true)", codec.native_openLog(true), 0);
        expect("refused again", codec.native_decoding(target(64, 48, NV21), source(jpeg, NV21)), 3);
        expect("rgb target", codec.native_decoding(target(64, 48, 0x303), source(jpeg, JPEG)), 3);
        expect("rotated decode", codec.native_decodingAndRotate(target(48, 64, NV21), source(jpeg, JPEG), 90), 0);
        expect("percent path", codec.native_getImageBoundFromFile(new ZUL_Image(), "/nonexistent/%s%d%n.jpg"), 4104);
        StringBuilder longPath = new StringBuilder("/nonexistent/");
        while (longPath.length() < 3000) longPath.append("abcdefghij");
        expect("long path", codec.native_getImageBoundFromFile(new ZUL_Image(), longPath.toString()), 4104);
        mark("end");
    }

    /**
     * Loads the library in one class loader, lets that loader go so that the
     * library unloads, then loads it again in a second loader.
     */
    static void reloadMode(String library) throws Exception {
        // The test classes and the jar of the codec classes.
        java.net.URL[] classPath = {
            JniProbe.class.getProtectionDomain().getCodeSource().getLocation(),
            ZUL_ImageCodec.class.getProtectionDomain().getCodeSource().getLocation(),
        };
        for (int round = 0; round < 2; round++) {
            int result = -1;
            for (int attempt = 0; attempt < 100 && result == -1; attempt++) {
                try (java.net.URLClassLoader loader = new java.net.URLClassLoader(
                        classPath, ClassLoader.getPlatformClassLoader())) {
                    Class<?> c = loader.loadClass("zultest.jni.LibraryLoader");
                    result = (Integer) c.getMethod("loadAndCall", String.class).invoke(null, library);
                } catch (java.lang.reflect.InvocationTargetException e) {
                    if (!(e.getCause() instanceof UnsatisfiedLinkError)) throw e;
                    // Still held by the previous loader: collect it and retry.
                    System.gc();
                    Thread.sleep(20);
                }
            }
            expect("load in loader " + round, result, 0);
            System.gc();
        }
    }

    /** Without miPixelFormat no entry point can read an image. */
    static void noFieldMode(ZUL_ImageCodec codec, byte[] jpeg, String path) throws Exception {
        expect("decoding", codec.native_decoding(target(64, 48, NV21), source(jpeg, JPEG)), 1);
        expect("decodingAndRotate", codec.native_decodingAndRotate(target(48, 64, NV21), source(jpeg, JPEG), 90), 1);
        expect("decodingWithRect", codec.native_decodingWithRect(target(16, 16, NV21), source(jpeg, JPEG), 0, 16, 0, 16), 1);
        expect("decodingFromFile", codec.native_decodingFromFile(target(64, 48, NV21), path), 1);
        expect("decodingFromFileAndRotate", codec.native_decodingFromFileAndRotate(target(48, 64, NV21), path, 90), 1);
        ZUL_Image image = source(jpeg, JPEG);
        expect("getImageBound", codec.native_getImageBound(image), 0);
        expect("getImageBound setters", setterCalls(image), 0);
        ZUL_Image fileImage = new ZUL_Image();
        expect("getImageBoundFromFile", codec.native_getImageBoundFromFile(fileImage, path), 0);
        expect("getImageBoundFromFile setters", setterCalls(fileImage), 0);
        ZUL_Image out = new ZUL_Image();
        expect("encoding", codec.native_encoding(out, target(64, 48, NV21), 85), 1);
        expect("encoding setters", setterCalls(out), 0);
        java.nio.file.Path dir = Files.createTempDirectory("zul-probe");
        java.nio.file.Path file = dir.resolve("out.jpg");
        expect("encodingToFile", codec.native_encodingToFile(target(64, 48, NV21), file.toString(), 85), 1);
        try (java.util.stream.Stream<java.nio.file.Path> left = Files.list(dir)) {
            expect("encodingToFile leaves no file", (int) left.count(), 0);
        }
        Files.delete(dir);
    }

    /** Without setImageHeight the bound entry points report nothing at all. */
    static void noSetterMode(ZUL_ImageCodec codec, byte[] jpeg, String path) throws Exception {
        ZUL_Image image = source(jpeg, JPEG);
        expect("getImageBound", codec.native_getImageBound(image), 0);
        expect("getImageBound setters", setterCalls(image), 0);
        ZUL_Image fileImage = new ZUL_Image();
        expect("getImageBoundFromFile", codec.native_getImageBoundFromFile(fileImage, path), 0);
        expect("getImageBoundFromFile setters", setterCalls(fileImage), 0);
        // Decoding calls no setter, so it does not need them; encoding
        // needs only setImageSize and setImageData.
        expect("decoding", codec.native_decoding(target(64, 48, NV21), source(jpeg, JPEG)), 0);
        ZUL_Image out = new ZUL_Image();
        expect("encoding", codec.native_encoding(out, target(64, 48, NV21), 85), 0);
        expect("encoding setters", setterCalls(out), 2);
    }
}

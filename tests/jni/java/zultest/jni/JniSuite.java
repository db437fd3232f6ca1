package zultest.jni;

import com.korvani.imagecodec.jni.ZUL_Image;
import com.korvani.imagecodec.jni.ZUL_ImageCodec;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.function.Supplier;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Drives the registered natives the way a Java application does and checks
 * results, decoded pixels (against the JDK's own JPEG decoder), Java-side
 * state and the bytes around every buffer.
 *
 * Usage: JniSuite LIBRARY FIXTUREDIR WORKDIR (the fixtures come from
 * FixtureMaker)
 */
public final class JniSuite {
    // Java pixel-format codes.
    static final int I420 = 0x601, NV21 = 0x802, NV12 = 0x801, YUYV = 0x501;
    static final int I422H = 0x603, I422V = 0x602, I444 = 0x604;
    static final int JPEG = 0x100001;
    static final int[] YUV_FORMATS = {I420, NV21, NV12, YUYV, I422H, I422V, I444};
    static final byte CANARY = (byte) 0xA5;

    static int passed;
    static int failed;
    static String libraryPath;
    static Path fixtures;
    static Path work;
    static final ZUL_ImageCodec codec = new ZUL_ImageCodec();
    static final ZUL_Image handles = new ZUL_Image();

    // Fixtures, made once.
    static byte[] photo1600;     // 1600x1200, 4:2:0
    static byte[] photo1001;     // 1001x601, 4:2:0
    static byte[] photo640;      // 640x480, 4:2:0
    static byte[] gray320;       // 320x240, one component
    static byte[] rocket;        // 1600x1067, 4:2:0, a real photograph
    static byte[] progressive;   // 1600x1200, 4:2:0, progressive
    static byte[] multiscan;     // 203x77, 4:2:0, sequential in two scans
    static Path photo1600File;
    static Path emptyFile;

    interface Body { void run() throws Exception; }

    static void test(String name, Body body) {
        try {
            body.run();
            passed++;
            System.out.println("[ OK ] " + name);
        } catch (Throwable t) {
            failed++;
            System.out.println("[FAIL] " + name + ": " + t);
        }
    }

    static final class CheckFailed extends RuntimeException {
        CheckFailed(String message) { super(message); }
    }

    static void check(boolean condition, String what) {
        if (!condition) throw new CheckFailed(what);
    }

    static void expectCode(int got, int want, String what) {
        check(got == want, what + ": returned " + got + " (0x" + Integer.toHexString(got) + "), want " + want);
    }

    public static void main(String[] args) throws Exception {
        libraryPath = args[0];
        fixtures = Paths.get(args[1]);
        work = Paths.get(args[2]);
        Files.createDirectories(work);
        System.load(libraryPath);
        // The library logs every step; the probe checks what it logs.
        if (!Boolean.getBoolean("zul.verbose")) codec.native_openLog(false);
        makeFixtures();

        test("memory handles", JniSuite::memoryHandles);
        test("openLog returns 0", () -> {
            expectCode(codec.native_openLog(false), 0, "openLog(false)");
            expectCode(codec.native_openLog(true), 0, "openLog(true)");
            codec.native_openLog(Boolean.getBoolean("zul.verbose"));
        });
        refusalTable();
        test("probe: logging switch and log text", JniSuite::logProbe);
        test("probe: image class without a field", () -> variantProbe("no-field", System.getProperty("zul.variant.nofield")));
        test("probe: image class without a setter", () -> variantProbe("no-setter", System.getProperty("zul.variant.nosetter")));
        test("probe: unload and load again in another class loader", () -> {
            List<String> err = new ArrayList<>();
            runProbe(System.getProperty("java.class.path"), "reload", err);
            long loads = err.stream().filter(l -> l.equals("I/Korvani: JNI_OnLoad*************Out*************")).count();
            check(loads == 2, "loaded " + loads + " times");
            check(err.contains("I/Korvani: JNI_OnUnload*************In*************")
                  && err.contains("I/Korvani: JNI_OnUnload*************out*************"), "unload log missing");
        });
        test("probe: load without the codec classes", () -> {
            String dir = System.getProperty("zul.variant.loadonly");
            check(dir != null, "zul.variant.loadonly not set");
            List<String> err = new ArrayList<>();
            runProbe(dir, "load-only", err);
            check(err.contains("I/Korvani: JNI_OnLoad*************In*************")
                  && !err.contains("I/Korvani: JNI_OnLoad*************Out*************"), "load log: " + err);
        });
        boundsTests();
        decodeTests();
        test("native memory target", JniSuite::nativeMemoryTarget);
        test("destroy during a decode", JniSuite::destroyDuringDecode);
        oddTargetTests();
        test("8 threads decode different files", JniSuite::threadedDecodes);
        encodeTests();

        Files.deleteIfExists(hugeFile);
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    // ---------------------------------------------------------------- fixtures

    static Path hugeFile;  // 2^31 bytes, sparse

    static void makeFixtures() throws IOException {
        hugeFile = work.resolve("huge.jpg");
        try (java.io.RandomAccessFile f = new java.io.RandomAccessFile(hugeFile.toFile(), "rw")) {
            f.setLength(1L << 31);
        }
        photo1600File = fixtures.resolve("photo1600.jpg");
        photo1600 = Files.readAllBytes(photo1600File);
        photo1001 = Files.readAllBytes(fixtures.resolve("photo1001.jpg"));
        photo640 = Files.readAllBytes(fixtures.resolve("photo640.jpg"));
        gray320 = Files.readAllBytes(fixtures.resolve("gray320.jpg"));
        rocket = Files.readAllBytes(fixtures.resolve("rocket.jpg"));
        progressive = Files.readAllBytes(fixtures.resolve("progressive1600.jpg"));
        multiscan = Files.readAllBytes(fixtures.resolve("multiscan.jpg"));
        emptyFile = work.resolve("empty.jpg");
        Files.write(emptyFile, new byte[0]);
    }

    /** The JDK decoder's pixels of a fixture, kept beside it as PPM. */
    static final class Rgb {
        final int w, h;
        final byte[] rgb;
        Rgb(int w, int h, byte[] rgb) { this.w = w; this.h = h; this.rgb = rgb; }
    }

    static Rgb reference(byte[] jpeg) throws IOException {
        String name = jpeg == photo1600 ? "photo1600" : jpeg == photo1001 ? "photo1001"
                : jpeg == progressive ? "progressive1600" : jpeg == multiscan ? "multiscan" : null;
        check(name != null, "no reference for this JPEG");
        return readPpm(fixtures.resolve(name + ".ppm"));
    }

    static Rgb readPpm(Path file) throws IOException {
        byte[] ppm = Files.readAllBytes(file);
        String[] head = new String(ppm, 0, 32, StandardCharsets.US_ASCII).split("\\s+");
        int w = Integer.parseInt(head[1]), h = Integer.parseInt(head[2]);
        return new Rgb(w, h, Arrays.copyOfRange(ppm, ppm.length - 3 * w * h, ppm.length));
    }

    // ------------------------------------------------------------ image helpers

    static long memSize(int format, int w, int h) {
        long px = (long) w * h;
        switch (format) {
            case I420: case NV21: case NV12: return px * 3 / 2;
            case YUYV: case I422H: case I422V: return px * 2;
            case I444: return px * 3;
            default: throw new IllegalArgumentException("format " + format);
        }
    }

    static ZUL_Image source(byte[] jpeg) {
        ZUL_Image image = new ZUL_Image();
        image.miSize = jpeg.length;
        image.miPixelFormat = JPEG;
        image.mData = jpeg;
        return image;
    }

    /** A target whose array holds the format's size plus a canary tail. */
    static ZUL_Image target(int w, int h, int format, int tail) {
        ZUL_Image image = new ZUL_Image();
        image.miWidth = w;
        image.miHeight = h;
        image.miPixelFormat = format;
        image.mData = new byte[(int) memSize(format, w, h) + tail];
        Arrays.fill(image.mData, CANARY);
        return image;
    }

    static ZUL_Image target(int w, int h, int format) { return target(w, h, format, 0); }

    static void checkTail(ZUL_Image image, String what) {
        int size = (int) memSize(image.miPixelFormat, image.miWidth, image.miHeight);
        for (int i = size; i < image.mData.length; i++)
            check(image.mData[i] == CANARY, what + ": byte " + (i - size) + " past the image was written");
    }

    /** An image that records the setters the library calls. */
    static class RecordingImage extends ZUL_Image {
        final List<String> calls = new ArrayList<>();
        @Override public void setImageSize(int v) { calls.add("setImageSize(" + v + ")"); super.setImageSize(v); }
        @Override public void setImageWidth(int v) { calls.add("setImageWidth(" + v + ")"); super.setImageWidth(v); }
        @Override public void setImageHeight(int v) { calls.add("setImageHeight(" + v + ")"); super.setImageHeight(v); }
        @Override public void setImagePixelFormat(int v) { calls.add("setImagePixelFormat(" + v + ")"); }
        @Override public void setImageData(byte[] d) {
            calls.add(d == null ? "setImageData(null)" : "setImageData(byte[" + d.length + "])");
            mData = d;
        }
    }

    /** An image whose width setter throws. */
    static final class ThrowingImage extends RecordingImage {
        @Override public void setImageWidth(int v) {
            calls.add("setImageWidth(" + v + ")");
            throw new IllegalStateException("setter refuses");
        }
    }

    // ------------------------------------------------------------------ planes

    /** The three planes of a raw image, chroma at its stored resolution. */
    static final class Planes {
        int w, h, cw, ch;
        int[] y, u, v;
    }

    static int at(byte[] b, long i) { return b[(int) i] & 0xff; }

    /** Reads a buffer laid out as the container layouts prescribe. */
    static Planes unpack(byte[] b, int format, int w, int h) {
        Planes p = new Planes();
        p.w = w;
        p.h = h;
        p.y = new int[w * h];
        long luma = (long) w * h;
        switch (format) {
            case I420: case I422H: case I422V: case I444: {
                int cw = format == I422V || format == I444 ? w : w / 2;
                int ch = format == I420 ? h / 2 : format == I422H ? h : format == I422V ? h / 2 : h;
                long plane = format == I420 ? luma / 4 : format == I444 ? luma : luma / 2;
                setChroma(p, cw, ch);
                for (int i = 0; i < w * h; i++) p.y[i] = at(b, i);
                for (int r = 0; r < ch; r++)
                    for (int c = 0; c < cw; c++) {
                        p.u[r * cw + c] = at(b, luma + (long) r * cw + c);
                        p.v[r * cw + c] = at(b, luma + plane + (long) r * cw + c);
                    }
                break;
            }
            case NV21: case NV12: {
                setChroma(p, w / 2, h / 2);
                for (int i = 0; i < w * h; i++) p.y[i] = at(b, i);
                int first = format == NV21 ? 1 : 0;  // NV21 stores V first
                for (int r = 0; r < p.ch; r++)
                    for (int c = 0; c < p.cw; c++) {
                        long pair = luma + (long) r * w + 2L * c;
                        p.u[r * p.cw + c] = at(b, pair + first);
                        p.v[r * p.cw + c] = at(b, pair + 1 - first);
                    }
                break;
            }
            case YUYV: {
                setChroma(p, w / 2, h);
                for (int r = 0; r < h; r++) {
                    for (int x = 0; x < w; x++) p.y[r * w + x] = at(b, (long) r * 2 * w + 2L * x);
                    for (int c = 0; c < p.cw; c++) {
                        p.u[r * p.cw + c] = at(b, (long) r * 2 * w + 4L * c + 1);
                        p.v[r * p.cw + c] = at(b, (long) r * 2 * w + 4L * c + 3);
                    }
                }
                break;
            }
            default: throw new IllegalArgumentException("format " + format);
        }
        return p;
    }

    static void setChroma(Planes p, int cw, int ch) {
        p.cw = cw;
        p.ch = ch;
        p.u = new int[cw * ch];
        p.v = new int[cw * ch];
    }

    /** Full-range JFIF YCbCr of an RGB image, one plane per component. */
    static double[][] ycc(Rgb image) {
        int w = image.w, h = image.h;
        double[][] out = new double[3][w * h];
        for (int yy = 0; yy < h; yy++)
            for (int x = 0; x < w; x++) {
                int i = 3 * (yy * w + x);
                double r = image.rgb[i] & 0xff, g = image.rgb[i + 1] & 0xff, b = image.rgb[i + 2] & 0xff;
                out[0][yy * w + x] = 0.299 * r + 0.587 * g + 0.114 * b;
                out[1][yy * w + x] = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
                out[2][yy * w + x] = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b;
            }
        return out;
    }

    /** Area average of the region [x0,x1) x [y0,y1) of a plane onto tw x th. */
    static double[] resample(double[] src, int sw, double x0, double y0, double x1, double y1, int tw, int th) {
        int sh = src.length / sw;
        double[] out = new double[tw * th];
        double fx = (x1 - x0) / tw, fy = (y1 - y0) / th;
        for (int ty = 0; ty < th; ty++) {
            double a0 = y0 + ty * fy, a1 = a0 + fy;
            for (int tx = 0; tx < tw; tx++) {
                double b0 = x0 + tx * fx, b1 = b0 + fx;
                double sum = 0, weight = 0;
                for (int sy = (int) Math.floor(a0); sy < Math.min(Math.ceil(a1), sh); sy++) {
                    double wy = Math.min(a1, sy + 1) - Math.max(a0, sy);
                    for (int sx = (int) Math.floor(b0); sx < Math.min(Math.ceil(b1), sw); sx++) {
                        double wx = Math.min(b1, sx + 1) - Math.max(b0, sx);
                        sum += wx * wy * src[sy * sw + sx];
                        weight += wx * wy;
                    }
                }
                out[ty * tw + tx] = sum / weight;
            }
        }
        return out;
    }

    /**
     * The part of a whole decode that fills a target of another aspect
     * ratio: the widest central region of the target's aspect.
     */
    static double[] centralRegion(int sw, int sh, int tw, int th) {
        if ((long) sw * th > (long) sh * tw) {
            double cw = (double) sh * tw / th;
            return new double[] {(sw - cw) / 2, 0, (sw + cw) / 2, sh};
        }
        double ch = (double) sw * th / tw;
        return new double[] {0, (sh - ch) / 2, sw, (sh + ch) / 2};
    }

    /** Turns a w x h plane clockwise by angle degrees. */
    static double[] rotate(double[] src, int w, int h, int angle) {
        if (angle == 0) return src;
        double[] out = new double[w * h];
        int ow = angle == 180 ? w : h;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int ox, oy;
                if (angle == 90) { ox = h - 1 - y; oy = x; }
                else if (angle == 180) { ox = w - 1 - x; oy = h - 1 - y; }
                else { ox = y; oy = w - 1 - x; }
                out[oy * ow + ox] = src[y * w + x];
            }
        return out;
    }

    /** Averages a full-resolution plane down to cw x ch blocks. */
    static double[] subsample(double[] full, int w, int h, int cw, int ch) {
        int bx = w / Math.max(cw, 1) >= 2 ? 2 : 1, by = h / Math.max(ch, 1) >= 2 ? 2 : 1;
        double[] out = new double[cw * ch];
        for (int r = 0; r < ch; r++)
            for (int c = 0; c < cw; c++) {
                double sum = 0;
                for (int dy = 0; dy < by; dy++)
                    for (int dx = 0; dx < bx; dx++) sum += full[(r * by + dy) * w + c * bx + dx];
                out[r * cw + c] = sum / (bx * by);
            }
        return out;
    }

    static double psnr(int[] got, double[] want) {
        double mse = 0;
        for (int i = 0; i < got.length; i++) {
            double d = got[i] - want[i];
            mse += d * d;
        }
        mse /= Math.max(got.length, 1);
        return mse == 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
    }

    /**
     * Compares a decoded target with the reference job: the region of the
     * JDK-decoded source, area-scaled to the unrotated target size, turned.
     * Luma and, where the target has them whole, both chroma planes.
     */
    static void checkPicture(byte[] jpeg, ZUL_Image out, int angle, double[] region, double minLuma,
                             double minChroma, String what) throws IOException {
        Rgb ref = reference(jpeg);
        int sw = ref.w, sh = ref.h;
        int w = out.miWidth, h = out.miHeight;
        boolean quarter = angle == 90 || angle == 270;
        int uw = quarter ? h : w, uh = quarter ? w : h;
        if (region == null) region = centralRegion(sw, sh, uw, uh);
        double[][] planes = ycc(ref);
        Planes got = unpack(out.mData, out.miPixelFormat, w, h);
        for (int k = 0; k < 3; k++) {
            double[] want = rotate(resample(planes[k], sw, region[0], region[1], region[2], region[3], uw, uh),
                                   uw, uh, angle);
            if (k == 0) {
                double p = psnr(got.y, want);
                check(p >= minLuma, what + ": luma PSNR " + String.format("%.1f", p) + " dB");
            } else {
                double[] sub = subsample(want, w, h, got.cw, got.ch);
                double p = psnr(k == 1 ? got.u : got.v, sub);
                check(p >= minChroma, what + (k == 1 ? ": U" : ": V") + " PSNR " + String.format("%.1f", p) + " dB");
            }
        }
    }

    // ---------------------------------------------------------- memory handles

    static void memoryHandles() {
        expectCode(handles.native_createMemHandler(0), 0, "create(0)");
        expectCode(handles.native_createMemHandler(-1), 0, "create(-1)");
        expectCode(handles.native_createMemHandler(Integer.MIN_VALUE), 0, "create(MIN_VALUE)");
        int a = handles.native_createMemHandler(460800);
        int b = handles.native_createMemHandler(16);
        check(a != 0 && b != 0 && a != b, "two live blocks have distinct non-zero ids: " + a + ", " + b);
        handles.native_destoryMemHandler(a);
        handles.native_destoryMemHandler(a);   // a second destroy finds nothing
        handles.native_destoryMemHandler(0);
        handles.native_destoryMemHandler(0x7fff1234);
        int c = handles.native_createMemHandler(460800);
        check(c != 0 && c != a && c != b, "ids are never given out again: " + c);
        // The stale id names no buffer; the live ones still do.
        ZUL_Image stale = target(640, 480, NV21);
        stale.mData = null;
        stale.mhMemPlane = new int[] {a};
        expectCode(codec.native_decoding(stale, source(photo640)), 4, "decode into a destroyed handle");
        check(stale.mhMemPlane.length == 1 && stale.mhMemPlane[0] == a, "mhMemPlane was changed");
        handles.native_destoryMemHandler(b);
        handles.native_destoryMemHandler(c);
    }

    // ---------------------------------------------------------------- refusals

    interface Call { int run(); }

    static final class Refusal {
        final String name;
        final int want;
        final Call call;
        final RecordingImage watched;  // must see no setter call, when set
        final Body after;              // checks what the call left, when set
        Refusal(String name, int want, Call call, RecordingImage watched) { this(name, want, call, watched, null); }
        Refusal(String name, int want, Call call, RecordingImage watched, Body after) {
            this.name = name;
            this.want = want;
            this.call = call;
            this.watched = watched;
            this.after = after;
        }
    }

    /** A decoding entry point, called with a target and a source. */
    interface MemoryDecode { int run(ZUL_Image dst, ZUL_Image src); }

    static ZUL_Image withHandle(ZUL_Image image, int handle) {
        image.mData = null;
        image.mhMemPlane = new int[] {handle};
        return image;
    }

    static ZUL_Image noBuffer(ZUL_Image image) {
        image.mData = null;
        image.mhMemPlane = null;
        return image;
    }

    static ZUL_Image withFormat(ZUL_Image image, int format) { image.miPixelFormat = format; return image; }

    static ZUL_Image withSize(ZUL_Image image, int w, int h) { image.miWidth = w; image.miHeight = h; return image; }

    static ZUL_Image sourceWithSize(int size) { ZUL_Image s = source(photo640); s.miSize = size; return s; }

    static ZUL_Image bareImage(int format, int size, byte[] data, int[] planes) {
        return fill(new RecordingImage(), format, size, data, planes);
    }

    static void refusalTable() throws IOException {
        int small = handles.native_createMemHandler(100);
        int dead = handles.native_createMemHandler(100);
        handles.native_destoryMemHandler(dead);
        int sourceBlock = handles.native_createMemHandler(64);
        List<Refusal> rows = new ArrayList<>();

        String[] names = {"decoding", "decodingAndRotate", "decodingWithRect"};
        MemoryDecode[] entries = {
            (d, s) -> codec.native_decoding(d, s),
            (d, s) -> codec.native_decodingAndRotate(d, s, 90),
            (d, s) -> codec.native_decodingWithRect(d, s, 0, 64, 0, 48),
        };
        for (int e = 0; e < entries.length; e++) {
            MemoryDecode f = entries[e];
            String n = names[e] + ": ";
            rows.add(new Refusal(n + "null target", 1, () -> f.run(null, source(photo640)), null));
            rows.add(new Refusal(n + "null source", 1, () -> f.run(target(64, 48, NV21), null), null));
            rows.add(new Refusal(n + "source format NV21", 3, () -> f.run(target(64, 48, NV21), withFormat(source(photo640), NV21)), null));
            rows.add(new Refusal(n + "source format 0", 3, () -> f.run(target(64, 48, NV21), withFormat(source(photo640), 0)), null));
            for (int format : new int[] {0x303, 0x304, 0x100, JPEG, 0}) {
                rows.add(new Refusal(n + "target format 0x" + Integer.toHexString(format), 3,
                        () -> f.run(withFormat(target(64, 48, I444), format), source(photo640)), null));
            }
            int[][] sizes = {{0, 48}, {64, 0}, {-64, 48}, {64, -1}, {65536, 16}, {16, 65536}, {Integer.MIN_VALUE, 16}};
            for (int[] s : sizes) {
                rows.add(new Refusal(n + "target size " + s[0] + "x" + s[1], 2,
                        () -> f.run(withSize(target(64, 48, NV21), s[0], s[1]), source(photo640)), null));
            }
            for (int format : YUV_FORMATS) {
                rows.add(new Refusal(n + "array one byte short, 0x" + Integer.toHexString(format), 2, () -> {
                    ZUL_Image d = target(64, 48, format);
                    d.mData = new byte[d.mData.length - 1];
                    return f.run(d, source(photo640));
                }, null));
            }
            rows.add(new Refusal(n + "empty target array", 2, () -> {
                ZUL_Image d = target(64, 48, NV21);
                d.mData = new byte[0];
                return f.run(d, source(photo640));
            }, null));
            rows.add(new Refusal(n + "empty source array", 2, () -> {
                ZUL_Image src = source(new byte[0]);
                src.miSize = 1;
                return f.run(target(64, 48, NV21), src);
            }, null));
            rows.add(new Refusal(n + "65535x65535 into a small array", 2,
                    () -> f.run(withSize(target(64, 48, I444), 65535, 65535), source(photo640)), null));
            rows.add(new Refusal(n + "handle block too small", 2, () -> f.run(withHandle(target(64, 48, NV21), small), source(photo640)), null));
            rows.add(new Refusal(n + "source size 0", 2, () -> f.run(target(64, 48, NV21), sourceWithSize(0)), null));
            rows.add(new Refusal(n + "source size -5", 2, () -> f.run(target(64, 48, NV21), sourceWithSize(-5)), null));
            rows.add(new Refusal(n + "source size past the array", 2, () -> f.run(target(64, 48, NV21), sourceWithSize(photo640.length + 1)), null));
            rows.add(new Refusal(n + "source size past the block", 2,
                    () -> f.run(target(64, 48, NV21), withHandle(sourceWithSize(65), sourceBlock)), null));
            rows.add(new Refusal(n + "target without buffer", 4, () -> f.run(noBuffer(target(64, 48, NV21)), source(photo640)), null));
            rows.add(new Refusal(n + "target with empty mhMemPlane", 4, () -> {
                ZUL_Image d = target(64, 48, NV21);
                d.mData = null;
                d.mhMemPlane = new int[0];
                return f.run(d, source(photo640));
            }, null));
            rows.add(new Refusal(n + "target handle 0", 4, () -> f.run(withHandle(target(64, 48, NV21), 0), source(photo640)), null));
            rows.add(new Refusal(n + "target handle unknown", 4, () -> f.run(withHandle(target(64, 48, NV21), 0x5eed), source(photo640)), null));
            rows.add(new Refusal(n + "target handle destroyed", 4, () -> f.run(withHandle(target(64, 48, NV21), dead), source(photo640)), null));
            rows.add(new Refusal(n + "source without buffer", 4, () -> f.run(target(64, 48, NV21), bareImage(JPEG, 100, null, null)), null));
            rows.add(new Refusal(n + "source handle destroyed", 4, () -> f.run(target(64, 48, NV21), bareImage(JPEG, 100, null, new int[] {dead})), null));
        }

        String file = photo1600File.toString();
        String[] fileNames = {"decodingFromFile", "decodingFromFileAndRotate"};
        for (int e = 0; e < 2; e++) {
            final boolean rotate = e == 1;
            String n = fileNames[e] + ": ";
            FileDecode f = (d, p) -> rotate ? codec.native_decodingFromFileAndRotate(d, p, 90) : codec.native_decodingFromFile(d, p);
            rows.add(new Refusal(n + "null target", 1, () -> f.run(null, file), null));
            rows.add(new Refusal(n + "null path", 1, () -> f.run(target(64, 48, NV21), null), null));
            rows.add(new Refusal(n + "target format RGB", 3, () -> f.run(withFormat(target(64, 48, I444), 0x304), file), null));
            rows.add(new Refusal(n + "target size 0x48", 2, () -> f.run(withSize(target(64, 48, NV21), 0, 48), file), null));
            rows.add(new Refusal(n + "array one byte short", 2, () -> {
                ZUL_Image d = target(64, 48, NV21);
                d.mData = new byte[d.mData.length - 1];
                return f.run(d, file);
            }, null));
            rows.add(new Refusal(n + "target without buffer", 4, () -> f.run(noBuffer(target(64, 48, NV21)), file), null));
            rows.add(new Refusal(n + "target handle unknown", 4, () -> f.run(withHandle(target(64, 48, NV21), 0x5eed), file), null));
            rows.add(new Refusal(n + "missing file", 4104, () -> f.run(target(64, 48, NV21), work.resolve("missing.jpg").toString()), null));
            rows.add(new Refusal(n + "empty file", 4102, () -> f.run(target(64, 48, NV21), emptyFile.toString()), null));
            rows.add(new Refusal(n + "directory", 4104, () -> f.run(target(64, 48, NV21), work.toString()), null));
            rows.add(new Refusal(n + "file of 2^31 bytes", 4102, () -> f.run(target(64, 48, NV21), hugeFile.toString()), null));
        }

        // Bound entry points answer every refusal with 0 and call no setter.
        RecordingImage[] watched = new RecordingImage[13];
        for (int i = 0; i < watched.length; i++) watched[i] = new RecordingImage();
        rows.add(new Refusal("getImageBound: null image", 0, () -> codec.native_getImageBound(null), null));
        rows.add(new Refusal("getImageBound: not JPEG", 0, () -> codec.native_getImageBound(fill(watched[0], NV21, photo640.length, photo640, null)), watched[0]));
        rows.add(new Refusal("getImageBound: size 0", 0, () -> codec.native_getImageBound(fill(watched[1], JPEG, 0, photo640, null)), watched[1]));
        rows.add(new Refusal("getImageBound: size -1", 0, () -> codec.native_getImageBound(fill(watched[2], JPEG, -1, photo640, null)), watched[2]));
        rows.add(new Refusal("getImageBound: size past the array", 0, () -> codec.native_getImageBound(fill(watched[3], JPEG, photo640.length + 1, photo640, null)), watched[3]));
        rows.add(new Refusal("getImageBound: no buffer", 0, () -> codec.native_getImageBound(fill(watched[4], JPEG, 100, null, null)), watched[4]));
        rows.add(new Refusal("getImageBound: empty mhMemPlane", 0, () -> codec.native_getImageBound(fill(watched[5], JPEG, 100, null, new int[0])), watched[5]));
        rows.add(new Refusal("getImageBound: unknown handle", 0, () -> codec.native_getImageBound(fill(watched[6], JPEG, 100, null, new int[] {dead})), watched[6]));
        rows.add(new Refusal("getImageBound: size past the block", 0, () -> codec.native_getImageBound(fill(watched[7], JPEG, 65, null, new int[] {sourceBlock})), watched[7]));
        rows.add(new Refusal("getImageBoundFromFile: null image", 0, () -> codec.native_getImageBoundFromFile(null, file), null));
        rows.add(new Refusal("getImageBoundFromFile: null path", 0, () -> codec.native_getImageBoundFromFile(watched[8], null), watched[8]));
        rows.add(new Refusal("getImageBoundFromFile: missing file", 4104, () -> codec.native_getImageBoundFromFile(watched[9], work.resolve("missing.jpg").toString()), watched[9]));
        rows.add(new Refusal("getImageBoundFromFile: empty file", 4102, () -> codec.native_getImageBoundFromFile(watched[10], emptyFile.toString()), watched[10]));
        rows.add(new Refusal("getImageBoundFromFile: directory", 4104, () -> codec.native_getImageBoundFromFile(watched[11], work.toString()), watched[11]));
        rows.add(new Refusal("getImageBoundFromFile: file of 2^31 bytes", 4102, () -> codec.native_getImageBoundFromFile(watched[12], hugeFile.toString()), watched[12]));

        int shortBlock = encodeRefusals(rows, dead);

        test("refusal table", () -> {
            List<String> wrong = new ArrayList<>();
            for (Refusal row : rows) {
                int got;
                try {
                    got = row.call.run();
                } catch (Throwable t) {
                    wrong.add(row.name + ": threw " + t);
                    continue;
                }
                if (got != row.want) wrong.add(row.name + ": returned " + got + ", want " + row.want);
                if (row.watched != null && !row.watched.calls.isEmpty())
                    wrong.add(row.name + ": setters called " + row.watched.calls);
                try {
                    if (row.after != null) row.after.run();
                } catch (Throwable t) {
                    wrong.add(row.name + ": " + t.getMessage());
                }
            }
            check(wrong.isEmpty(), wrong.size() + " rows wrong:\n  " + String.join("\n  ", wrong));
        });
        test("FIFO is refused without blocking", JniSuite::fifoRefusal);
        handles.native_destoryMemHandler(small);
        handles.native_destoryMemHandler(sourceBlock);
        handles.native_destoryMemHandler(shortBlock);
    }

    interface FileDecode { int run(ZUL_Image dst, String path); }

    static ZUL_Image fill(RecordingImage image, int format, int size, byte[] data, int[] planes) {
        image.miPixelFormat = format;
        image.miSize = size;
        image.mData = data;
        image.mhMemPlane = planes;
        return image;
    }

    static void fifoRefusal() throws Exception {
        Path fifo = work.resolve("pipe.jpg");
        Files.deleteIfExists(fifo);
        Process mk = new ProcessBuilder("mkfifo", fifo.toString()).inheritIO().start();
        check(mk.waitFor() == 0, "mkfifo failed");
        ExecutorService pool = Executors.newSingleThreadExecutor(r -> {
            Thread t = new Thread(r);
            t.setDaemon(true);  // a blocked read must not keep the JVM alive
            return t;
        });
        try {
            Future<int[]> results = pool.submit(() -> new int[] {
                codec.native_decodingFromFile(target(64, 48, NV21), fifo.toString()),
                codec.native_getImageBoundFromFile(new RecordingImage(), fifo.toString())});
            int[] codes = results.get(10, TimeUnit.SECONDS);
            expectCode(codes[0], 4104, "decodingFromFile(FIFO)");
            expectCode(codes[1], 4104, "getImageBoundFromFile(FIFO)");
        } finally {
            pool.shutdownNow();
        }
    }

    // ------------------------------------------------------------------ probes

    static List<String> runProbe(String classPath, String mode, List<String> stderr) throws Exception {
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        Path photo = fixtures.resolve("photo640.jpg");
        ProcessBuilder pb = mode.equals("load-only")
                ? new ProcessBuilder(java, "-Xcheck:jni", "-cp", classPath, "zultest.jni.LoadProbe", libraryPath)
                : new ProcessBuilder(java, "-Xcheck:jni", "-cp", classPath,
                                     "zultest.jni.JniProbe", libraryPath, mode, photo.toString());
        Path err = work.resolve("probe-" + mode + ".err");
        pb.redirectError(err.toFile());
        Process p = pb.start();
        List<String> out = new ArrayList<>();
        try (InputStream in = p.getInputStream()) {
            for (String line : new String(in.readAllBytes(), StandardCharsets.UTF_8).split("\n"))
                if (!line.isEmpty()) out.add(line);
        }
        check(p.waitFor(60, TimeUnit.SECONDS), "probe " + mode + " did not finish");
        stderr.addAll(Files.readAllLines(err, StandardCharsets.UTF_8));
        check(p.exitValue() == 0, "probe " + mode + " exited " + p.exitValue() + ": " + stderr);
        for (String line : stderr)
            check(!line.contains("WARNING") && !line.contains("FATAL"), "JVM complained: " + line);
        List<String> failures = new ArrayList<>();
        for (String line : out)
            if (!line.startsWith("ok ")) failures.add(line);
        check(!out.isEmpty(), "probe " + mode + " printed nothing");
        check(failures.isEmpty(), String.join("; ", failures));
        return out;
    }

    static void variantProbe(String mode, String variantDir) throws Exception {
        check(variantDir != null, "zul.variant property not set");
        String cp = variantDir + File.pathSeparator + System.getProperty("java.class.path");
        runProbe(cp, mode, new ArrayList<>());
    }

    /** Lines the library logged between two markers of the probe. */
    static List<String> section(List<String> lines, String from, String to) {
        int a = lines.indexOf("@@" + from), b = lines.indexOf("@@" + to);
        check(a >= 0 && b > a, "markers @@" + from + " and @@" + to + " missing");
        List<String> logged = new ArrayList<>();
        for (String line : lines.subList(a + 1, b))
            if (line.matches("^[VDIE]/Korvani: .*")) logged.add(line);
        return logged;
    }

    static boolean logged(List<String> lines, String line) { return lines.contains(line); }

    static void logProbe() throws Exception {
        List<String> err = new ArrayList<>();
        runProbe(System.getProperty("java.class.path"), "log", err);
        int on = err.indexOf("@@on");
        check(on > 0, "no marker");
        List<String> load = err.subList(0, on);
        check(logged(load, "I/Korvani: JNI_OnLoad*************In*************")
              && logged(load, "I/Korvani: JNI_OnLoad*************Out*************"), "load banners missing: " + load);
        check(logged(section(err, "on", "off"), "I/Korvani: NOW JUST SUPPORT JPEG CODEC"), "refusal not logged while on");
        List<String> off = section(err, "off", "back");
        check(off.isEmpty(), "logged while off: " + off);
        List<String> back = section(err, "back", "end");
        check(logged(back, "I/Korvani: NOW JUST SUPPORT JPEG CODEC"), "logging did not resume");
        check(logged(back, "I/Korvani: MPAF_RGB32_R8G8B8:385877879"), "RGB32 code message missing");
        check(logged(back, "I/Korvani: pfilePath:/nonexistent/%s%d%n.jpg"), "path with % not logged literally");
        for (String line : new String[] {"I/Korvani: Native_decoding**********In*********",
                                         "I/Korvani: iRotateAngle:90",
                                         "I/Korvani: Native_decoding**********OUT*********",
                                         "I/Korvani: Native_getImageBound*********in*******",
                                         "E/Korvani: GetFileSize failed ",
                                         "I/Korvani: Native_getImageBound*********ret:4104*******",
                                         "I/Korvani: Native_getImageBound*********out*******"})
            check(logged(back, line), "missing log line: " + line);
        boolean cut = false;
        for (String line : back)
            if (line.startsWith("I/Korvani: pfilePath:/nonexistent/abcdefghij"))
                cut = line.length() - "I/Korvani: ".length() == 2047;
        check(cut, "long message not cut to 2047 characters");
    }

    // ------------------------------------------------------------------ bounds

    static void boundsTests() {
        test("bounds of a 1001x601 image", () -> {
            RecordingImage image = new RecordingImage();
            fill(image, JPEG, photo1001.length, photo1001, null);
            expectCode(codec.native_getImageBound(image), 0, "getImageBound");
            check(image.calls.equals(Arrays.asList("setImageSize(" + photo1001.length + ")",
                    "setImageWidth(1002)", "setImageHeight(602)")), "setter calls " + image.calls);
        });
        test("bounds from a file and from native memory", () -> {
            Path file = fixtures.resolve("photo1001.jpg");
            RecordingImage image = new RecordingImage();
            expectCode(codec.native_getImageBoundFromFile(image, file.toString()), 0, "getImageBoundFromFile");
            check(image.calls.equals(Arrays.asList("setImageSize(" + photo1001.length + ")",
                    "setImageWidth(1002)", "setImageHeight(602)")), "setter calls " + image.calls);
            // Java cannot copy a JPEG into a native block, so the block holds
            // whatever the heap had: the bytes are read in place, and the
            // setters are called exactly when the result is 0.
            int block = handles.native_createMemHandler(4096);
            RecordingImage fromBlock = new RecordingImage();
            fill(fromBlock, JPEG, 4096, null, new int[] {block});
            int code = codec.native_getImageBound(fromBlock);
            handles.native_destoryMemHandler(block);
            check(code == 0 ? fromBlock.calls.size() == 3 : fromBlock.calls.isEmpty(),
                  "result " + code + " with setter calls " + fromBlock.calls);
        });
        test("a throwing setter stops the report", () -> {
            ThrowingImage image = new ThrowingImage();
            fill(image, JPEG, photo1001.length, photo1001, null);
            codec.native_getImageBound(image);
            check(image.calls.equals(Arrays.asList("setImageSize(" + photo1001.length + ")", "setImageWidth(1002)")),
                  "setter calls " + image.calls);
        });
    }

    // ---------------------------------------------------------------- decoding

    static void decodeTests() {
        test("1600x1200 into a 320x240 NV21 array of 115200 bytes", () -> {
            ZUL_Image out = target(320, 240, NV21);
            check(out.mData.length == 115200, "array size");
            expectCode(codec.native_decoding(out, source(photo1600)), 0, "native_decoding");
            checkPicture(photo1600, out, 0, null, 38, 36, "NV21 320x240");
        });
        for (int format : YUV_FORMATS) {
            test("every layout: 0x" + Integer.toHexString(format) + " 320x240", () -> {
                ZUL_Image out = target(320, 240, format, 64);
                expectCode(codec.native_decoding(out, source(photo1600)), 0, "native_decoding");
                checkTail(out, "target");
                checkPicture(photo1600, out, 0, null, 38, 36, "layout 0x" + Integer.toHexString(format));
            });
        }
        for (int angle : new int[] {90, 180, 270}) {
            test("rotation " + angle, () -> {
                boolean quarter = angle != 180;
                ZUL_Image out = target(quarter ? 240 : 320, quarter ? 320 : 240, NV21, 64);
                expectCode(codec.native_decodingAndRotate(out, source(photo1600), angle), 0, "native_decodingAndRotate");
                checkTail(out, "target");
                checkPicture(photo1600, out, angle, null, 38, 36, "rotated " + angle);
            });
        }
        // Progressive and multi-scan files take the decoder's other route.
        final Object[][] routes = {{"progressive 1600x1200", progressive, 320, 240},
                                   {"multi-scan 203x77", multiscan, 202, 76}};
        for (Object[] r : routes) {
            for (int angle : new int[] {0, 90}) {
                test(r[0] + " into NV21, rotation " + angle, () -> {
                    byte[] jpeg = (byte[]) r[1];
                    int w = (Integer) r[2], h = (Integer) r[3];
                    ZUL_Image out = angle == 0 ? target(w, h, NV21, 64) : target(h, w, NV21, 64);
                    expectCode(codec.native_decodingAndRotate(out, source(jpeg), angle), 0, "native_decodingAndRotate");
                    checkTail(out, "target");
                    checkPicture(jpeg, out, angle, null, 34, 32, r[0] + " rotated " + angle);
                });
            }
        }
        test("angles other than quarter turns leave the image unturned", () -> {
            ZUL_Image plain = target(320, 240, NV21);
            expectCode(codec.native_decoding(plain, source(photo1600)), 0, "native_decoding");
            for (int angle : new int[] {45, -90, 360}) {
                ZUL_Image out = target(320, 240, NV21, 64);
                expectCode(codec.native_decodingAndRotate(out, source(photo1600), angle), 0, "angle " + angle);
                checkTail(out, "angle " + angle);
                check(Arrays.equals(Arrays.copyOf(out.mData, plain.mData.length), plain.mData), "angle " + angle + " turned the image");
            }
        });
        test("broken JPEG bytes give a code, never a write outside the target", () -> {
            byte[] noise = new byte[4096];
            new java.util.Random(7).nextBytes(noise);
            byte[] flipped = photo640.clone();
            for (int i = 200; i < flipped.length; i += 97) flipped[i] ^= 0x5a;
            byte[][] inputs = {Arrays.copyOf(photo640, 2), Arrays.copyOf(photo640, 600),
                               Arrays.copyOf(photo640, photo640.length / 2), noise, flipped};
            for (byte[] input : inputs) {
                ZUL_Image out = target(320, 240, NV21, 64);
                int code = codec.native_decoding(out, source(input));
                check(code == 0 || (code >= 0x8001 && code <= 0x8fff), input.length + " bytes: result " + code);
                checkTail(out, input.length + " bytes");
            }
        });
        test("rectangle entry point", () -> {
            ZUL_Image out = target(100, 100, NV21, 64);
            expectCode(codec.native_decodingWithRect(out, source(photo1600), 100, 300, 50, 250), 0,
                       "native_decodingWithRect");
            checkTail(out, "target");
            // The content is smooth: a rectangle read in the wrong argument
            // order (left 50, top 100) still scores 39 dB, hence the bar.
            checkPicture(photo1600, out, 0, new double[] {100, 50, 300, 250}, 45, 38, "crop");
        });
        test("rectangles outside the image", () -> {
            int[][] rects = {{-1, 100, 0, 100}, {0, 1601, 0, 100}, {0, 100, 0, 1201}, {100, 100, 0, 100},
                             {200, 100, 0, 100}, {0, 100, 50, 50}, {0, 100, -5, 100}};
            for (int[] r : rects) {
                ZUL_Image out = target(64, 48, NV21);
                expectCode(codec.native_decodingWithRect(out, source(photo1600), r[0], r[1], r[2], r[3]), 2,
                           "rect " + Arrays.toString(r));
            }
        });
        test("grey JPEG gives neutral chroma", () -> {
            ZUL_Image out = target(160, 120, NV21);
            expectCode(codec.native_decoding(out, source(gray320)), 0, "native_decoding");
            Planes p = unpack(out.mData, NV21, 160, 120);
            for (int i = 0; i < p.u.length; i++)
                check(p.u[i] == 128 && p.v[i] == 128, "chroma sample " + i + " is " + p.u[i] + "/" + p.v[i]);
        });
        test("file entry points equal the in-memory ones", () -> {
            ZUL_Image mem = target(320, 240, NV21);
            ZUL_Image file = target(320, 240, NV21);
            expectCode(codec.native_decoding(mem, source(photo1600)), 0, "native_decoding");
            expectCode(codec.native_decodingFromFile(file, photo1600File.toString()), 0, "native_decodingFromFile");
            check(Arrays.equals(mem.mData, file.mData), "file and memory decodes differ");
            ZUL_Image memTurn = target(240, 320, NV21);
            ZUL_Image fileTurn = target(240, 320, NV21);
            expectCode(codec.native_decodingAndRotate(memTurn, source(photo1600), 270), 0, "native_decodingAndRotate");
            expectCode(codec.native_decodingFromFileAndRotate(fileTurn, photo1600File.toString(), 270), 0,
                       "native_decodingFromFileAndRotate");
            check(Arrays.equals(memTurn.mData, fileTurn.mData), "rotated file and memory decodes differ");
        });
        test("source array is left as it was", () -> {
            byte[] copy = photo1600.clone();
            ZUL_Image src = source(copy);
            codec.native_decoding(target(320, 240, NV21), src);
            check(Arrays.equals(copy, photo1600), "source bytes changed");
        });
    }

    static void nativeMemoryTarget() {
        int block = handles.native_createMemHandler(460800);
        check(block != 0, "create(460800)");
        try {
            ZUL_Image out = withHandle(target(640, 480, NV21), block);
            int[] planes = out.mhMemPlane;
            expectCode(codec.native_decoding(out, source(photo640)), 0, "decode into native memory");
            check(out.mhMemPlane == planes && planes[0] == block, "mhMemPlane was changed");
            // The same job into an array: both must succeed alike.
            ZUL_Image array = target(640, 480, NV21);
            expectCode(codec.native_decoding(array, source(photo640)), 0, "decode into an array");
            ZUL_Image tooBig = withHandle(target(641, 480, NV21), block);
            expectCode(codec.native_decoding(tooBig, source(photo640)), 2, "641x480 into 460800 bytes");
        } finally {
            handles.native_destoryMemHandler(block);
        }
    }

    /** A destroy while a decode uses the block frees it only afterwards. */
    static void destroyDuringDecode() throws Exception {
        for (int round = 0; round < 4; round++) {
            int block = handles.native_createMemHandler((int) memSize(I444, 1600, 1200));
            ZUL_Image out = withHandle(target(1600, 1200, I444), block);
            Thread decoder = new Thread(() -> out.miSize = codec.native_decoding(out, source(photo1600)));
            decoder.start();
            Thread.sleep(round * 3);
            handles.native_destoryMemHandler(block);
            decoder.join();
            check(out.miSize == 0 || out.miSize == 4, "round " + round + ": result " + out.miSize);
            expectCode(codec.native_decoding(withHandle(target(16, 16, NV21), block), source(photo640)), 4,
                       "the destroyed block");
        }
    }

    static void oddTargetTests() {
        for (int[] size : new int[][] {{641, 481}, {15, 15}}) {
            test("odd target " + size[0] + "x" + size[1] + " in every layout", () -> {
                List<String> wrong = new ArrayList<>();
                for (int format : YUV_FORMATS) {
                    String name = "0x" + Integer.toHexString(format);
                    ZUL_Image out = target(size[0], size[1], format, 1024);
                    int code = codec.native_decoding(out, source(photo1001));
                    if (code != 0) {
                        wrong.add(name + ": returned " + code);
                        continue;
                    }
                    try {
                        checkTail(out, name);
                        checkPicture(photo1001, out, 0, null, 38, 36, name);
                    } catch (CheckFailed e) {
                        wrong.add(e.getMessage());
                    }
                }
                check(wrong.isEmpty(), String.join("; ", wrong));
            });
        }
    }

    // ----------------------------------------------------------------- threads

    static void threadedDecodes() throws Exception {
        final int n = FixtureMaker.THREAD_FILES;
        String[] files = new String[n];
        int[][] sizes = new int[n][];
        for (int i = 0; i < n; i++) {
            int w = 480 + 96 * i, h = 320 + 64 * i;
            files[i] = fixtures.resolve("thread" + i + ".jpg").toString();
            sizes[i] = new int[] {w / 3 / 2 * 2, h / 3 / 2 * 2, i % 2 == 0 ? 0 : 90};
        }
        byte[][] single = new byte[n][];
        for (int i = 0; i < n; i++) single[i] = decodeFile(files[i], sizes[i]);
        ExecutorService pool = Executors.newFixedThreadPool(n);
        try {
            List<Future<byte[]>> results = new ArrayList<>();
            for (int round = 0; round < 3; round++)
                for (int i = 0; i < n; i++) {
                    final int k = i;
                    results.add(pool.submit((Callable<byte[]>) () -> decodeFile(files[k], sizes[k])));
                }
            for (int j = 0; j < results.size(); j++)
                check(Arrays.equals(results.get(j).get(60, TimeUnit.SECONDS), single[j % n]),
                      "file " + (j % n) + " decoded differently on a thread");
        } finally {
            pool.shutdown();
        }
    }

    static byte[] decodeFile(String file, int[] job) {
        boolean quarter = job[2] == 90;
        ZUL_Image out = target(quarter ? job[1] : job[0], quarter ? job[0] : job[1], I420);
        expectCode(codec.native_decodingFromFileAndRotate(out, file, job[2]), 0, "decode " + file);
        return out.mData;
    }

    // ---------------------------------------------------------------- encoding

    /** The Java codes whose layouts the encoder reads. */
    static final int[] ENCODABLE = {I420, NV21, NV12, YUYV, I422H};

    static boolean encodable(int format) {
        for (int f : ENCODABLE)
            if (f == format) return true;
        return false;
    }

    static String hex(int format) { return "0x" + Integer.toHexString(format); }

    /** A JPEG as our decoder gives it, in an array of exactly the layout's size. */
    static ZUL_Image pixels(byte[] jpeg, int w, int h, int format, int angle) {
        ZUL_Image image = target(w, h, format);
        expectCode(codec.native_decodingAndRotate(image, source(jpeg), angle), 0,
                   "decode into " + hex(format) + " " + w + "x" + h);
        return image;
    }

    /** The same in a native block of exactly the layout's size; destroy() it. */
    static ZUL_Image pixelsInBlock(byte[] jpeg, int w, int h, int format, int angle) {
        int block = handles.native_createMemHandler((int) memSize(format, w, h));
        check(block != 0, "no block of " + memSize(format, w, h) + " bytes");
        ZUL_Image image = withHandle(target(w, h, format), block);
        expectCode(codec.native_decodingAndRotate(image, source(jpeg), angle), 0, "decode into a block");
        return image;
    }

    static void destroy(ZUL_Image image) { handles.native_destoryMemHandler(image.mhMemPlane[0]); }

    /**
     * native_encoding's file, after checking that it came through exactly
     * setImageSize(n) and setImageData(byte[n]) and runs from SOI to EOI.
     */
    static byte[] encoded(ZUL_Image src, int quality) {
        RecordingImage out = new RecordingImage();
        expectCode(codec.native_encoding(out, src, quality), 0, "native_encoding at " + quality);
        byte[] b = out.mData;
        check(b != null && b.length >= 4, "no file handed over: " + out.calls);
        check(out.calls.equals(Arrays.asList("setImageSize(" + b.length + ")", "setImageData(byte[" + b.length + "])")),
              "setter calls " + out.calls);
        check(at(b, 0) == 0xff && at(b, 1) == 0xd8 && at(b, b.length - 2) == 0xff && at(b, b.length - 1) == 0xd9,
              "the file does not run from SOI to EOI");
        return b;
    }

    static double[] doubles(int[] a) { return Arrays.stream(a).asDoubleStream().toArray(); }

    /** PSNR of Y, U and V of two buffers of one layout. */
    static double[] planePsnr(byte[] got, byte[] want, int format, int w, int h) {
        Planes g = unpack(got, format, w, h), r = unpack(want, format, w, h);
        return new double[] {psnr(g.y, doubles(r.y)), psnr(g.u, doubles(r.u)), psnr(g.v, doubles(r.v))};
    }

    /**
     * Our decoder's reading of a file at the source's size and layout,
     * against the source. The whole image is asked for as a rectangle: a
     * plain decode of an odd size works at the even size above it and
     * scales down, which would blur what is compared.
     */
    static double[] roundTrip(byte[] jpeg, ZUL_Image src) {
        int w = src.miWidth, h = src.miHeight;
        ZUL_Image back = target(w, h, src.miPixelFormat);
        expectCode(codec.native_decodingWithRect(back, source(jpeg), 0, w, 0, h), 0, "decode back");
        return planePsnr(back.mData, src.mData, src.miPixelFormat, w, h);
    }

    static void checkRoundTrip(byte[] jpeg, ZUL_Image src, double minLuma, double minChroma, String what) {
        double[] p = roundTrip(jpeg, src);
        check(p[0] >= minLuma && p[1] >= minChroma && p[2] >= minChroma,
              String.format("%s: decoded back at PSNR Y %.1f U %.1f V %.1f dB", what, p[0], p[1], p[2]));
    }

    static Path freshDir(String name) throws IOException {
        Path dir = work.resolve(name);
        if (Files.exists(dir)) {
            try (Stream<Path> all = Files.walk(dir)) {
                for (Path p : all.sorted(java.util.Comparator.reverseOrder()).collect(Collectors.toList()))
                    Files.delete(p);
            }
        }
        return Files.createDirectories(dir);
    }

    static List<String> listing(Path dir) throws IOException {
        try (Stream<Path> all = Files.list(dir)) {
            return all.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    /**
     * Has the JDK's decoder (in a child JVM without -Xcheck:jni, which its
     * image natives trip) read each file; wrong gets a line for each file it
     * cannot read, reads at another size, or whose luma is below the floor
     * against its source.
     */
    static void jdkReads(List<Path> files, List<ZUL_Image> sources, List<Double> floors, List<String> wrong)
            throws Exception {
        List<String> command = new ArrayList<>(Arrays.asList(
                Paths.get(System.getProperty("java.home"), "bin", "java").toString(), "-Djava.awt.headless=true",
                "-cp", System.getProperty("java.class.path"), "zultest.jni.FixtureMaker", "--decode"));
        for (Path f : files) command.add(f.toString());
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output;
        try (InputStream in = p.getInputStream()) {
            output = new String(in.readAllBytes(), StandardCharsets.UTF_8);
        }
        check(p.waitFor(60, TimeUnit.SECONDS) && p.exitValue() == 0, "the JDK's decoder failed: " + output);
        for (int i = 0; i < files.size(); i++) {
            ZUL_Image src = sources.get(i);
            Rgb rgb = readPpm(Paths.get(files.get(i) + ".ppm"));
            String name = files.get(i).getFileName().toString();
            if (rgb.w != src.miWidth || rgb.h != src.miHeight) {
                wrong.add(name + ": the JDK reads " + rgb.w + "x" + rgb.h);
                continue;
            }
            double luma = psnr(unpack(src.mData, src.miPixelFormat, src.miWidth, src.miHeight).y, ycc(rgb)[0]);
            if (luma < floors.get(i)) wrong.add(String.format("%s: the JDK's luma at %.1f dB", name, luma));
        }
    }

    static void encodeTests() {
        test("encoding 640x480 NV21 at 85", () -> {
            ZUL_Image src = pixels(rocket, 640, 480, NV21, 0);
            byte[] before = src.mData.clone();
            byte[] jpeg = encoded(src, 85);
            check(Arrays.equals(src.mData, before), "the source array was changed");
            checkRoundTrip(jpeg, src, 39, 37, "rocket 640x480");
        });
        test("every source layout and odd sizes, from arrays and exactly sized blocks", JniSuite::encodeLayouts);
        test("blocks and arrays holding the same pixels give the same file, for two images", JniSuite::encodeFromBlock);
        test("quality sets size and fidelity; values outside 1..100 are accepted", () -> {
            ZUL_Image src = pixels(rocket, 320, 240, NV21, 0);
            int lastSize = 0;
            double lastLuma = 0;
            for (int q : new int[] {1, 50, 85, 100}) {
                byte[] jpeg = encoded(src, q);
                double luma = roundTrip(jpeg, src)[0];
                check(jpeg.length > lastSize && luma > lastLuma,
                      String.format("q%d: %d bytes at %.1f dB after %d bytes at %.1f dB", q, jpeg.length, luma, lastSize, lastLuma));
                lastSize = jpeg.length;
                lastLuma = luma;
            }
            for (int q : new int[] {0, -5, 101}) roundTrip(encoded(src, q), src);
        });
        test("encodingToFile writes encoding's bytes over an older file", () -> {
            Path dir = freshDir("encode-file");
            Path file = dir.resolve("out.jpg");
            Files.write(file, "an older file".getBytes(StandardCharsets.US_ASCII));
            ZUL_Image src = pixels(rocket, 640, 480, NV21, 0);
            byte[] jpeg = encoded(src, 85);
            expectCode(codec.native_encodingToFile(src, file.toString(), 85), 0, "native_encodingToFile");
            check(Arrays.equals(Files.readAllBytes(file), jpeg), "the file differs from native_encoding's bytes");
            check(listing(dir).equals(Arrays.asList("out.jpg")), "files left: " + listing(dir));
            RecordingImage bound = new RecordingImage();
            expectCode(codec.native_getImageBoundFromFile(bound, file.toString()), 0, "getImageBoundFromFile");
            check(bound.calls.equals(Arrays.asList("setImageSize(" + jpeg.length + ")", "setImageWidth(640)",
                                                   "setImageHeight(480)")), "bound setter calls " + bound.calls);
            ZUL_Image back = target(640, 480, NV21);
            expectCode(codec.native_decodingFromFile(back, file.toString()), 0, "native_decodingFromFile");
            double luma = planePsnr(back.mData, src.mData, NV21, 640, 480)[0];
            check(luma >= 39, String.format("decoded from the file at %.1f dB", luma));
        });
    }

    static void encodeLayouts() throws Exception {
        List<String> wrong = new ArrayList<>();
        List<Path> files = new ArrayList<>();
        List<ZUL_Image> sources = new ArrayList<>();
        List<Double> jdkFloors = new ArrayList<>();
        Path dir = freshDir("encode-layouts");
        // {width, height, luma floor, chroma floor}: the small images are
        // the whole photograph shrunk, all edges; YUYV keeps the chroma of
        // every other row only, which costs the small ones most.
        int[][] sizes = {{640, 480, 39, 37}, {641, 481, 39, 37}, {16, 16, 29, 27}, {15, 15, 29, 27}};
        for (int[] size : sizes) {
            int w = size[0], h = size[1];
            for (int format : YUV_FORMATS) {
                String name = hex(format) + " " + w + "x" + h;
                ZUL_Image array = pixels(rocket, w, h, format, 0);
                ZUL_Image block = pixelsInBlock(rocket, w, h, format, 0);
                try {
                    if (!encodable(format)) {
                        RecordingImage out = new RecordingImage();
                        expectCode(codec.native_encoding(out, array, 85), 1, name + " from an array");
                        expectCode(codec.native_encoding(out, block, 85), 1, name + " from a block");
                        check(out.calls.isEmpty(), name + ": setters called " + out.calls);
                        continue;
                    }
                    byte[] fromArray = encoded(array, 85);
                    check(Arrays.equals(fromArray, encoded(block, 85)), name + ": the block and the array give different files");
                    checkRoundTrip(fromArray, array, size[2], size[3], name);
                    Path file = dir.resolve(Integer.toHexString(format) + "-" + w + "x" + h + ".jpg");
                    Files.write(file, fromArray);
                    files.add(file);
                    sources.add(array);
                    jdkFloors.add(size[2] - 1.0);  // through clamped RGB and back
                } catch (CheckFailed e) {
                    wrong.add(e.getMessage());
                } finally {
                    destroy(block);
                }
            }
        }
        jdkReads(files, sources, jdkFloors, wrong);
        check(wrong.isEmpty(), String.join("; ", wrong));
    }

    /**
     * Two different images pass through one block: each file equals the one
     * made from an array, decodes back to its own image and not to the other.
     */
    static void encodeFromBlock() {
        int block = handles.native_createMemHandler(460800);
        check(block != 0, "create(460800)");
        try {
            ZUL_Image fromBlock = withHandle(target(640, 480, NV21), block);
            int[] angles = {0, 180};
            byte[][] jpegs = new byte[2][];
            ZUL_Image[] arrays = new ZUL_Image[2];
            for (int i = 0; i < 2; i++) {
                expectCode(codec.native_decodingAndRotate(fromBlock, source(rocket), angles[i]), 0, "decode into the block");
                arrays[i] = pixels(rocket, 640, 480, NV21, angles[i]);
                jpegs[i] = encoded(fromBlock, 85);
                check(Arrays.equals(jpegs[i], encoded(arrays[i], 85)), "image " + i + ": block and array give different files");
            }
            check(!Arrays.equals(jpegs[0], jpegs[1]), "two different images gave the same file");
            for (int i = 0; i < 2; i++) {
                checkRoundTrip(jpegs[i], arrays[i], 39, 37, "image " + i);
                double other = roundTrip(jpegs[i], arrays[1 - i])[0];
                check(other < 20, String.format("image %d's file is %.1f dB from the other image", i, other));
            }
            ZUL_Image wider = withSize(withHandle(target(16, 16, NV21), block), 641, 480);
            expectCode(codec.native_encoding(new RecordingImage(), wider, 85), 1, "641x480 from 460800 bytes");
        } finally {
            handles.native_destoryMemHandler(block);
        }
    }

    /** An output image whose size or data setter throws. */
    static final class ThrowingOutput extends RecordingImage {
        final boolean onData;
        ThrowingOutput(boolean onData) { this.onData = onData; }
        @Override public void setImageSize(int v) {
            super.setImageSize(v);
            if (!onData) throw new IllegalStateException("setter refuses");
        }
        @Override public void setImageData(byte[] d) {
            super.setImageData(d);
            if (onData) throw new IllegalStateException("setter refuses");
        }
    }

    /**
     * Rows for both encoding entry points: each refused source gives 1,
     * native_encoding calls no setter, and native_encodingToFile leaves the
     * existing target as it was and no other file. Returns a block for the
     * caller to destroy after the table has run.
     */
    static int encodeRefusals(List<Refusal> rows, int dead) throws IOException {
        Path dir = freshDir("encode-refused");
        Path kept = dir.resolve("kept.jpg");
        Path sub = Files.createDirectories(dir.resolve("sub"));
        byte[] old = "an older file".getBytes(StandardCharsets.US_ASCII);
        Files.write(kept, old);
        // Each row starts from the older file, whatever the one before did.
        Body untouched = () -> {
            try {
                check(Arrays.equals(Files.readAllBytes(kept), old), "the existing file was changed");
                check(listing(dir).equals(Arrays.asList("kept.jpg", "sub")) && Files.isDirectory(sub),
                      "files now: " + listing(dir));
            } finally {
                Files.write(kept, old);
            }
        };
        int shortBlock = handles.native_createMemHandler((int) memSize(NV21, 64, 48) - 1);

        Map<String, Supplier<ZUL_Image>> refused = new LinkedHashMap<>();
        refused.put("null source", () -> null);
        for (int format : new int[] {I422V, I444, 0x303, 0x304, JPEG, 0})
            refused.put("format " + hex(format), () -> withFormat(target(64, 48, I444), format));
        int[][] sizes = {{0, 48}, {64, 0}, {-64, 48}, {64, -1}, {65536, 16}, {16, 65536}, {Integer.MIN_VALUE, 16}};
        for (int[] s : sizes) {
            refused.put("size " + s[0] + "x" + s[1], () -> {
                ZUL_Image image = withSize(target(64, 48, NV21), s[0], s[1]);
                image.mData = new byte[(int) memSize(NV21, 65536, 16)];  // holds any of these
                return image;
            });
        }
        for (int format : ENCODABLE)
            for (int[] s : new int[][] {{64, 48}, {15, 15}}) {
                refused.put("array one byte short, " + hex(format) + " " + s[0] + "x" + s[1], () -> {
                    ZUL_Image image = target(s[0], s[1], format);
                    image.mData = new byte[image.mData.length - 1];
                    return image;
                });
            }
        refused.put("block one byte short", () -> withHandle(target(64, 48, NV21), shortBlock));
        refused.put("without buffer", () -> noBuffer(target(64, 48, NV21)));
        refused.put("empty mhMemPlane", () -> {
            ZUL_Image image = noBuffer(target(64, 48, NV21));
            image.mhMemPlane = new int[0];
            return image;
        });
        refused.put("handle 0", () -> withHandle(target(64, 48, NV21), 0));
        refused.put("handle unknown", () -> withHandle(target(64, 48, NV21), 0x5eed));
        refused.put("handle destroyed", () -> withHandle(target(64, 48, NV21), dead));
        for (Map.Entry<String, Supplier<ZUL_Image>> e : refused.entrySet()) {
            RecordingImage out = new RecordingImage();
            Supplier<ZUL_Image> src = e.getValue();
            rows.add(new Refusal("encoding: " + e.getKey(), 1, () -> codec.native_encoding(out, src.get(), 85), out));
            rows.add(new Refusal("encodingToFile: " + e.getKey(), 1,
                    () -> codec.native_encodingToFile(src.get(), kept.toString(), 85), null, untouched));
        }

        rows.add(new Refusal("encoding: null output", 1, () -> codec.native_encoding(null, target(64, 48, NV21), 85), null));
        for (boolean onData : new boolean[] {false, true}) {
            ThrowingOutput out = new ThrowingOutput(onData);
            rows.add(new Refusal("encoding: " + (onData ? "setImageData" : "setImageSize") + " throws", 1,
                    () -> codec.native_encoding(out, target(64, 48, NV21), 85), null,
                    () -> check(out.calls.size() == (onData ? 2 : 1), "setter calls " + out.calls)));
        }
        rows.add(new Refusal("encodingToFile: null path", 1,
                () -> codec.native_encodingToFile(target(64, 48, NV21), null, 85), null, untouched));
        Path missing = dir.resolve("missing");
        rows.add(new Refusal("encodingToFile: missing directory", 1,
                () -> codec.native_encodingToFile(target(64, 48, NV21), missing.resolve("out.jpg").toString(), 85), null,
                untouched));
        rows.add(new Refusal("encodingToFile: the path is a directory", 1,
                () -> codec.native_encodingToFile(target(64, 48, NV21), sub.toString(), 85), null, untouched));
        return shortBlock;
    }
}

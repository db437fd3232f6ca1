import com.korvani.imagecodec.jni.ZUL_Image;
import com.korvani.imagecodec.jni.ZUL_ImageCodec;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import javax.imageio.ImageIO;

/**
 * Decodes a JPEG file into an NV21 image of a given size and rotation, and
 * writes it as a PNG (and, when asked, the raw NV21 bytes).
 *
 * <p>Usage: {@code java -Djava.library.path=LIBDIR -cp JARS DecodeToPng
 * IN.jpg WIDTH HEIGHT ANGLE OUT.png [OUT.nv21]}, where WIDTH x HEIGHT is the
 * output size (that of the rotated image for 90 and 270 degrees).
 */
public final class DecodeToPng {
    static final int NV21 = 0x802;
    static final int JPEG = 0x100001;

    public static void main(String[] args) throws IOException {
        if (args.length != 5 && args.length != 6) {
            System.err.println("usage: DecodeToPng IN.jpg WIDTH HEIGHT ANGLE OUT.png [OUT.nv21]");
            System.exit(2);
        }
        int width = Integer.parseInt(args[1]);
        int height = Integer.parseInt(args[2]);
        int angle = Integer.parseInt(args[3]);
        System.loadLibrary("zul_framework_imagecodec_v2.0.2");
        ZUL_ImageCodec codec = new ZUL_ImageCodec();
        codec.native_openLog(false);

        ZUL_Image source = new ZUL_Image();
        source.mData = Files.readAllBytes(Paths.get(args[0]));
        source.miSize = source.mData.length;
        source.miPixelFormat = JPEG;

        // NV21: a full-size luma plane, then interleaved V/U at half size.
        ZUL_Image target = new ZUL_Image();
        target.miWidth = width;
        target.miHeight = height;
        target.miPixelFormat = NV21;
        target.mData = new byte[(int) ((long) width * height * 3 / 2)];

        int result = codec.native_decodingAndRotate(target, source, angle);
        if (result != 0) {
            System.err.printf("decoding failed: result 0x%x%n", result);
            System.exit(1);
        }
        ImageIO.write(toRgb(target.mData, width, height), "png", new File(args[4]));
        if (args.length == 6) Files.write(Paths.get(args[5]), target.mData);
        System.out.printf("wrote %s (%dx%d)%n", args[4], width, height);
    }

    /** Full-range BT.601 (JFIF) YCbCr to RGB; chroma past the planes repeats the edge. */
    static BufferedImage toRgb(byte[] nv21, int width, int height) {
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        int chromaWidth = Math.max(width / 2, 1);
        int chromaHeight = Math.max(height / 2, 1);
        int chroma = width * height;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int luma = nv21[y * width + x] & 0xff;
                int at = chroma + Math.min(y / 2, chromaHeight - 1) * width + 2 * Math.min(x / 2, chromaWidth - 1);
                int v = at + 1 < nv21.length ? (nv21[at] & 0xff) - 128 : 0;
                int u = at + 1 < nv21.length ? (nv21[at + 1] & 0xff) - 128 : 0;
                int r = clamp(luma + 1.402 * v);
                int g = clamp(luma - 0.344136 * u - 0.714136 * v);
                int b = clamp(luma + 1.772 * u);
                image.setRGB(x, y, (r << 16) | (g << 8) | b);
            }
        }
        return image;
    }

    static int clamp(double value) {
        return (int) Math.max(0, Math.min(255, Math.round(value)));
    }
}

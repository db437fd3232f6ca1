import com.korvani.imagecodec.jni.ZUL_Image;
import com.korvani.imagecodec.jni.ZUL_ImageCodec;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * Encodes a raw NV21 file into a JPEG file at a quality.
 *
 * <p>Usage: {@code java -Djava.library.path=LIBDIR -cp JARS EncodeFromFile
 * IN.nv21 WIDTH HEIGHT QUALITY OUT.jpg}
 */
public final class EncodeFromFile {
    static final int NV21 = 0x802;

    public static void main(String[] args) throws IOException {
        if (args.length != 5) {
            System.err.println("usage: EncodeFromFile IN.nv21 WIDTH HEIGHT QUALITY OUT.jpg");
            System.exit(2);
        }
        System.loadLibrary("zul_framework_imagecodec_v2.0.2");
        ZUL_ImageCodec codec = new ZUL_ImageCodec();
        codec.native_openLog(false);

        ZUL_Image source = new ZUL_Image();
        source.miWidth = Integer.parseInt(args[1]);
        source.miHeight = Integer.parseInt(args[2]);
        source.miPixelFormat = NV21;
        source.mData = Files.readAllBytes(Paths.get(args[0]));

        // The codec hands the JPEG file over through setImageSize and setImageData.
        ZUL_Image output = new ZUL_Image();
        int result = codec.native_encoding(output, source, Integer.parseInt(args[3]));
        if (result != 0) {
            System.err.printf("encoding failed: result %d%n", result);
            System.exit(1);
        }
        Files.write(Paths.get(args[4]), output.mData);
        System.out.printf("wrote %s (%d bytes)%n", args[4], output.miSize);
    }
}

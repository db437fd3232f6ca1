package zultest.jni;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;

/**
 * Writes the suite's JPEG files (4:2:0 colour and one-component grey, from
 * the JDK's JPEG writer) and, for the photos whose pixels the suite checks,
 * the JDK decoder's RGB output as binary PPM. Runs at build time, outside
 * -Xcheck:jni (the JDK's own image natives trip its local-reference check).
 * With --decode it instead writes FILE.ppm beside each JPEG FILE, so that the
 * suite can have the JDK's decoder read what our encoder wrote.
 * A progressive photo comes from the JDK's writer in progressive mode; the
 * multi-scan file (a sequential image in several scans, which the JDK does
 * not write) is copied in, with its JDK decode.
 *
 * Usage: FixtureMaker DIR PHOTO MULTISCAN | FixtureMaker --decode FILE...
 */
public final class FixtureMaker {
    static final int THREAD_FILES = 8;

    public static void main(String[] args) throws IOException {
        if (args[0].equals("--decode")) {
            for (int i = 1; i < args.length; i++) {
                BufferedImage image = ImageIO.read(new File(args[i]));
                if (image == null) throw new IOException(args[i] + ": not read as JPEG");
                writePpm(image, Paths.get(args[i] + ".ppm"));
            }
            return;
        }
        Path dir = Paths.get(args[0]);
        Files.createDirectories(dir);
        // A real photograph (1600x1067, 4:2:0) for what smooth patterns hide.
        Files.copy(Paths.get(args[1]), dir.resolve("rocket.jpg"), StandardCopyOption.REPLACE_EXISTING);
        photo(dir, "photo1600", 1600, 1200, 0, true);
        photo(dir, "photo1001", 1001, 601, 1, true);
        photo(dir, "photo640", 640, 480, 2, false);
        byte[] progressive = encodeJpeg(pattern(1600, 1200, 4), true);
        Files.write(dir.resolve("progressive1600.jpg"), progressive);
        writePpm(ImageIO.read(new java.io.ByteArrayInputStream(progressive)), dir.resolve("progressive1600.ppm"));
        Files.copy(Paths.get(args[2]), dir.resolve("multiscan.jpg"), StandardCopyOption.REPLACE_EXISTING);
        writePpm(ImageIO.read(new File(args[2])), dir.resolve("multiscan.ppm"));
        Files.write(dir.resolve("gray320.jpg"), grayJpeg(320, 240));
        for (int i = 0; i < THREAD_FILES; i++)
            photo(dir, "thread" + i, 480 + 96 * i, 320 + 64 * i, 3 + i, false);
    }

    static void photo(Path dir, String name, int w, int h, int seed, boolean reference) throws IOException {
        byte[] jpeg = encodeJpeg(pattern(w, h, seed));
        Files.write(dir.resolve(name + ".jpg"), jpeg);
        if (reference) writePpm(ImageIO.read(new java.io.ByteArrayInputStream(jpeg)), dir.resolve(name + ".ppm"));
    }

    /** Smooth, asymmetric content: red ramps along x, green along y. */
    static BufferedImage pattern(int w, int h, int seed) {
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int r = 20 + 215 * x / w;
                int g = 20 + 215 * y / h;
                int b = (int) (128 + 90 * Math.sin(2 * Math.PI * (x + 2.0 * y) / (0.9 * w) + seed));
                image.setRGB(x, y, (r << 16) | (g << 8) | b);
            }
        }
        return image;
    }

    static byte[] grayJpeg(int w, int h) throws IOException {
        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_BYTE_GRAY);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image.getRaster().setSample(x, y, 0, 30 + 190 * (x + y) / (w + h));
        return encodeJpeg(image);
    }

    static byte[] encodeJpeg(BufferedImage image) throws IOException {
        return encodeJpeg(image, false);
    }

    static byte[] encodeJpeg(BufferedImage image, boolean progressive) throws IOException {
        ImageWriter writer = ImageIO.getImageWritersByFormatName("jpeg").next();
        ImageWriteParam param = writer.getDefaultWriteParam();
        if (progressive) param.setProgressiveMode(ImageWriteParam.MODE_DEFAULT);
        param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
        param.setCompressionQuality(0.92f);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ImageOutputStream out = ImageIO.createImageOutputStream(bytes)) {
            writer.setOutput(out);
            writer.write(null, new IIOImage(image, null, null), param);
        }
        writer.dispose();
        return bytes.toByteArray();
    }

    static void writePpm(BufferedImage image, Path file) throws IOException {
        int w = image.getWidth(), h = image.getHeight();
        byte[] rgb = new byte[w * h * 3];
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int p = image.getRGB(x, y), i = 3 * (y * w + x);
                rgb[i] = (byte) (p >> 16);
                rgb[i + 1] = (byte) (p >> 8);
                rgb[i + 2] = (byte) p;
            }
        try (OutputStream out = Files.newOutputStream(file)) {
            out.write(("P6\n" + w + " " + h + "\n255\n").getBytes(java.nio.charset.StandardCharsets.US_ASCII));
            out.write(rgb);
        }
    }
}

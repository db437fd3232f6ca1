package zultest.jni;

import java.awt.image.BufferedImage;
import java.io.File;
import javax.imageio.ImageIO;

/**
 * Compares two PNG files pixel by pixel: exit 0 when they have the same size
 * and no channel differs by more than TOLERANCE, else 1.
 *
 * Usage: PngCompare A.png B.png TOLERANCE
 */
public final class PngCompare {
    public static void main(String[] args) throws Exception {
        BufferedImage a = ImageIO.read(new File(args[0]));
        BufferedImage b = ImageIO.read(new File(args[1]));
        int tolerance = Integer.parseInt(args[2]);
        if (a == null || b == null || a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
            System.out.println("sizes differ or a file is not a PNG");
            System.exit(1);
        }
        int worst = 0;
        for (int y = 0; y < a.getHeight(); y++) {
            for (int x = 0; x < a.getWidth(); x++) {
                int p = a.getRGB(x, y), q = b.getRGB(x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    worst = Math.max(worst, Math.abs(((p >> shift) & 0xff) - ((q >> shift) & 0xff)));
            }
        }
        System.out.println("largest channel difference " + worst);
        System.exit(worst <= tolerance ? 0 : 1);
    }
}

package com.korvani.imagecodec.jni;

/**
 * An image exchanged with the native codec: compressed JPEG bytes, or raw
 * pixels in one of the YUV layouts.
 *
 * <p>The native side reads the public fields directly and reports results
 * through the setters, so their names and types must stay as they are.
 *
 * <p>Pixel-format codes of {@link #miPixelFormat}: {@code 0x601} I420,
 * {@code 0x802} NV21, {@code 0x801} NV12, {@code 0x501} YUYV, {@code 0x603}
 * I422H (4:2:2, horizontal halving), {@code 0x602} I422V (vertical halving),
 * {@code 0x604} I444, and {@code 0x100001} for JPEG data. Raw images are laid
 * out contiguously without padding: a luma plane of {@code miWidth} bytes per
 * row, then the chroma planes (NV21 and NV12: one plane of interleaved V/U or
 * U/V pairs; YUYV: one packed plane). The buffer needs
 * {@code width * height * 3 / 2} bytes for I420, NV21 and NV12,
 * {@code width * height * 2} for YUYV, I422H and I422V and
 * {@code width * height * 3} for I444.
 *
 * <p>Buffers: the pixels or bytes live in {@link #mData}, owned by Java. When
 * {@code mData} is null the buffer is the native memory block whose handle is
 * the first element of {@link #mhMemPlane} (see
 * {@link #native_createMemHandler(int)}); that keeps large buffers outside
 * the Java heap. A native call borrows the buffer for its own duration only.
 *
 * <p>Threading: an image must not be changed by another thread while a
 * native call uses it.
 */
public class ZUL_Image {
    /** Byte count of the compressed data in {@link #mData} or the native block (JPEG images). */
    public int miSize;
    /** Width in pixels; for a decoding target, the width of the output. */
    public int miWidth;
    /** Height in pixels; for a decoding target, the height of the output. */
    public int miHeight;
    /** Pixel-format code (see the class description), or {@code 0x100001} for JPEG data. */
    public int miPixelFormat;
    /** The pixel or compressed bytes; null when the image uses a native memory block. */
    public byte[] mData;
    /**
     * Element 0 holds the handle of a native memory block that serves as the
     * image's buffer when {@link #mData} is null; may be null.
     */
    public int[] mhMemPlane;

    /** Creates an empty image: no size, no format and no buffer. */
    public ZUL_Image() {
    }

    /**
     * Called by the native side to report a byte count: the JPEG's length
     * after encoding, the given {@link #miSize} or file size after a bounds
     * query.
     *
     * @param size the byte count
     */
    public void setImageSize(int size) {
        miSize = size;
    }

    /**
     * Called by the native side to report the image width (after a bounds
     * query: rounded up to an even number).
     *
     * @param width the width in pixels
     */
    public void setImageWidth(int width) {
        miWidth = width;
    }

    /**
     * Called by the native side to report the image height (after a bounds
     * query: rounded up to an even number).
     *
     * @param height the height in pixels
     */
    public void setImageHeight(int height) {
        miHeight = height;
    }

    /**
     * Sets the pixel-format code. The library itself does not call it today.
     *
     * @param format a pixel-format code, or {@code 0x100001} for JPEG data
     */
    public void setImagePixelFormat(int format) {
        miPixelFormat = format;
    }

    /**
     * Called by the native side to hand over a new buffer: the encoded JPEG
     * file after {@link ZUL_ImageCodec#native_encoding}. The array then
     * belongs to this image.
     *
     * @param data the new bytes
     */
    public void setImageData(byte[] data) {
        mData = data;
    }

    /**
     * Allocates a block of native memory, not cleared, that can stand in for
     * an image's {@link #mData}: put the handle into element 0 of
     * {@link #mhMemPlane} and set {@code mData} to null.
     *
     * <p>The handle is an id, not an address. It is valid until
     * {@link #native_destoryMemHandler(int)} is called with it, and it must
     * be destroyed exactly once, or the block leaks: the library never frees
     * a block by itself. After destruction the id is refused by every call
     * (decoding answers 4) and is never given out again. Handles belong to the
     * process, not to this object, and may be used from any thread.
     *
     * @param size the block size in bytes
     * @return the handle, or 0 when the size is below 1 or the memory could
     *     not be allocated
     */
    public native int native_createMemHandler(int size);

    /**
     * Frees a block made by {@link #native_createMemHandler(int)}. Zero,
     * unknown and already destroyed handles are ignored. A block that a
     * native call is using at that moment is freed when that call returns.
     *
     * @param handle the handle to destroy
     */
    public native void native_destoryMemHandler(int handle);
}

package com.korvani.imagecodec.jni;

/**
 * The codec's jobs: decode a JPEG into a raw {@link ZUL_Image} of an exact
 * size, layout and rotation, crop, encode raw pixels into JPEG, report image
 * bounds, and switch the library's log.
 *
 * <p>Each call runs one job synchronously on the calling thread and keeps
 * nothing between calls. One codec object and the images it is given belong
 * to one thread at a time; separate codec objects may run on separate
 * threads at once. No call throws: every failure is a result code.
 *
 * <p>Decoding calls write the pixels straight into the target's buffer
 * ({@link ZUL_Image#mData}, or the native block named by
 * {@link ZUL_Image#mhMemPlane}); they call no setter. The caller sets the
 * target's {@code miWidth}, {@code miHeight} and {@code miPixelFormat}
 * first: the output has exactly that size and layout, and for a rotation of
 * 90 or 270 degrees the size is that of the rotated result. The JPEG is
 * reduced by 1/2, 1/4 or 1/8 while decoding when that still covers the
 * target and is then scaled to the exact size.
 *
 * <p>Result codes of the decoding calls:
 * <ul>
 * <li>0: success.</li>
 * <li>1: an image object is null or its class lacks one of the fields, or a
 *     path is null; for {@link #native_decodingWithRect} also any failed
 *     decode.</li>
 * <li>2: a target width or height outside 1 to 65535, a target buffer
 *     smaller than the layout needs at that size, or a source
 *     {@code miSize} below 1 or past the end of its buffer.</li>
 * <li>3: the source is not JPEG data ({@code miPixelFormat} is not
 *     {@code 0x100001}), or the target format is not one of the seven YUV
 *     layouts.</li>
 * <li>4: an image has no buffer ({@code mData} null and no live handle in
 *     {@code mhMemPlane}), or memory could not be allocated.</li>
 * <li>4102: the file is empty, cannot be read, or is too large
 *     (2 GiB or more); 4104: the file cannot be opened or is not a regular
 *     file.</li>
 * <li>{@code 0x8001} to {@code 0x8FFF}: the JPEG decoder refused the data
 *     ({@code 0x8001} bad parameter, {@code 0x8002} out of memory,
 *     {@code 0x8008} unsupported JPEG process, {@code 0x8010} damaged
 *     data).</li>
 * <li>2, 3 or 4 may also come from the conversion into the target layout
 *     (bad parameter, format, memory).</li>
 * </ul>
 * Every refusal leaves the Java objects as they were, except that a target's
 * buffer may hold partial output after a failed decode.
 */
public class ZUL_ImageCodec {
    /** Creates a codec object; it holds no native state. */
    public ZUL_ImageCodec() {
    }

    /**
     * Decodes the JPEG bytes of {@code src} into {@code dst} at the target's
     * size and layout, unrotated.
     *
     * @param dst the target: {@code miWidth}, {@code miHeight},
     *     {@code miPixelFormat} and a buffer of at least the layout's size
     * @param src the source: {@code miPixelFormat} {@code 0x100001},
     *     {@code miSize} bytes of JPEG data in its buffer
     * @return 0, or a decoding result code (see the class description)
     */
    public native int native_decoding(ZUL_Image dst, ZUL_Image src);

    /**
     * Decodes like {@link #native_decoding} and turns the image clockwise by
     * {@code angle} degrees in the same pass.
     *
     * @param dst the target, sized as the rotated result
     * @param src the JPEG source
     * @param angle 0, 90, 180 or 270; other values decode unrotated
     * @return 0, or a decoding result code (see the class description)
     */
    public native int native_decodingAndRotate(ZUL_Image dst, ZUL_Image src, int angle);

    /**
     * Decodes the JPEG at full size and converts one rectangle of it, scaled,
     * into {@code dst}. The rectangle is in the coordinates of the full
     * image, whose width and height count as rounded up to even; right and
     * bottom are exclusive. Note the argument order: left, right, top,
     * bottom.
     *
     * @param dst the target
     * @param src the JPEG source
     * @param left first column of the rectangle
     * @param right column past the rectangle's last
     * @param top first row of the rectangle
     * @param bottom row past the rectangle's last
     * @return 0; 1 when the decode itself failed; otherwise a decoding result
     *     code (a rectangle outside the image gives 2)
     */
    public native int native_decodingWithRect(ZUL_Image dst, ZUL_Image src,
                                              int left, int right, int top, int bottom);

    /**
     * Reads a JPEG file and decodes it into {@code dst} like
     * {@link #native_decoding}.
     *
     * @param dst the target
     * @param path the file path
     * @return 0, or a decoding result code (4104 and 4102 for files that
     *     cannot be opened or read)
     */
    public native int native_decodingFromFile(ZUL_Image dst, String path);

    /**
     * Reads a JPEG file and decodes it into {@code dst} like
     * {@link #native_decodingAndRotate}.
     *
     * @param dst the target, sized as the rotated result
     * @param path the file path
     * @param angle 0, 90, 180 or 270; other values decode unrotated
     * @return 0, or a decoding result code (see the class description)
     */
    public native int native_decodingFromFileAndRotate(ZUL_Image dst, String path, int angle);

    /**
     * Encodes the raw pixels of {@code src} into a baseline JPEG file and
     * hands it to {@code dst}: {@code dst.setImageSize(length)}, then
     * {@code dst.setImageData(bytes)} with a new array that then belongs to
     * {@code dst}. The other fields of {@code dst} are not used.
     *
     * @param dst receives the JPEG through its setters
     * @param src {@code miWidth} and {@code miHeight} (1 to 65535),
     *     {@code miPixelFormat} I420, NV21, NV12, YUYV or I422H, and a buffer
     *     of at least the layout's size
     * @param quality 1 (smallest) to 100 (best); 0 selects the encoder's
     *     default of 85, values past either end act as that end
     * @return 0; 1 when the source is refused (null, missing field,
     *     another format, bad size, no or a too small buffer), the encoder
     *     failed or a setter threw (no setter is called after a refusal);
     *     4 when the Java array could not be created
     */
    public native int native_encoding(ZUL_Image dst, ZUL_Image src, int quality);

    /**
     * Encodes like {@link #native_encoding} and writes the JPEG to a file.
     * The file is written under a temporary name in the same folder and then
     * renamed, so an existing file is replaced only by a complete one.
     *
     * @param src the raw source, as for {@link #native_encoding}
     * @param path the file to write
     * @param quality as for {@link #native_encoding}
     * @return 0; 1 when the source is refused, the encoder failed, the path
     *     is null or the file could not be written
     */
    public native int native_encodingToFile(ZUL_Image src, String path, int quality);

    /**
     * Reads a JPEG file's frame header and reports through the image's
     * setters: {@code setImageSize(file size)}, {@code setImageWidth},
     * {@code setImageHeight}, width and height rounded up to even numbers.
     *
     * @param image receives the bounds
     * @param path the file path
     * @return 0 on success, and also 0 without calling a setter for a null
     *     image or path; 4104 or 4102 for files that cannot be opened or
     *     read; a JPEG decoder code ({@code 0x8001} to {@code 0x8FFF}) for a
     *     damaged header
     */
    public native int native_getImageBoundFromFile(ZUL_Image image, String path);

    /**
     * Reads the frame header of the JPEG bytes in {@code image} ({@code
     * miSize} bytes of its buffer, {@code miPixelFormat} {@code 0x100001})
     * and reports through its setters: {@code setImageSize(miSize)},
     * {@code setImageWidth}, {@code setImageHeight}, width and height rounded
     * up to even numbers.
     *
     * @param image the JPEG data; receives the bounds
     * @return 0 on success, and also 0 without calling a setter when the
     *     image is null, is not JPEG data, has a size below 1 or past its
     *     buffer, or has no buffer; a JPEG decoder code ({@code 0x8001} to
     *     {@code 0x8FFF}) for a damaged header
     */
    public native int native_getImageBound(ZUL_Image image);

    /**
     * Switches the library's log (Android log, tag "Korvani") on or off for
     * the whole process. Logging is on when the library is loaded. The switch
     * is not synchronised: other threads see a change soon, not at once.
     *
     * @param enable true to log, false to stay silent
     * @return 0
     */
    public native int native_openLog(boolean enable);
}

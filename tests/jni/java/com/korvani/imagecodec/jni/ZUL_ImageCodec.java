package com.korvani.imagecodec.jni;

/** The native codec's entry points. */
public class ZUL_ImageCodec {
    public native int native_decoding(ZUL_Image dst, ZUL_Image src);
    public native int native_decodingAndRotate(ZUL_Image dst, ZUL_Image src, int angle);
    public native int native_decodingWithRect(ZUL_Image dst, ZUL_Image src,
                                              int left, int right, int top, int bottom);
    public native int native_decodingFromFile(ZUL_Image dst, String path);
    public native int native_decodingFromFileAndRotate(ZUL_Image dst, String path, int angle);
    public native int native_encoding(ZUL_Image dst, ZUL_Image src, int quality);
    public native int native_encodingToFile(ZUL_Image src, String path, int quality);
    public native int native_getImageBoundFromFile(ZUL_Image image, String path);
    public native int native_getImageBound(ZUL_Image image);
    public native int native_openLog(boolean enable);
}

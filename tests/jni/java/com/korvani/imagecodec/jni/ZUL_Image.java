package com.korvani.imagecodec.jni;

/** An image exchanged with the native codec: JPEG bytes or raw YUV pixels. */
public class ZUL_Image {
    public int miSize;
    public int miWidth;
    public int miHeight;
    public int miPixelFormat;
    public byte[] mData;
    /** Element 0 names a native memory block used when mData is null. */
    public int[] mhMemPlane;

    public void setImageSize(int size) { miSize = size; }
    public void setImageWidth(int width) { miWidth = width; }
    public void setImageHeight(int height) { miHeight = height; }
    public void setImagePixelFormat(int format) { miPixelFormat = format; }
    public void setImageData(byte[] data) { mData = data; }

    public native int native_createMemHandler(int size);
    public native void native_destoryMemHandler(int handle);
}

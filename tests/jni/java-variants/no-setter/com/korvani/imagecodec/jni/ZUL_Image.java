package com.korvani.imagecodec.jni;

/** An image class that lacks the setImageHeight method. */
public class ZUL_Image {
    public int miSize;
    public int miWidth;
    public int miHeight;
    public int miPixelFormat;
    public byte[] mData;
    public int[] mhMemPlane;
    public int setterCalls;

    public void setImageSize(int size) { setterCalls++; }
    public void setImageWidth(int width) { setterCalls++; }
    public void setImagePixelFormat(int format) { setterCalls++; }
    public void setImageData(byte[] data) { setterCalls++; }

    public native int native_createMemHandler(int size);
    public native void native_destoryMemHandler(int handle);
}

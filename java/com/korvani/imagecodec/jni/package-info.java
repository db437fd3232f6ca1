/**
 * Java side of the zul image codec: {@link com.korvani.imagecodec.jni.ZUL_Image}
 * carries an image across the native boundary and
 * {@link com.korvani.imagecodec.jni.ZUL_ImageCodec} runs the decoding,
 * encoding and bounds jobs.
 *
 * <p>The native library ({@code libzul_framework_imagecodec_v2.0.2.so}) binds
 * to these two classes by name when it is loaded: it registers its natives on
 * them and reads the fields and calls the setters declared here. An
 * application may use these classes as they are or supply its own with the
 * same names, fields, setters and native methods. Load the library once, for
 * example with {@code System.loadLibrary("zul_framework_imagecodec_v2.0.2")},
 * before the first native call.
 *
 * <p>Every native returns a result code instead of throwing. The library
 * starts no threads and every call runs on the calling thread; use one
 * {@code ZUL_ImageCodec} object and its images from one thread at a time
 * (separate objects may be used on separate threads at once).
 */
package com.korvani.imagecodec.jni;

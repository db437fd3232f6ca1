// The native methods registered on the two Java classes. They are reached
// only through the method tables of JNI_OnLoad, so none is exported.
#ifndef ZUL_JNI_NATIVES_INTERNAL_H
#define ZUL_JNI_NATIVES_INTERNAL_H

#include <jni.h>

namespace zul {
namespace jni {

// ZUL_Image
jint Native_createMemHandler(JNIEnv* env, jobject object, jint size);
void Native_destoryMemHandler(JNIEnv* env, jobject object, jint handle);

// ZUL_ImageCodec
jint Native_Decoding(JNIEnv* env, jobject codec, jobject target, jobject source);
jint Native_DecodingAndRotate(JNIEnv* env, jobject codec, jobject target, jobject source,
                              jint angle);
jint Native_DecodingWithRect(JNIEnv* env, jobject codec, jobject target, jobject source, jint left,
                             jint right, jint top, jint bottom);
jint Native_DecodingFromFile(JNIEnv* env, jobject codec, jobject target, jstring path);
jint Native_DecodingFromFileAndRotate(JNIEnv* env, jobject codec, jobject target, jstring path,
                                      jint angle);
jint Native_encoding(JNIEnv* env, jobject codec, jobject output, jobject source, jint quality);
jint Native_encodingToFile(JNIEnv* env, jobject codec, jobject source, jstring path,
                           jint quality);
jint Native_getImageBoundFromFile(JNIEnv* env, jobject codec, jobject image, jstring path);
jint Native_getImageBound(JNIEnv* env, jobject codec, jobject image);
jint Native_OpenLog(JNIEnv* env, jobject codec, jboolean enable);

}  // namespace jni
}  // namespace zul

#endif  // ZUL_JNI_NATIVES_INTERNAL_H

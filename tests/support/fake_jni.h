// A Java VM stand-in for the binding's native code: a JNIEnv whose function
// table holds only the calls the entry points make (class, field and method
// look-ups, int and object fields, byte and int arrays, strings, setters,
// exceptions, local references). Objects are plain C++ records; any of them
// can be made hostile (a missing field or setter, a throwing setter, array
// elements that cannot be taken, a failing NewByteArray). The fake checks
// what a real VM with -Xcheck:jni checks: no JNI call but the exception and
// release calls while an exception is pending, every array element and
// string taken is given back, every local reference made is known.
#ifndef ZUL_TESTS_SUPPORT_FAKE_JNI_H
#define ZUL_TESTS_SUPPORT_FAKE_JNI_H

#include <jni.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zultest {

// The ZUL_Image fields and setters, in the order the binding asks for them.
enum ImageField { kFieldSize, kFieldWidth, kFieldHeight, kFieldPixelFormat, kFieldData, kFieldMemPlane, kFieldCount };
enum ImageSetter { kSetSize, kSetWidth, kSetHeight, kSetPixelFormat, kSetData, kSetterCount };

struct FakeArray {
  bool ints = false;  // int[] (mhMemPlane) rather than byte[] (mData)
  std::vector<uint8_t> bytes;
  std::vector<jint> values;
  bool elements_fail = false;  // GetByteArrayElements gives null with an exception
};

// A ZUL_Image object and what its setters received.
struct FakeImage {
  jint size = 0, width = 0, height = 0, pixel_format = 0;
  FakeArray* data = nullptr;
  FakeArray* mem_plane = nullptr;
  bool missing_field[kFieldCount] = {};
  bool missing_setter[kSetterCount] = {};
  bool throwing_setter[kSetterCount] = {};
  std::vector<std::pair<ImageSetter, jint>> set_calls;  // int setters, in call order
  FakeArray* set_data = nullptr;                          // what setImageData received
};

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* env() { return &env_; }

  // References to records the caller keeps alive for the length of a call.
  jobject Image(FakeImage* image) { return reinterpret_cast<jobject>(image); }
  jobject Codec() { return reinterpret_cast<jobject>(&codec_object_); }
  jstring String(const std::string& text);

  // Arrays owned by the fake (NewByteArray's results too).
  FakeArray* NewArray(bool ints, size_t length);

  bool new_byte_array_fails = false;

  // Misuse seen so far (empty when the binding behaved), and the elements,
  // strings and local references still taken.
  const std::vector<std::string>& misuse() const { return misuse_; }
  int elements_taken() const { return elements_taken_; }
  int strings_taken() const { return strings_taken_; }
  int local_refs() const { return local_refs_; }

  // Called by the function table.
  static FakeJni* From(JNIEnv* env);
  void Misuse(const std::string& what) { misuse_.push_back(what); }
  bool CheckNoPending(const char* call);
  bool pending = false;
  int elements_taken_ = 0;
  int strings_taken_ = 0;
  int local_refs_ = 0;
  std::deque<FakeArray> arrays_;
  std::deque<std::string> strings_;
  std::deque<FakeImage*> classes_;  // a class reference names the object it came from
  std::vector<std::pair<jbyte*, FakeArray*>> copies_;  // elements handed out

 private:
  JNIEnv env_;
  JNINativeInterface_ table_;
  char codec_object_ = 0;
  std::vector<std::string> misuse_;
};

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_FAKE_JNI_H

/*
 * Implements a JNIEnv by hand: the constructor fills a function table whose entries cast
 * references straight back to plain C++ records and find their FakeJni through a reserved slot.
 * Calls that a pending exception forbids go through CheckNoPending first, which records misuse and
 * makes them return early. A Java exception is modelled as the pending flag alone, which stays set
 * until ExceptionClear. Counters rise when a local reference, array elements or a string is handed
 * out and fall on release, so a test can read what is left over.
 */
#include "tests/support/fake_jni.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace zultest {
namespace {

// Indexed by ImageField, in step with kFieldSignatures; the position also becomes the field ID, so
// all three must keep the same order.
const char* const kFieldNames[kFieldCount] = {"miSize", "miWidth", "miHeight", "miPixelFormat", "mData", "mhMemPlane"};
const char* const kFieldSignatures[kFieldCount] = {"I", "I", "I", "I", "[B", "[I"};
const char* const kSetterNames[kSetterCount] = {"setImageSize", "setImageWidth", "setImageHeight",
                                                "setImagePixelFormat", "setImageData"};
const char* const kSetterSignatures[kSetterCount] = {"(I)V", "(I)V", "(I)V", "(I)V", "([B)V"};

FakeImage* ImageOf(jobject object) { return reinterpret_cast<FakeImage*>(object); }
FakeArray* ArrayOf(jobject array) { return reinterpret_cast<FakeArray*>(array); }

// IDs are the table index plus one, because JNI uses a null ID to report a failed look-up.
// kFieldSize (0) becomes ID 1 and kFieldData (4) becomes ID 5; a null ID turns back into -1, which
// matches no field or setter.
int Index(const void* id) { return static_cast<int>(reinterpret_cast<intptr_t>(id)) - 1; }
template <typename Id>
Id IdOf(int index) {
  return reinterpret_cast<Id>(static_cast<intptr_t>(index + 1));
}

// --- the function table -------------------------------------------------

jclass JNICALL GetObjectClass(JNIEnv* env, jobject object) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetObjectClass")) return nullptr;
  if (object == nullptr) {
    f->Misuse("GetObjectClass of null");
    return nullptr;
  }
  // The class reference is the address of this deque slot. Appending to a deque leaves its
  // existing elements in place, so class references handed out earlier stay valid.
  f->classes_.push_back(ImageOf(object));
  ++f->local_refs_;
  return reinterpret_cast<jclass>(&f->classes_.back());
}

// One dereference more than ImageOf: the reference points at a slot that holds the image pointer.
// This lets look-ups honour the missing flags of the particular object.
FakeImage* ClassImage(jclass cls) { return *reinterpret_cast<FakeImage**>(cls); }

jfieldID JNICALL GetFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetFieldID")) return nullptr;
  for (int i = 0; i < kFieldCount; ++i) {
    if (std::strcmp(name, kFieldNames[i]) != 0) continue;
    // A wrong signature is recorded but the look-up goes on, so the caller still follows its
    // normal path and the test finds the mistake in misuse().
    if (std::strcmp(signature, kFieldSignatures[i]) != 0) f->Misuse(std::string("signature of ") + name);
    // Leaving the loop here gives a missing field the same outcome as an unknown name: null with
    // an exception pending.
    if (ClassImage(cls)->missing_field[i]) break;
    return IdOf<jfieldID>(i);
  }
  f->pending = true;  // NoSuchFieldError
  return nullptr;
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetMethodID")) return nullptr;
  for (int i = 0; i < kSetterCount; ++i) {
    if (std::strcmp(name, kSetterNames[i]) != 0) continue;
    if (std::strcmp(signature, kSetterSignatures[i]) != 0) f->Misuse(std::string("signature of ") + name);
    if (ClassImage(cls)->missing_setter[i]) break;
    return IdOf<jmethodID>(i);
  }
  f->pending = true;  // NoSuchMethodError
  return nullptr;
}

jint JNICALL GetIntField(JNIEnv* env, jobject object, jfieldID field) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetIntField")) return 0;
  const FakeImage* image = ImageOf(object);
  switch (Index(field)) {
    case kFieldSize: return image->size;
    case kFieldWidth: return image->width;
    case kFieldHeight: return image->height;
    case kFieldPixelFormat: return image->pixel_format;
    default: f->Misuse("GetIntField of an object field"); return 0;
  }
}

jobject JNICALL GetObjectField(JNIEnv* env, jobject object, jfieldID field) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetObjectField")) return nullptr;
  const FakeImage* image = ImageOf(object);
  FakeArray* array = nullptr;
  if (Index(field) == kFieldData) array = image->data;
  else if (Index(field) == kFieldMemPlane) array = image->mem_plane;
  else f->Misuse("GetObjectField of an int field");
  // A null field creates no local reference, which matches DeleteLocalRef ignoring null.
  if (array != nullptr) ++f->local_refs_;
  return reinterpret_cast<jobject>(array);
}

// The variadic CallVoidMethod wrapper of the C++ JNIEnv forwards to this va_list form, so this one
// entry serves such calls.
void JNICALL CallVoidMethodV(JNIEnv* env, jobject object, jmethodID method, va_list args) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("CallVoidMethod")) return;
  FakeImage* image = ImageOf(object);
  const int setter = Index(method);
  if (setter < 0 || setter >= kSetterCount) {
    f->Misuse("CallVoidMethod of an unknown method");
    return;
  }
  // A throwing setter leaves no trace in set_calls or set_data, so a test sees only the values
  // that were accepted.
  if (image->throwing_setter[setter]) {
    f->pending = true;
    return;
  }
  // The type read by va_arg must match what the caller passed: an object reference for the array
  // setter, a jint for the others.
  if (setter == kSetData) {
    image->set_data = ArrayOf(va_arg(args, jobject));
  } else {
    image->set_calls.emplace_back(static_cast<ImageSetter>(setter), va_arg(args, jint));
  }
}

jboolean JNICALL ExceptionCheck(JNIEnv* env) { return FakeJni::From(env)->pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL ExceptionClear(JNIEnv* env) { FakeJni::From(env)->pending = false; }

void JNICALL DeleteLocalRef(JNIEnv* env, jobject ref) {
  FakeJni* f = FakeJni::From(env);
  if (ref == nullptr) return;
  // Only the number of references is tracked, not which one is deleted. There is no pending check,
  // since JNI permits this call during an exception.
  if (--f->local_refs_ < 0) f->Misuse("DeleteLocalRef of a reference never made");
}

jsize JNICALL GetArrayLength(JNIEnv* env, jarray array) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetArrayLength")) return 0;
  const FakeArray* a = ArrayOf(array);
  return static_cast<jsize>(a->ints ? a->values.size() : a->bytes.size());
}

jbyte* JNICALL GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* is_copy) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetByteArrayElements")) return nullptr;
  FakeArray* a = ArrayOf(array);
  if (a->ints) f->Misuse("GetByteArrayElements of an int[]");
  if (a->elements_fail) {
    f->pending = true;  // OutOfMemoryError
    return nullptr;
  }
  // Always a copy, as a VM that moves arrays gives: only a release with
  // mode 0 or JNI_COMMIT makes writes visible.
  auto* copy = static_cast<jbyte*>(std::malloc(a->bytes.size() + 1));
  // The extra byte requested above keeps the allocation size over zero, for which malloc may
  // return null. An empty vector may have a null data(), which memcpy must not be given.
  if (!a->bytes.empty()) std::memcpy(copy, a->bytes.data(), a->bytes.size());
  f->copies_.emplace_back(copy, a);
  ++f->elements_taken_;
  if (is_copy) *is_copy = JNI_TRUE;
  return copy;
}

void JNICALL ReleaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elements, jint mode) {
  FakeJni* f = FakeJni::From(env);
  // Looks the buffer up by its address to find the array it was copied from. Releases are
  // permitted while an exception is pending, so nothing is checked first.
  for (auto it = f->copies_.begin(); it != f->copies_.end(); ++it) {
    if (it->first != elements) continue;
    if (it->second != ArrayOf(array)) f->Misuse("ReleaseByteArrayElements of another array");
    FakeArray* a = it->second;
    if (mode == 0 || mode == JNI_COMMIT) {
      if (!a->bytes.empty()) std::memcpy(a->bytes.data(), elements, a->bytes.size());
    }
    // JNI_COMMIT writes back but leaves the buffer taken, so a further release is still needed.
    // JNI_ABORT skips the write-back and goes straight to freeing.
    if (mode == JNI_COMMIT) return;
    std::free(elements);
    f->copies_.erase(it);
    --f->elements_taken_;
    return;
  }
  f->Misuse("ReleaseByteArrayElements of elements never taken");
}

void JNICALL GetIntArrayRegion(JNIEnv* env, jintArray array, jsize start, jsize length, jint* out) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetIntArrayRegion")) return;
  const FakeArray* a = ArrayOf(array);
  if (!a->ints) f->Misuse("GetIntArrayRegion of a byte[]");
  // Negative values are ruled out first, then the sum is formed in size_t so that it cannot
  // overflow a jint. With 3 values, start 2 and length 2 gives 4 and raises the exception, while
  // start 3 and length 0 is accepted.
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > a->values.size()) {
    f->pending = true;  // ArrayIndexOutOfBoundsException
    return;
  }
  for (jsize i = 0; i < length; ++i) out[i] = a->values[static_cast<size_t>(start + i)];
}

jbyteArray JNICALL NewByteArray(JNIEnv* env, jsize length) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("NewByteArray")) return nullptr;
  if (length < 0) f->Misuse("NewByteArray of a negative length");
  // A negative length counts both as misuse and as a failed call; a forced failure only sets the
  // exception.
  if (length < 0 || f->new_byte_array_fails) {
    f->pending = true;
    return nullptr;
  }
  ++f->local_refs_;
  // The array stays in arrays_ until the fake is destroyed; deleting the local reference lowers
  // the count but frees nothing.
  return reinterpret_cast<jbyteArray>(f->NewArray(false, static_cast<size_t>(length)));
}

void JNICALL SetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize length, const jbyte* in) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("SetByteArrayRegion")) return;
  FakeArray* a = ArrayOf(array);
  if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > a->bytes.size()) {
    f->pending = true;
    return;
  }
  if (length > 0) std::memcpy(a->bytes.data() + start, in, static_cast<size_t>(length));
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring text, jboolean* is_copy) {
  FakeJni* f = FakeJni::From(env);
  if (!f->CheckNoPending("GetStringUTFChars")) return nullptr;
  // A jstring here is the address of a std::string, as String() makes it.
  const std::string* s = reinterpret_cast<const std::string*>(text);
  char* copy = static_cast<char*>(std::malloc(s->size() + 1));
  std::memcpy(copy, s->c_str(), s->size() + 1);
  ++f->strings_taken_;
  if (is_copy) *is_copy = JNI_TRUE;
  return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring, const char* chars) {
  FakeJni* f = FakeJni::From(env);
  std::free(const_cast<char*>(chars));
  if (--f->strings_taken_ < 0) f->Misuse("ReleaseStringUTFChars of chars never taken");
}

}  // namespace

FakeJni::FakeJni() {
  // Entries not assigned below stay null, so a JNI call the fake does not provide has no function
  // to run.
  std::memset(&table_, 0, sizeof table_);
  // From() reads this slot to get from a JNIEnv back to its fake, so every table entry depends on
  // it.
  table_.reserved0 = this;
  table_.GetObjectClass = GetObjectClass;
  table_.GetFieldID = GetFieldID;
  table_.GetMethodID = GetMethodID;
  table_.GetIntField = GetIntField;
  table_.GetObjectField = GetObjectField;
  table_.CallVoidMethodV = CallVoidMethodV;
  table_.ExceptionCheck = ExceptionCheck;
  table_.ExceptionClear = ExceptionClear;
  table_.DeleteLocalRef = DeleteLocalRef;
  table_.GetArrayLength = GetArrayLength;
  table_.GetByteArrayElements = GetByteArrayElements;
  table_.ReleaseByteArrayElements = ReleaseByteArrayElements;
  table_.GetIntArrayRegion = GetIntArrayRegion;
  table_.NewByteArray = NewByteArray;
  table_.SetByteArrayRegion = SetByteArrayRegion;
  table_.GetStringUTFChars = GetStringUTFChars;
  table_.ReleaseStringUTFChars = ReleaseStringUTFChars;
  env_.functions = &table_;
}

FakeJni::~FakeJni() {
  // Frees the element buffers that were never released; a full release erases its entry, so none
  // is freed twice.
  for (auto& copy : copies_) std::free(copy.first);
}

FakeJni* FakeJni::From(JNIEnv* env) { return static_cast<FakeJni*>(env->functions->reserved0); }

bool FakeJni::CheckNoPending(const char* call) {
  if (!pending) return true;
  Misuse(std::string(call) + " with an exception pending");
  return false;
}

jstring FakeJni::String(const std::string& text) {
  strings_.push_back(text);
  return reinterpret_cast<jstring>(&strings_.back());
}

// Elements start at zero, as in a new Java array. The deque keeps the returned pointer valid while
// more arrays are added.
FakeArray* FakeJni::NewArray(bool ints, size_t length) {
  arrays_.emplace_back();
  FakeArray* a = &arrays_.back();
  a->ints = ints;
  if (ints) a->values.assign(length, 0);
  else a->bytes.assign(length, 0);
  return a;
}

}  // namespace zultest

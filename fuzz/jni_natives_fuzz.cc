// The Java binding's native logic without a VM: every entry point through
// the fake JNIEnv of the test support, with fuzzed field values, array
// sizes, memory handles (live, destroyed, unknown), pixel-format codes,
// missing fields and setters, throwing setters and failing VM calls. The
// first 32 bytes choose all that; the rest is the JPEG (or the raw pixels
// of an encode). After each call the binding must have given back every
// element and string it took, deleted the local references it made and
// left no exception pending, and must never have called the VM while one
// was pending.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jni/handle_table_internal.h"
#include "jni/natives_internal.h"
#include "platform/log_internal.h"
#include "tests/support/fake_jni.h"
#include "zul/codec/zul_bitmap.h"

namespace {

using zultest::FakeArray;
using zultest::FakeImage;
using zultest::FakeJni;

constexpr size_t kOptionBytes = 32;

class Options {
 public:
  Options(const uint8_t* data, size_t size) : data_(data), size_(size < kOptionBytes ? size : kOptionBytes) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A side or coordinate: mostly small, sometimes a boundary value.
  jint Side() {
    static const jint kEdges[] = {0, -1, 1, 2, 16, 17, 65535, 65536, INT32_MAX, INT32_MIN, 8192, 4097};
    const uint8_t b = Byte();
    return b < 0xf0 ? 1 + (b * 3) % 160 : kEdges[(b - 0xf0) % 12];
  }
  jint Code() {
    static const jint kCodes[] = {0x601, 0x802, 0x801, 0x501, 0x603, 0x602, 0x604, 0x100001,
                                  0x37000777, 0x16000777, 0, -1, 0x105, 0x101};
    const uint8_t b = Byte();
    return b < 0xe0 ? kCodes[b % 14] : static_cast<jint>(b) << 20 | Byte();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Buffers of at most this many bytes are made; larger images are refused
// for their short buffer, which is what is fuzzed there.
constexpr int64_t kMaxBuffer = 1 << 22;

// One Java image from the options: fields, buffer (byte array, native block
// or neither) and hostile traits.
void MakeImage(Options& o, FakeJni& jni, FakeImage* image, const std::vector<uint8_t>& payload,
               std::vector<jint>* handles) {
  image->width = o.Side();
  image->height = o.Side();
  image->pixel_format = o.Code();
  const uint8_t buffer = o.Byte();
  const uint8_t hostile = o.Byte();
  const BitmapFormat format = static_cast<BitmapFormat>(o.Byte() % 7);
  int64_t length = zul::BitmapFormatMemSize64(format, image->width, image->height);
  switch (buffer >> 6) {
    case 0: length = static_cast<int64_t>(payload.size()); break;
    case 1: length -= 1; break;
    case 2: length = buffer & 63; break;
    default: break;
  }
  if (length < 0 || length > kMaxBuffer) length = buffer & 15;
  const jint sizes[] = {static_cast<jint>(payload.size()), static_cast<jint>(length), 0, -1,
                        static_cast<jint>(length) + 1, INT32_MAX};
  image->size = sizes[(buffer >> 2) % 6];
  switch (buffer & 3) {
    case 0: {  // a byte array holding the payload, cut or padded to length
      image->data = jni.NewArray(false, static_cast<size_t>(length));
      for (size_t i = 0; i < image->data->bytes.size() && i < payload.size(); ++i) image->data->bytes[i] = payload[i];
      image->data->elements_fail = (hostile & 0x80) != 0 && (hostile & 0x40) != 0;
      break;
    }
    case 1: {  // a native block, live or already destroyed, or an id nobody made
      image->mem_plane = jni.NewArray(true, (hostile & 0x30) == 0x30 ? 0 : 1 + (hostile & 1));
      jint handle = zul::jni::Native_createMemHandler(nullptr, nullptr, static_cast<jint>(length));
      if (handle != 0) {
        zul::jni::PinnedBlock block = zul::jni::PinMemoryHandle(handle);
        for (size_t i = 0; i < block.size() && i < payload.size(); ++i) block.data()[i] = payload[i];
      }
      if (hostile & 0x08) {
        zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);
      } else {
        handles->push_back(handle);
      }
      if (hostile & 0x04) handle = static_cast<jint>(hostile) << 24 | 0x123456;
      if (!image->mem_plane->values.empty()) image->mem_plane->values[0] = handle;
      break;
    }
    case 2:  // both null
      break;
    default:  // both: mData wins
      image->data = jni.NewArray(false, static_cast<size_t>(length));
      image->mem_plane = jni.NewArray(true, 1);
      break;
  }
  const uint8_t which = o.Byte();
  if (hostile & 0x80 && !(hostile & 0x40)) image->missing_field[which % zultest::kFieldCount] = true;
  if (hostile & 0x40 && !(hostile & 0x80)) image->missing_setter[which % zultest::kSetterCount] = true;
  if (hostile & 0x02) image->throwing_setter[(which >> 3) % zultest::kSetterCount] = true;
}

// The files the entry points read and write, in one folder per process
// that is removed (with them) when the process exits.
constexpr const char* kScratchFiles[] = {"in.jpg", "out.jpg", "missing.jpg"};
std::string g_scratch_dir;

void RemoveScratchDir() {
  for (const char* name : kScratchFiles) std::remove((g_scratch_dir + "/" + name).c_str());
  rmdir(g_scratch_dir.c_str());
}

const std::string& ScratchDir() {
  if (g_scratch_dir.empty()) {
    char pattern[] = "/tmp/zul_jni_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    g_scratch_dir = pattern;
    std::atexit(RemoveScratchDir);
  }
  return g_scratch_dir;
}

std::string ScratchFile(size_t index) { return ScratchDir() + "/" + kScratchFiles[index]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zul::LogSetOpen(false);
  Options o(data, size);
  const std::vector<uint8_t> payload(data + (size < kOptionBytes ? size : kOptionBytes), data + size);
  FakeJni jni;
  jni.new_byte_array_fails = (o.Byte() & 7) == 7;
  const uint8_t entry = o.Byte();
  std::vector<jint> handles;
  FakeImage first, second;
  MakeImage(o, jni, &first, payload, &handles);
  MakeImage(o, jni, &second, payload, &handles);
  // Edge sides reach INT32_MIN and INT32_MAX: the arithmetic is done wide
  // (or wrapping), so the harness itself never overflows.
  const jint angle = static_cast<jint>(int64_t{o.Side()} * 90 % 400);
  const auto less8 = [](jint v) { return static_cast<jint>(static_cast<uint32_t>(v) - 8u); };
  const jint left = less8(o.Side()), right = o.Side(), top = less8(o.Side()), bottom = o.Side();
  // Paths: the payload as a file, a missing file, a folder, or none.
  const std::string file = ScratchFile(0);
  const std::string out = ScratchFile(1);
  const std::string missing = ScratchFile(2);
  const uint8_t path_kind = o.Byte();
  jstring path = nullptr;
  switch (path_kind & 3) {
    case 0: {
      FILE* f = std::fopen(file.c_str(), "wb");
      if (f) {
        if (!payload.empty()) std::fwrite(payload.data(), 1, payload.size(), f);
        std::fclose(f);
      }
      path = jni.String(file);
      break;
    }
    case 1: path = jni.String(missing); break;
    case 2: path = jni.String(ScratchDir()); break;
    default: break;
  }
  JNIEnv* env = jni.env();
  jobject a = (path_kind & 4) ? nullptr : jni.Image(&first);
  jobject b = (path_kind & 8) ? nullptr : jni.Image(&second);
  const jint quality = static_cast<jint>(o.Byte()) - 20;
  switch (entry % 11) {
    case 0: zul::jni::Native_Decoding(env, jni.Codec(), a, b); break;
    case 1: zul::jni::Native_DecodingAndRotate(env, jni.Codec(), a, b, angle); break;
    case 2: zul::jni::Native_DecodingWithRect(env, jni.Codec(), a, b, left, right, top, bottom); break;
    case 3: zul::jni::Native_DecodingFromFile(env, jni.Codec(), a, path); break;
    case 4: zul::jni::Native_DecodingFromFileAndRotate(env, jni.Codec(), a, path, angle); break;
    case 5: zul::jni::Native_encoding(env, jni.Codec(), b, a, quality); break;
    case 6:
      zul::jni::Native_encodingToFile(env, jni.Codec(), a, (path_kind & 3) == 0 ? jni.String(out) : path, quality);
      // An encode to the missing path makes it: it must stay missing.
      std::remove(out.c_str());
      std::remove(missing.c_str());
      break;
    case 7: zul::jni::Native_getImageBoundFromFile(env, jni.Codec(), a, path); break;
    case 8: zul::jni::Native_getImageBound(env, jni.Codec(), a); break;
    case 9: {
      const jint handle = zul::jni::Native_createMemHandler(env, nullptr, left);
      zul::jni::Native_destoryMemHandler(env, nullptr, handle);
      zul::jni::Native_destoryMemHandler(env, nullptr, handle);
      break;
    }
    default: zul::jni::Native_OpenLog(env, jni.Codec(), JNI_FALSE); break;
  }
  for (jint handle : handles) zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);
  if (!jni.misuse().empty()) {
    std::fprintf(stderr, "JNI misuse: %s\n", jni.misuse().front().c_str());
    std::abort();
  }
  if (jni.pending || jni.elements_taken() != 0 || jni.strings_taken() != 0 || jni.local_refs() != 0) {
    std::fprintf(stderr, "JNI state left: pending %d elements %d strings %d refs %d\n", jni.pending,
                 jni.elements_taken(), jni.strings_taken(), jni.local_refs());
    std::abort();
  }
  return 0;
}

// Writes the files that exiftool, exiv2, djpeg and jpeginfo check in
// exif_write_oracle_test.py: the blank and the full test record, each with
// no thumbnail, the 10-byte placeholder and a real thumbnail, and the full
// record with a 65519-byte FPXR payload, inserted into a copy of a JPEG with
// MeAddExifToJpegFile on a file stream.
//   exif_write_samples BASE.jpg THUMB.jpg OUT_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/metadata/exif_record_support.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zultest::Block;

Block ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Write(const std::string& path, const Block& base, Block block) {
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(base.data()), static_cast<std::streamsize>(base.size()));
    if (!out) return false;
  }
  HMSTREAM stream = MStreamOpenFromFileS(path.c_str(), STREAM_MODE_READ_UPDATE);
  if (stream == nullptr) return false;
  const MRESULT result = MeAddExifToJpegFile(stream, block.data(), static_cast<MLong>(block.size()));
  const bool closed = MStreamClose(stream) == 1;
  if (result != 0 || !closed) std::fprintf(stderr, "%s: result %ld\n", path.c_str(), static_cast<long>(result));
  return result == 0 && closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: exif_write_samples BASE.jpg THUMB.jpg OUT_DIR\n");
    return 2;
  }
  const Block base = ReadFile(argv[1]);
  const Block thumb = ReadFile(argv[2]);
  const std::string dir = argv[3];
  if (base.empty() || thumb.empty()) return 2;
  const uint8_t placeholder[10] = {};
  Block payload(65519);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + 17);

  bool ok = true;
  for (const char* kind : {"blank", "full"}) {
    zultest::RecordPtr info = std::string(kind) == "full" ? zultest::FullRecord() : zultest::BlankRecord();
    const std::string stem = dir + "/" + kind;
    ok &= Write(stem + "_none.jpg", base, zultest::Make(info.get()));
    ok &= Write(stem + "_ten.jpg", base, zultest::Make(info.get(), placeholder, 10));
    ok &= Write(stem + "_thumb.jpg", base, zultest::Make(info.get(), thumb.data(), static_cast<MLong>(thumb.size())));
    ok &= Write(stem + "_fpxr.jpg", base,
                zultest::Make(info.get(), thumb.data(), static_cast<MLong>(thumb.size()), payload.data(),
                              static_cast<MLong>(payload.size())));
  }
  std::ofstream(dir + "/payload.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  return ok ? 0 : 1;
}

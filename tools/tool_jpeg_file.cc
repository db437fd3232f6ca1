#include "tools/tool_jpeg_file.h"

#include "zul/codec/image_codec.h"

namespace zultool {

MLong ReadJpegFile(const std::string& path, std::vector<uint8_t>* bytes) {
  ImageCodec files;
  unsigned char* name = reinterpret_cast<unsigned char*>(const_cast<char*>(path.c_str()));
  MLong size = 0;
  MLong result = files.GetFileSize(size, name);
  if (result != 0) return result;
  bytes->assign(size > 0 ? static_cast<size_t>(size) : 1, 0);
  result = files.GetFileData(bytes->data(), size, name);
  if (result != 0) return result;
  bytes->resize(static_cast<size_t>(size));
  return 0;
}

}  // namespace zultool

/*
 * Fills a buffer with a whole file: ImageCodec gives the size, the buffer is allocated to it, and
 * the data is read in. The first failing call's code is returned.
 */
#include "tools/tool_jpeg_file.h"

#include "zul/codec/image_codec.h"

namespace zultool {

MLong ReadWholeFile(const std::string& path, ByteBuffer* buffer) {
  ImageCodec files;
  unsigned char* name = reinterpret_cast<unsigned char*>(const_cast<char*>(path.c_str()));
  MLong size = 0;
  MLong result = files.GetFileSize(size, name);
  if (result != 0) return result;
  buffer->Allocate(size > 0 ? static_cast<size_t>(size) : 0);
  result = files.GetFileData(buffer->data(), size, name);
  if (result != 0) return result;
  buffer->size = static_cast<size_t>(size);
  return 0;
}

}  // namespace zultool

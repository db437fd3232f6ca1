#include "tests/jpeg/encoder/reference_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace enctest {

RefPlanes TurboDecodePlanes(const std::vector<uint8_t>& jpeg) {
  RefPlanes r;
  tjhandle tj = tjInitDecompress();
  if (!tj) return r;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  unsigned char* data = const_cast<unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(tj, data, size, &w, &h, &subsamp, &colorspace) == 0) {
    r.width = w;
    r.height = h;
    r.subsamp = subsamp;
    r.components = subsamp == TJSAMP_GRAY ? 1 : 3;
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < r.components; ++i) {
      r.plane_width[i] = tjPlaneWidth(i, w, subsamp);
      r.plane_height[i] = tjPlaneHeight(i, h, subsamp);
      r.plane[i].resize(static_cast<size_t>(r.plane_width[i]) * r.plane_height[i]);
      planes[i] = r.plane[i].data();
    }
    r.ok = tjDecompressToYUVPlanes(tj, data, size, planes, w, nullptr, h, 0) == 0;
  }
  tjDestroy(tj);
  return r;
}

std::vector<uint8_t> TurboDecodeRgb(const std::vector<uint8_t>& jpeg, int* width, int* height) {
  std::vector<uint8_t> rgb;
  tjhandle tj = tjInitDecompress();
  if (!tj) return rgb;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  unsigned char* data = const_cast<unsigned char*>(jpeg.data());
  const unsigned long size = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(tj, data, size, &w, &h, &subsamp, &colorspace) == 0) {
    rgb.resize(static_cast<size_t>(w) * h * 3);
    if (tjDecompress2(tj, data, size, rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) rgb.clear();
    *width = w;
    *height = h;
  }
  tjDestroy(tj);
  return rgb;
}

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr info) {
  ErrorManager* e = reinterpret_cast<ErrorManager*>(info->err);
  longjmp(e->jump, 1);
}

void Silence(j_common_ptr, int) {}

}  // namespace

RefCoefficients LibjpegReadCoefficients(const std::vector<uint8_t>& jpeg) {
  RefCoefficients r;
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Silence;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    r.ok = false;
    return r;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  r.components = info.num_components;
  for (int c = 0; c < info.num_components && c < 3; ++c) {
    jpeg_component_info* comp = &info.comp_info[c];
    r.blocks_wide[c] = static_cast<int>(comp->width_in_blocks);
    r.blocks_high[c] = static_cast<int>(comp->height_in_blocks);
    for (int k = 0; k < 64; ++k) r.quant[c][k] = comp->quant_table ? comp->quant_table->quantval[k] : 0;
    r.blocks[c].resize(static_cast<size_t>(r.blocks_wide[c]) * r.blocks_high[c] * 64);
    for (int by = 0; by < r.blocks_high[c]; ++by) {
      JBLOCKARRAY row = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                        static_cast<JDIMENSION>(by), 1, FALSE);
      for (int bx = 0; bx < r.blocks_wide[c]; ++bx) {
        std::memcpy(&r.blocks[c][(static_cast<size_t>(by) * r.blocks_wide[c] + bx) * 64], row[0][bx],
                    64 * sizeof(int16_t));
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  r.ok = true;
  return r;
}

}  // namespace enctest

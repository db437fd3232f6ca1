/*
 * Decodes an in-memory JPEG by independent routes so that tests can compare the results: TurboJPEG
 * to planes or RGB, the project's own decoder to planes, and plain libjpeg to quantised
 * coefficients. Each function creates, uses and releases its own decoder, so no state passes from
 * one call to the next. Failure shows in the result, as an ok flag left false or an empty vector.
 * The libjpeg route alone needs a non-local jump, because that library reports fatal errors
 * through a callback that must not return.
 */
#include "tests/jpeg/encoder/reference_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "zul/jpg_decoder.h"
#include "zul/zul_stream.h"

namespace enctest {

// When a later step fails, the size and sampling may already be filled in, so a caller has to test
// ok before using any field.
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
    // Null strides tell TurboJPEG that rows follow each other at exactly the plane width, which is
    // how the vectors above are sized.
    r.ok = tjDecompressToYUVPlanes(tj, data, size, planes, w, nullptr, h, 0) == 0;
  }
  tjDestroy(tj);
  return r;
}

RefPlanes OwnDecodePlanes(const std::vector<uint8_t>& jpeg) {
  RefPlanes r;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
  if (!stream) return r;
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) == 0) {
    MLong size[2] = {0, 0};
    // 6 lies outside the samplings handled below, so a property call that leaves it untouched ends
    // with ok still false.
    MDWord sampling = 6;
    vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_IMG_SIZE, size, sizeof size);
    vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, sizeof sampling);
    static const int kSubsamp[5] = {TJSAMP_420, TJSAMP_422, TJSAMP_440, TJSAMP_444, TJSAMP_GRAY};
    if (sampling <= 4) {
      r.width = size[0];
      r.height = size[1];
      r.subsamp = kSubsamp[sampling];
      r.components = sampling == 4 ? 1 : 3;
      // Sampling 1 halves only the chroma width, 2 only the height, 0 both. A 17 x 17 picture in
      // sampling 0 has 9 x 9 chroma samples, held in rows of 32 / 2 = 16 until the repacking.
      const int sx = (sampling == 0 || sampling == 1) ? 2 : 1;
      const int sy = (sampling == 0 || sampling == 2) ? 2 : 1;
      // Whole MCUs in both directions, whatever the decoder writes.
      const int mw = (r.width + 15) / 16 * 16, mh = (r.height + 15) / 16 * 16;
      MByte* planes[3] = {nullptr, nullptr, nullptr};
      MLong pitches[3] = {0, 0, 0};
      for (int i = 0; i < r.components; ++i) {
        r.plane_width[i] = i ? (r.width + sx - 1) / sx : r.width;
        r.plane_height[i] = i ? (r.height + sy - 1) / sy : r.height;
        pitches[i] = i ? mw / sx : mw;
        r.plane[i].assign(static_cast<size_t>(pitches[i]) * (i ? mh / sy : mh), 0);
        planes[i] = r.plane[i].data();
      }
      MLong lines = r.height;
      // lines goes in as the number of rows wanted and is checked afterwards, so a decode that
      // returns 0 but delivers fewer rows still fails.
      r.ok = vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines) == 0 && lines == r.height;
      // Repack to the plane widths, as the reference's planes are.
      for (int i = 0; i < r.components; ++i) {
        std::vector<uint8_t> tight(static_cast<size_t>(r.plane_width[i]) * r.plane_height[i]);
        for (int y = 0; y < r.plane_height[i]; ++y) {
          std::memcpy(&tight[static_cast<size_t>(y) * r.plane_width[i]], &r.plane[i][static_cast<size_t>(y) * pitches[i]],
                      static_cast<size_t>(r.plane_width[i]));
        }
        r.plane[i] = std::move(tight);
      }
    }
    // Destroyed before the stream it was created on is closed.
    vogJpgDecoderDestroy(dec);
  }
  MStreamClose(stream);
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
    // Pitch 0 means rows of exactly 3 * w bytes. The size is reported even when this call fails;
    // after an unreadable header the caller's width and height stay as they were.
    if (tjDecompress2(tj, data, size, rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) rgb.clear();
    *width = w;
    *height = h;
  }
  tjDestroy(tj);
  return rgb;
}

namespace {

// pub must stay the first member: libjpeg holds only a pointer to it, and OnError casts that
// pointer back to the whole struct to reach jump.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The default error_exit ends the process. The jump resumes at the setjmp in
// LibjpegReadCoefficients, whose frame is still live while libjpeg runs.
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
  // Set before the first call on info, so that a fatal error in any later libjpeg call lands here.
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
    // These counts cover the component's own samples without the padding of the last MCU: 17 luma
    // samples at 2x2 need 3 blocks, though two MCUs carry 4.
    r.blocks_wide[c] = static_cast<int>(comp->width_in_blocks);
    r.blocks_high[c] = static_cast<int>(comp->height_in_blocks);
    for (int k = 0; k < 64; ++k) r.quant[c][k] = comp->quant_table ? comp->quant_table->quantval[k] : 0;
    r.blocks[c].resize(static_cast<size_t>(r.blocks_wide[c]) * r.blocks_high[c] * 64);
    for (int by = 0; by < r.blocks_high[c]; ++by) {
      // The row pointer holds only until the next access to the virtual array, so each row is
      // copied out at once.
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

/* A program built against the installed library, as an application builds
 * one: decodes a JPEG file at full size into planar 4:2:0 samples and
 * converts them into an NV21 image of 720x1080, turned a quarter clockwise,
 * through the post-processing engine, as the library's decode job does.
 * Prints the sizes and writes the NV21 bytes when asked; exit 0 on success.
 *
 * Usage: consumer IN.jpg [OUT.nv21] (a 4:2:0 JPEG) */
#include <stdio.h>
#include <stdlib.h>

#include "zul/jpg_decoder.h"
#include "zul/mpp.h"
#include "zul/zul_stream.h"

enum { kOutWidth = 720, kOutHeight = 1080 };

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: consumer IN.jpg [OUT.nv21]\n");
    return 2;
  }
  HMSTREAM stream = MStreamOpenFromFileS(argv[1], STREAM_MODE_READ);
  if (!stream) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  VOG_JpgDecoderParam param = {0};
  param.hStream = stream;
  VOG_JPGDECODER decoder = NULL;
  MDWord rc = vogJpgDecoderCreate(&decoder, &param);
  MDWord size[2] = {0, 0}, sampling = VOG_JPG_SAMPLING_UNKNOWN;
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_IMG_SIZE, size, sizeof size);
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, sizeof sampling);
  if (rc == VOG_JPG_OK && sampling != VOG_JPG_SAMPLING_YUV420) rc = VOG_JPG_ERR_UNSUPPORTED;

  /* Planes of the JPEG's own 4:2:0 sampling, rounded up to whole MCUs. */
  const MLong width = (MLong)size[0], height = (MLong)size[1];
  const MLong lumaPitch = (width + 15) & ~15, chromaPitch = lumaPitch / 2;
  const MLong rows = (height + 15) & ~15;
  MByte* samples = malloc((size_t)lumaPitch * rows * 3 / 2);
  MByte* planes[3] = {samples, samples + lumaPitch * rows, samples + lumaPitch * rows * 5 / 4};
  MLong pitches[3] = {lumaPitch, chromaPitch, chromaPitch};
  MLong lines = height;
  if (rc == VOG_JPG_OK && !samples) rc = VOG_JPG_ERR_NOMEM;
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderScanlines(decoder, planes, pitches, NULL, &lines);
  if (decoder) vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  if (rc != VOG_JPG_OK) {
    fprintf(stderr, "decoding failed: result 0x%x\n", (unsigned)rc);
    free(samples);
    return 1;
  }

  /* NV21 target: luma, then interleaved V/U (the engine takes the U plane
   * one byte after V); a quarter turn is a transpose and a mirror. The
   * whole source is scaled to fit the target (fit mode 2). */
  MByte* nv21 = malloc((size_t)kOutWidth * kOutHeight * 3 / 2);
  MPIXELINFO src = {MPAF_I420, (MDWord)width, (MDWord)height, NULL};
  MPIXELINFO dst = {MPAF_NV21, kOutWidth, kOutHeight, NULL};
  MPPPARAM job = {0};
  job.dwResampleMode = 2;
  job.dwDirection = 3;
  job.dwStripMode = 5;
  job.dwBlockMode = 256;
  job.dwFitMode = 2;
  MPPHandle pp = NULL;
  MRESULT result = nv21 ? MPPCreate(&dst, &src, &job, &pp) : MPP_ERR_NOMEM;
  if (result == MPP_OK) {
    MByte* vu = nv21 + kOutWidth * kOutHeight;
    MByte* dstPlanes[3] = {nv21, vu + 1, vu};
    const MInt32 dstPitches[3] = {kOutWidth, kOutWidth, kOutWidth};
    const MInt32 srcPitches[3] = {lumaPitch, chromaPitch, chromaPitch};
    result = MPProcess(pp, dstPlanes, NULL, dstPitches, planes, srcPitches);
    MPPDestroy(pp);
  }
  free(samples);
  if (result == MPP_OK && argc == 3) {
    const size_t bytes = (size_t)kOutWidth * kOutHeight * 3 / 2;
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(nv21, 1, bytes, out) != bytes) result = MPP_ERR_PARAM;
    if (out && fclose(out) != 0) result = MPP_ERR_PARAM;
  }
  free(nv21);
  if (result != MPP_OK) {
    fprintf(stderr, "conversion or writing failed: result %d\n", (int)result);
    return 1;
  }
  printf("decoded %ux%u into NV21 %dx%d\n", (unsigned)width, (unsigned)height, kOutWidth, kOutHeight);
  return 0;
}

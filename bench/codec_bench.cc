// The library's main job side by side with the usual pipeline built from
// libjpeg-turbo and libyuv: decode a JPEG into an NV21 buffer of an exact
// size, optionally rotated.
//   ours:  ImageCodec::DecodingRotate (scaled decode + one fused pass)
//   peer:  tjDecompressToYUVPlanes at the same DCT scale, I420Scale
//          bilinear, I420Rotate when rotating, I420ToNV21
// Prints the median times, the speed ratio (peer time / our time), the peak
// heap of each pipeline (counted by heap_count.cc) and where our time goes.
// Inputs: the camera-like mosaic (bench/camera_inputs.h) at 4000x3000 as
// cjpeg writes it at quality 95 and 85, the same at 4001x3001 (whose
// decoded planes are not the bitmap's), and, as an extra row, the older
// enlarged-photo input.
#include <libyuv.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/camera_inputs.h"
#include "bench/heap_count.h"
#include "platform/log_internal.h"
#include "zul/codec/image_codec.h"
#include "zul/codec/jpeg_codec.h"


namespace {

// The steady clock does not jump when the system time is adjusted; only differences between two
// readings mean anything.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sorts its own copy, so the caller's samples keep their order. v must not be empty; 9 samples
// yield the fifth smallest, and an even count the upper of the two middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A 4:2:0 JPEG of w x h made from the sample photo (bilinear enlargement;
// an enlarged photo carries fewer bits per pixel than a camera file).
std::vector<uint8_t> MakeJpeg(const std::vector<uint8_t>& photo, int w, int h) {
  // The photo has to be 4:2:0, because the plane sizes and chroma strides below are worked out for
  // that layout. The picture stays in YUV from decode through scaling to encode, with no trip
  // through RGB.
  tjhandle d = tjInitDecompress();
  int pw = 0, ph = 0, subsamp = 0, cs = 0;
  tjDecompressHeader3(d, photo.data(), photo.size(), &pw, &ph, &subsamp, &cs);
  const int pcw = (pw + 1) / 2;
  // libjpeg-turbo may write whole MCU rows: size the planes as it asks.
  std::vector<uint8_t> py(tjPlaneSizeYUV(0, pw, pw, ph, TJSAMP_420));
  std::vector<uint8_t> pu(tjPlaneSizeYUV(1, pw, pcw, ph, TJSAMP_420));
  std::vector<uint8_t> pv(tjPlaneSizeYUV(2, pw, pcw, ph, TJSAMP_420));
  unsigned char* pp[3] = {py.data(), pu.data(), pv.data()};
  int ps[3] = {pw, pcw, pcw};
  tjDecompressToYUVPlanes(d, photo.data(), photo.size(), pp, pw, ps, ph, 0);
  tjDestroy(d);
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> y(size_t(w) * h), u(size_t(cw) * ch), v(size_t(cw) * ch);
  libyuv::I420Scale(py.data(), pw, pu.data(), pcw, pv.data(), pcw, pw, ph, y.data(), w, u.data(),
                    cw, v.data(), cw, w, h, libyuv::kFilterBilinear);
  const unsigned char* planes[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {w, cw, cw};
  tjhandle c = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompressFromYUVPlanes(c, planes, w, strides, h, TJSAMP_420, &out, &size, 92, 0);
  // The bytes are copied before tjFree, as TurboJPEG allocated the buffer behind out.
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(c);
  return jpeg;
}

// Times in milliseconds, peak in bytes. RunOurs fills total and peak, RunOurSteps decode and
// convert, RunPeer all four; what a run does not measure stays 0.
struct Timing {
  double total = 0, decode = 0, convert = 0;
  int64_t peak = 0;
};

Timing RunOurs(const std::vector<uint8_t>& jpeg, int tw, int th, int angle, uint8_t* target) {
  Timing t;
  // Made before the clock is read, so setting up the watch is not part of the time.
  zulbench::HeapWatch heap;
  const double start = NowMs();
  // Only the first plane pointer is given: target is one block of tw * th * 3 / 2 bytes, chroma
  // directly after luma.
  MByte* planes[3] = {target, nullptr, nullptr};
  ZUL_Bitmap bitmap(tw, th, BITMAP_FORMAT_NV21, planes, false);
  // The cast is there because the picture takes a non-const pointer, while the same JPEG bytes are
  // reused by every run.
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(jpeg.data()),
                      static_cast<MLong>(jpeg.size()), false);
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setRotateAngle(angle);
  // A failed run is reported but its time is still returned and enters the median, so a message
  // here makes the printed figures meaningless.
  if (codec.DecodingRotate() != 0) std::fprintf(stderr, "our decode failed\n");
  // Covers building the bitmap, picture and codec as well as the decode, but not their
  // destruction, which happens on return.
  t.total = NowMs() - start;
  t.peak = heap.PeakBytes();
  return t;
}

// The same job through the engine's two steps, to see where the time goes.
Timing RunOurSteps(const std::vector<uint8_t>& jpeg, int tw, int th, int angle, uint8_t* target) {
  Timing t;
  MByte* planes[3] = {target, nullptr, nullptr};
  ZUL_Bitmap bitmap(tw, th, BITMAP_FORMAT_NV21, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(jpeg.data()),
                      static_cast<MLong>(jpeg.size()), false);
  CJpegCodec engine;
  engine.setRotateAngle(static_cast<MDWord>(angle));
  // Handed over without planes of its own. It links the two steps: Decoding takes it as output and
  // PostProcessRotate then takes it as the source for bitmap, so both calls need this same object,
  // in this order.
  ZUL_Bitmap scratch(tw, th, BITMAP_FORMAT_NV21, nullptr, false);
  // The clock starts after the objects are built, so decode plus convert need not add up to the
  // total that RunOurs measures.
  double start = NowMs();
  engine.Decoding(&scratch, &picture);
  t.decode = NowMs() - start;
  start = NowMs();
  engine.PostProcessRotate(&bitmap, &scratch);
  t.convert = NowMs() - start;
  return t;
}

Timing RunPeer(const std::vector<uint8_t>& jpeg, int scale, int tw, int th, int angle,
               uint8_t* target) {
  Timing t;
  zulbench::HeapWatch heap;
  const double start = NowMs();
  tjhandle d = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &cs);
  const tjscalingfactor sf = {1, scale};
  // TJSCALED rounds up, as the decoder does: at scale 2 a width of 4001 becomes 2001. The planes
  // have to be sized from these values and not from a plain division.
  const int sw = TJSCALED(w, sf), sh = TJSCALED(h, sf);
  const int scw = (sw + 1) / 2;
  // Allocating and zero-filling these planes falls inside the decode time, as the clock is already
  // running.
  std::vector<uint8_t> y(tjPlaneSizeYUV(0, sw, sw, sh, subsamp));
  std::vector<uint8_t> u(tjPlaneSizeYUV(1, sw, scw, sh, subsamp));
  std::vector<uint8_t> v(tjPlaneSizeYUV(2, sw, scw, sh, subsamp));
  unsigned char* p[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {sw, scw, scw};
  tjDecompressToYUVPlanes(d, jpeg.data(), jpeg.size(), p, sw, strides, sh, 0);
  tjDestroy(d);
  t.decode = NowMs() - start;

  const double convertStart = NowMs();
  const bool quarter = angle == 90 || angle == 270;
  // The peer scales first and rotates afterwards, so for a quarter turn it scales to the target
  // with its sides swapped: a 960x1280 target at 90 degrees is scaled to 1280x960 and then turned.
  const int uw = quarter ? th : tw, uh = quarter ? tw : th;
  const int cw = (uw + 1) / 2, ch = (uh + 1) / 2;
  std::vector<uint8_t> sy(size_t(uw) * uh), su(size_t(cw) * ch), sv(size_t(cw) * ch);
  libyuv::I420Scale(y.data(), sw, u.data(), scw, v.data(), scw, sw, sh, sy.data(), uw, su.data(),
                    cw, sv.data(), cw, uw, uh, libyuv::kFilterBilinear);
  // fy, fu, fv and fcw describe whichever planes hold the final picture: the scaled ones here,
  // replaced by the rotated ones below if there is an angle. The Y stride needs no such variable,
  // since without rotation uw equals tw.
  const uint8_t* fy = sy.data();
  const uint8_t* fu = su.data();
  const uint8_t* fv = sv.data();
  int fcw = cw;
  std::vector<uint8_t> ry, ru, rv;
  if (angle != 0) {
    const int rcw = (tw + 1) / 2, rch = (th + 1) / 2;
    ry.resize(size_t(tw) * th);
    ru.resize(size_t(rcw) * rch);
    rv.resize(size_t(rcw) * rch);
    // Any angle other than 0, 90 and 180 ends up as 270, so the caller must pass one of these
    // four.
    const libyuv::RotationMode mode = angle == 90    ? libyuv::kRotate90
                                      : angle == 180 ? libyuv::kRotate180
                                                     : libyuv::kRotate270;
    libyuv::I420Rotate(sy.data(), uw, su.data(), cw, sv.data(), cw, ry.data(), tw, ru.data(), rcw,
                       rv.data(), rcw, uw, uh, mode);
    fy = ry.data();
    fu = ru.data();
    fv = rv.data();
    fcw = rcw;
  }
  // The interleaved VU rows start right after the tw * th luma bytes and are tw bytes apart, which
  // fits the even target sizes in the job table.
  libyuv::I420ToNV21(fy, tw, fu, fcw, fv, fcw, target, tw, target + size_t(tw) * th, tw, tw, th);
  t.convert = NowMs() - convertStart;
  t.total = NowMs() - start;
  t.peak = heap.PeakBytes();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // The library logs banners on every call; keep them off unless asked.
  const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
  zul::LogSetOpen(verbose);
  const zulbench::RgbImage mosaic = zulbench::BuildMosaic(4000, 3000);
  // 4001 is 250 * 16 + 1 and 3001 is 187 * 16 + 9, so the last MCU column and row are only partly
  // covered by the picture.
  const zulbench::RgbImage odd_mosaic = zulbench::BuildMosaic(4001, 3001);
  const std::vector<uint8_t> q95 = zulbench::CjpegEncode(mosaic, 95);
  const std::vector<uint8_t> q85 = zulbench::CjpegEncode(mosaic, 85);
  const std::vector<uint8_t> odd = zulbench::CjpegEncode(odd_mosaic, 95);
  const std::vector<uint8_t> photo =
      zulbench::ReadFile(std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/photos/rocket_420.jpg");
  // A mosaic that could not be built shows up here as well, because CjpegEncode returns no bytes
  // for an image of width 0.
  if (q95.empty() || q85.empty() || odd.empty() || photo.empty()) {
    std::fprintf(stderr, "inputs missing\n");
    return 1;
  }
  const std::vector<uint8_t> enlarged = MakeJpeg(photo, 1600, 1200);
  // w and h must match the JPEG, as the decode scale is chosen from them; tw and th are the size
  // after rotation. The table holds pointers, so the vectors above have to outlive the loop.
  const struct {
    const char* name;
    const std::vector<uint8_t>* jpeg;
    int w, h, tw, th, angle;
  } jobs[] = {
      {"12 MP q95 -> NV21 1280x960", &q95, 4000, 3000, 1280, 960, 0},
      {"12 MP q95 -> NV21 960x1280 rot 90", &q95, 4000, 3000, 960, 1280, 90},
      {"4001x3001 q95 -> NV21 1280x960", &odd, 4001, 3001, 1280, 960, 0},
      {"12 MP q85 -> NV21 1280x960", &q85, 4000, 3000, 1280, 960, 0},
      {"extra, enlarged photo 1600x1200 -> 320x240", &enlarged, 1600, 1200, 320, 240, 0},
  };
  std::printf("inputs: camera-like mosaic, cjpeg -sample 2x2: 4000x3000 q95 %.2f bit/px, q85 %.2f bit/px; "
              "4001x3001 q95 %.2f bit/px; extra: rocket photo enlarged to 1600x1200 %.2f bit/px\n",
              zulbench::BitsPerPixel(q95.size(), 4000, 3000), zulbench::BitsPerPixel(q85.size(), 4000, 3000),
              zulbench::BitsPerPixel(odd.size(), 4001, 3001), zulbench::BitsPerPixel(enlarged.size(), 1600, 1200));
  std::printf("%-44s %9s %9s %7s %11s %11s\n", "job", "ours ms", "peer ms", "ratio", "ours heap", "peer heap");
  CJpegCodec rule;
  for (const auto& job : jobs) {
    // The scale comes from our codec's own rule and is passed to the peer, so that both sides
    // decode at the same reduction.
    const int scale = static_cast<int>(rule.GetDecodeScaleSize({job.w, job.h}, {job.tw, job.th}));
    std::vector<uint8_t> ours(size_t(job.tw) * job.th * 3 / 2);
    std::vector<uint8_t> peer(ours.size());
    // 4000x3000 is 12,000,000 pixels and gets 9 rounds, 1600x1200 is 1,920,000 and gets 25. Both
    // counts are odd, so the median is a true middle sample.
    const int reps = job.w * job.h > 4000000 ? 9 : 25;
    std::vector<double> ourTimes, peerTimes, ourDecode, ourConvert, peerDecode, peerConvert;
    int64_t ourPeak = 0, peerPeak = 0;
    for (int r = 0; r < reps; ++r) {
      // The three runs alternate within each round, so a slow drift in machine speed touches them
      // about equally. RunOurSteps writes over the output of RunOurs.
      const Timing a = RunOurs(*job.jpeg, job.tw, job.th, job.angle, ours.data());
      const Timing b = RunPeer(*job.jpeg, scale, job.tw, job.th, job.angle, peer.data());
      const Timing s = RunOurSteps(*job.jpeg, job.tw, job.th, job.angle, ours.data());
      ourTimes.push_back(a.total);
      peerTimes.push_back(b.total);
      ourDecode.push_back(s.decode);
      ourConvert.push_back(s.convert);
      peerDecode.push_back(b.decode);
      peerConvert.push_back(b.convert);
      // Heap figures keep the largest peak of all rounds, while the times are medians.
      ourPeak = std::max(ourPeak, a.peak);
      peerPeak = std::max(peerPeak, b.peak);
    }
    const double o = Median(ourTimes), p = Median(peerTimes);
    // The ratio is peer time over ours: 30 ms against 20 ms prints 1.50x, and above 1 means ours
    // is faster.
    std::printf("%-44s %9.2f %9.2f %6.2fx %9.1f MB %9.1f MB\n", job.name, o, p, p / o, ourPeak / 1048576.0,
                peerPeak / 1048576.0);
    std::printf("%-44s decode 1/%d %6.2f vs %6.2f ms, convert %6.2f vs %6.2f ms\n", "  where", scale,
                Median(ourDecode), Median(peerDecode), Median(ourConvert), Median(peerConvert));
  }
  return 0;
}

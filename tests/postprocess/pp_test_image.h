// Test images for the post-processing engine: every plane of a colour-space
// id in its own buffer that ends flush against an inaccessible page, pitches
// wider than the row with canary bytes in the gap, and helpers to run jobs.
#ifndef ZUL_TESTS_POSTPROCESS_PP_TEST_IMAGE_H
#define ZUL_TESTS_POSTPROCESS_PP_TEST_IMAGE_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "postprocess/engine/pp_engine_internal.h"
#include "tests/support/guarded_buffer.h"
#include "zul/mpp.h"

namespace pptest {

constexpr uint8_t kCanary = 0xA5;

class TestImage {
 public:
  // `gap`: bytes between the end of a row and the next row.
  TestImage(uint32_t id, int w, int h, int gap = 3) : id_(id), w_(w), h_(h) {
    zul::pp::PPFormat f;
    if (zul::pp::ParseSpaceId(id, &f) != MPP_OK) return;
    ok_ = true;
    const int cw2 = (w + 1) / 2;
    switch (f.dwClass) {
      case zul::pp::kClassNv21:
      case zul::pp::kClassNv12:
      case zul::pp::kClassYuv422Sp:
      case zul::pp::kClassYuv422SpVu: {
        Add(w, h, gap);
        const int rows = f.dwSubY[1] == 2 ? (h + 1) / 2 : h;
        Add(cw2 * 2, rows, gap);
        plane_[0] = store_[0].data;
        pitch_[0] = store_[0].pitch;
        uint8_t* c = store_[1].data;
        plane_[1] = f.bVFirst ? c + 1 : c;
        plane_[2] = f.bVFirst ? c : c + 1;
        pitch_[1] = pitch_[2] = store_[1].pitch;
        return;
      }
      default:
        break;
    }
    if (f.dwPlanes == 3) {
      Add(w, h, gap);
      const int sx = static_cast<int>(f.dwSubX[1]), sy = static_cast<int>(f.dwSubY[1]);
      Add((w + sx - 1) / sx, (h + sy - 1) / sy, gap);
      Add((w + sx - 1) / sx, (h + sy - 1) / sy, gap);
      for (int p = 0; p < 3; ++p) {
        plane_[p] = store_[p].data;
        pitch_[p] = store_[p].pitch;
      }
      return;
    }
    int rowBytes;
    switch (f.dwClass) {
      case zul::pp::kClassIndexed:
        rowBytes = (w * static_cast<int>(f.dwBitsPerPixel) + 7) / 8;
        break;
      default:
        // Packed 4:2:2 layouts store pixel pairs in four bytes.
        rowBytes = f.bInterleaved && f.dwSubX[1] == 2 ? cw2 * 4
                                                      : w * static_cast<int>(f.dwBitsPerPixel / 8);
        break;
    }
    Add(rowBytes, h, gap);
    plane_[0] = store_[0].data;
    pitch_[0] = store_[0].pitch;
  }

  bool ok() const { return ok_; }
  uint32_t id() const { return id_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint8_t** planes() { return plane_; }
  int32_t* pitches() { return pitch_; }

  // Fills every row byte (not the gaps) from a seeded generator.
  void FillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& s : store_)
      for (int r = 0; r < s.rows; ++r)
        for (int i = 0; i < s.rowBytes; ++i) s.data[r * s.pitch + i] = static_cast<uint8_t>(rng());
  }
  void FillByte(uint8_t v) {
    for (auto& s : store_)
      for (int r = 0; r < s.rows; ++r) std::memset(s.data + r * s.pitch, v, s.rowBytes);
  }
  // The row bytes of every storage plane, one after another.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (const auto& s : store_)
      for (int r = 0; r < s.rows; ++r)
        out.insert(out.end(), s.data + r * s.pitch, s.data + r * s.pitch + s.rowBytes);
    return out;
  }
  // True when the gaps after each row still hold the canary.
  bool GapsIntact() const {
    for (const auto& s : store_)
      for (int r = 0; r + 1 < s.rows; ++r)
        for (int i = s.rowBytes; i < s.pitch; ++i)
          if (s.data[r * s.pitch + i] != kCanary) return false;
    return true;
  }
  // Storage plane k, row r, byte i.
  uint8_t& At(int k, int r, int i) { return store_[k].data[r * store_[k].pitch + i]; }

 private:
  struct Store {
    std::unique_ptr<zultest::GuardedBuffer> buf;
    uint8_t* data;
    int pitch, rows, rowBytes;
  };
  void Add(int rowBytes, int rows, int gap) {
    Store s;
    s.pitch = rowBytes + gap;
    s.rows = rows;
    s.rowBytes = rowBytes;
    // The last row ends flush against the guard page.
    const size_t size = static_cast<size_t>(s.pitch) * (rows - 1) + rowBytes;
    s.buf = std::make_unique<zultest::GuardedBuffer>(size);
    s.data = s.buf->data();
    std::memset(s.data, kCanary, size);
    store_.push_back(std::move(s));
  }
  uint32_t id_;
  int w_, h_;
  bool ok_ = false;
  std::vector<Store> store_;
  uint8_t* plane_[3] = {nullptr, nullptr, nullptr};
  int32_t pitch_[3] = {0, 0, 0};
};

inline MPPPARAM Params(uint32_t resample, uint32_t direction, uint32_t block = 1,
                       uint32_t fit = 0) {
  MPPPARAM p;
  std::memset(&p, 0, sizeof(p));
  p.dwResampleMode = resample;
  p.dwDirection = direction;
  p.dwBlockMode = block;
  p.dwFitMode = fit;
  p.dwAlpha = 255;
  return p;
}

// Creates a handle for dst <- src, runs `rect` (null: whole target) through
// `route` and destroys it. Returns the first non-zero result.
inline MRESULT RunJob(TestImage& dst, TestImage& src, MPPPARAM prm, const MRECT* rect = nullptr,
                   zul::pp::RouteMode route = zul::pp::kRouteNormal,
                   const uint8_t* palette = nullptr) {
  MPIXELINFO di = {dst.id(), static_cast<MDWord>(dst.width()), static_cast<MDWord>(dst.height()),
                   nullptr};
  MPIXELINFO si = {src.id(), static_cast<MDWord>(src.width()), static_cast<MDWord>(src.height()),
                   palette};
  MPPHandle h = nullptr;
  MRESULT r = MPPCreate(&di, &si, &prm, &h);
  if (r != MPP_OK) return r;
  r = zul::pp::ProcessWithRoute(h, dst.planes(), rect, dst.pitches(), src.planes(),
                                src.pitches(), route);
  MPPDestroy(h);
  return r;
}

}  // namespace pptest

#endif  // ZUL_TESTS_POSTPROCESS_PP_TEST_IMAGE_H

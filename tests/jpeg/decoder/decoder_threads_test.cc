// Decoding one image on several threads gives what one thread gives: the
// planes, the result code and the index the decoder records on the way, for
// files with restart markers at every scale, files whose markers are
// damaged, missing or cut off, and files decoded from a loaded index, also
// an index of another image of the same MCU grid. Calls that must stay on
// the calling thread do. The ThreadSanitizer build runs this program too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_reference_support.h"
#include "tests/jpeg/decoder/decoder_test_support.h"
#include "tests/support/sanitized.h"
#include "zul/jpg_decoder_threads.h"

namespace zultest::jpegdec {
namespace {

// 10485760 in decimal. DecodeWith sets it before the first row call when Options::record is on.
constexpr MDWord kEngineIndexBudget = 0xA00000;
const uint32_t kScales[] = {1, 2, 4, 8};

// What one decode leaves behind for comparison. ExpectSame leaves runs out, since it is meant to
// differ between one thread and several; the tests check it on its own.
struct Outcome {
  MDWord rc = 0;
  Planes planes;
  uint32_t runs = 0;           // runs decoded on threads and kept
  std::vector<uint8_t> index;  // the index handed out after the decode
};

struct Options {
  uint32_t threads = 1;
  const std::vector<uint8_t>* index = nullptr;  // loaded before the decode
  bool record = true;                           // sets the engine's index budget
  // 0 decodes the image with a single row call.
  uint32_t band_rows = 0;
  bool progress = false;
};

// Returning 0 lets the decode carry on; the progress case needs that, as it expects VOG_JPG_OK.
MLong GoOn(MLong, MVoid*) { return 0; }

// Runs one decode through the hooks of Decode. They capture `o` and `opt` by reference, which
// holds because Decode calls them before it returns. If the decoder cannot be created, neither
// hook runs, so runs stays 0 and the index stays empty.
Outcome DecodeWith(const std::vector<uint8_t>& jpeg, uint32_t scale, const Options& opt) {
  Outcome o;
  DecodeHooks hooks;
  // Sets everything before the first row call. The first property that is refused ends the decode
  // with its code.
  hooks.prepare = [&](VOG_JPGDECODER dec) -> MDWord {
    if (opt.index) {
      VOG_JpgIndexMemory m = {static_cast<MDWord>(opt.index->size()), const_cast<uint8_t*>(opt.index->data())};
      if (MDWord rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m)) return rc;
    }
    if (opt.record) {
      MDWord budget = kEngineIndexBudget;
      if (MDWord rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &budget, sizeof budget)) return rc;
    }
    if (opt.progress) {
      VOG_JpgProgress p = {GoOn, nullptr};
      if (MDWord rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_PROGRESS_CALLBACK, &p, sizeof p)) return rc;
    }
    return vogJpgDecoderSetThreads(dec, opt.threads);
  };
  hooks.inspect = [&](VOG_JPGDECODER dec) {
    o.runs = static_cast<const JpgDecContext*>(dec)->threaded_runs;
    VOG_JpgIndexMemory m = {0, nullptr};
    // The bytes are copied because Decode destroys the decoder right after this hook. When no
    // index is handed out, the vector stays empty, and two such outcomes count as equal.
    if (vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m) == VOG_JPG_OK) {
      const auto* p = static_cast<const uint8_t*>(m.pMemory);
      o.index.assign(p, p + m.dwSize);
    }
  };
  o.rc = Decode(jpeg, scale, &o.planes, opt.band_rows, hooks);
  return o;
}

// Compares failed decodes as strictly as good ones: same code, same samples up to the failure and
// after it, same index. The component count is asserted first because the loop indexes both
// outcomes with it. Samples are compared inside EXPECT_TRUE so that a mismatch names the component
// instead of printing plane contents.
void ExpectSame(const Outcome& one, const Outcome& many) {
  EXPECT_EQ(one.rc, many.rc);
  ASSERT_EQ(one.planes.ncomp, many.planes.ncomp);
  for (uint32_t i = 0; i < one.planes.ncomp; ++i)
    EXPECT_TRUE(one.planes.samples[i] == many.planes.samples[i]) << "component " << i;
  EXPECT_TRUE(many.planes.footprint_ok);
  EXPECT_TRUE(one.index == many.index) << "recorded index";
}

std::vector<uint8_t> MustEncode(const Rgb& img, const std::string& args) {
  std::vector<uint8_t> jpeg = Cjpeg(img, args);
  // A fatal assertion needs a function returning void, so this one only records the failure, and
  // the caller goes on with an empty file.
  EXPECT_FALSE(jpeg.empty()) << "cjpeg " << args;
  return jpeg;
}

// Offsets of the restart markers' 0xFF bytes in the data after the first
// start-of-scan (the files here have no 0xFF fill bytes).
std::vector<size_t> RestartMarkers(const std::vector<uint8_t>& jpeg) {
  // Starts behind the two-byte start-of-image marker and steps over whole segments. A segment's
  // big-endian length counts its own two bytes but not the marker, so length bytes 0x00 0x43
  // advance by 2 + 67 = 69.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && !(jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)) i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  std::vector<size_t> at;
  // A 0xFF in coded data is followed by a stuffed 0x00, which lies outside 0xD0 to 0xD7 and so is
  // not taken for a restart marker.
  for (; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) at.push_back(i);
  return at;
}

// Sizes that are no multiple of the MCU leave partial MCUs at the right and bottom edges. In the
// cjpeg arguments, "-restart 1" puts a marker after each MCU row, while a B suffix counts MCUs, so
// intervals may also end in the middle of a row.
TEST(DecoderThreads, RestartFilesDecodeOnThreadsAsOnOne) {
  const Rgb odd = Synthetic(203, 157, 7);
  const Rgb wide = Synthetic(640, 96, 3);
  struct Case {
    const Rgb* img;
    const char* args;
    uint32_t threads;
  } cases[] = {
      {&odd, "-restart 1", 4},
      {&odd, "-restart 4B", 3},
      {&odd, "-restart 1B", 32},
      {&odd, "-quality 95 -sample 1x1 -restart 3B", 2},
      {&odd, "-sample 2x1 -restart 2", 4},
      {&odd, "-grayscale -restart 5B", 4},
      {&wide, "-quality 95 -restart 1", 4},
      {&wide, "-restart 7B", 5},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> jpeg = MustEncode(*c.img, c.args);
    for (uint32_t scale : kScales) {
      SCOPED_TRACE(std::string(c.args) + " at 1/" + std::to_string(scale));
      // Starts each scale with one thread again, as threads is raised further down.
      Options opt;
      const Outcome one = DecodeWith(jpeg, scale, opt);
      ASSERT_EQ(one.rc, VOG_JPG_OK);
      opt.threads = c.threads;
      const Outcome many = DecodeWith(jpeg, scale, opt);
      // More than one run proves that threads were really used; without this check a decoder that
      // stayed on one thread would pass. The thread count is an upper bound, since a file may
      // split into fewer runs.
      EXPECT_GT(many.runs, 1u);
      EXPECT_LE(many.runs, c.threads);
      ExpectSame(one, many);
      EXPECT_FALSE(many.index.empty());
    }
  }
}

TEST(DecoderThreads, DamagedMissingOrCutMarkersGiveTheOneThreadResult) {
  const std::vector<uint8_t> jpeg = MustEncode(Synthetic(203, 157, 11), "-restart 2B");
  const std::vector<size_t> markers = RestartMarkers(jpeg);
  ASSERT_GT(markers.size(), 20u);
  // A marker from the middle, so that intact intervals lie on both sides of the damage.
  const size_t m = markers[markers.size() / 2];
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // The edits use offsets found in the intact file, so each must start from a fresh copy of it.
  // The wrong number is the old one plus 3, modulo 8: 0xD6 becomes 0xD1.
  struct Case {
    const char* name;
    Edit edit;
    bool on_threads;  // the markers still allow it
  } cases[] = {
      {"a marker with the wrong number", [&](std::vector<uint8_t>& f) { f[m + 1] = 0xD0 + ((f[m + 1] + 3) & 7); },
       false},
      {"a marker missing", [&](std::vector<uint8_t>& f) { f.erase(f.begin() + m, f.begin() + m + 2); }, false},
      {"a marker turned into another marker", [&](std::vector<uint8_t>& f) { f[m + 1] = 0xC8; }, false},
      {"a marker more",
       [&](std::vector<uint8_t>& f) {
         // The same marker twice in a row, with no data in between.
         const uint8_t extra[2] = {0xFF, f[m + 1]};
         f.insert(f.begin() + m, extra, extra + 2);
       },
       false},
      {"all markers missing",
       [&](std::vector<uint8_t>& f) {
         // Goes from the last marker to the first, because erasing one shifts the offsets behind
         // it.
         for (size_t k = markers.size(); k-- > 0;) f.erase(f.begin() + markers[k], f.begin() + markers[k] + 2);
       },
       false},
      {"cut in the middle", [&](std::vector<uint8_t>& f) { f.resize(m - 5); }, false},
      {"cut in the last interval", [&](std::vector<uint8_t>& f) { f.resize(markers.back() + 6); }, true},
      {"damaged data inside intervals",
       [&](std::vector<uint8_t>& f) {
         // Alters up to four bytes at the start of every third interval. Bytes of 0xFF are left
         // alone, and one that would become 0xFF, such as 0xA5, is set to 0x11 instead, so the
         // restart markers stay as they were.
         for (size_t k = 1; k + 1 < markers.size(); k += 3)
           for (size_t b = markers[k] + 2; b < markers[k] + 6 && b + 1 < markers[k + 1]; ++b)
             if (f[b] != 0xFF) f[b] = static_cast<uint8_t>((f[b] ^ 0x5A) == 0xFF ? 0x11 : f[b] ^ 0x5A);
       },
       true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = jpeg;
    c.edit(file);
    for (uint32_t scale : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + " at 1/" + std::to_string(scale));
      Options opt;
      const Outcome one = DecodeWith(file, scale, opt);
      opt.threads = 4;
      const Outcome many = DecodeWith(file, scale, opt);
      // Checked in both directions: damage to the marker sequence must keep the decode off several
      // threads, and damage between markers must not. The result code is not fixed here, it only
      // has to match the one-thread code.
      EXPECT_EQ(many.runs > 1, c.on_threads) << many.runs;
      ExpectSame(one, many);
    }
  }
}

// Every cut and every inverted byte (every 13th under ThreadSanitizer) of
// a small file with six restart intervals, and of one without markers
// decoded from the index of the intact file.
TEST(DecoderThreads, EveryCutAndInvertedByteGivesTheOneThreadResult) {
  const std::vector<uint8_t> restart = MustEncode(Synthetic(48, 32, 9), "-restart 1B");
  const std::vector<uint8_t> plain = MustEncode(Synthetic(32, 64, 9), "");
  ASSERT_FALSE(restart.empty() || plain.empty());
  // Recorded from the intact file with default options, then loaded for each damaged copy below.
  const std::vector<uint8_t> index = DecodeWith(plain, 1, Options()).index;
  ASSERT_FALSE(index.empty());
  const size_t step = zultest::kThreadSanitized ? 13 : 1;
  struct Case {
    const std::vector<uint8_t>* jpeg;
    const std::vector<uint8_t>* index;
  } cases[] = {{&restart, nullptr}, {&plain, &index}};
  for (const Case& c : cases) {
    size_t threaded = 0;
    for (int invert = 0; invert < 2; ++invert) {
      // In the first pass `at` is the new length, beginning with an empty file; in the second it
      // is the position of the inverted byte.
      for (size_t at = 0; at < c.jpeg->size(); at += step) {
        std::vector<uint8_t> file = *c.jpeg;
        if (invert)
          file[at] = static_cast<uint8_t>(~file[at]);
        else
          file.resize(at);
        SCOPED_TRACE(std::string(c.index ? "from an index, " : "restart markers, ") +
                     (invert ? "inverted byte " : "cut at ") + std::to_string(at));
        Options opt;
        opt.index = c.index;
        // The index budget is set only when no index is loaded.
        opt.record = !c.index;
        const Outcome one = DecodeWith(file, 1, opt);
        opt.threads = 3;
        const Outcome many = DecodeWith(file, 1, opt);
        if (many.runs > 1) ++threaded;
        ExpectSame(one, many);
      }
    }
    // Guards against an empty comparison. The two passes make about 2 * size / step files, so more
    // than roughly a quarter must have used threads: for 1000 bytes and step 1, over 500 of 2000.
    EXPECT_GT(threaded, c.jpeg->size() / step / 2) << "files decoded on threads";
  }
}

// An index of the image itself, of the image behind a larger metadata
// block, and of another image with the same MCU grid.
TEST(DecoderThreads, LoadedIndexDecodesOnThreadsOnlyWhereItHolds) {
  const Rgb a = Synthetic(203, 157, 21);
  // Same size and same encoder arguments but different content, so the index has the right shape
  // and the wrong entries.
  const Rgb other = Synthetic(203, 157, 22);
  const std::vector<uint8_t> jpeg = MustEncode(a, "-quality 90");
  const std::vector<uint8_t> other_jpeg = MustEncode(other, "-quality 90");
  std::vector<uint8_t> edited = jpeg;
  {
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0x07, 0xD2};
    comment.resize(2 + 2000, 'x');
    edited.insert(edited.begin() + 2, comment.begin(), comment.end());
  }
  for (uint32_t scale : {1u, 2u, 8u}) {
    Options opt;
    // Both indexes come from full-size decodes, whatever scale they are used at below.
    const std::vector<uint8_t> own = DecodeWith(jpeg, 1, opt).index;
    const std::vector<uint8_t> foreign = DecodeWith(other_jpeg, 1, opt).index;
    ASSERT_FALSE(own.empty());
    // Equal sizes make sure the foreign index cannot be told apart by its length.
    ASSERT_EQ(own.size(), foreign.size());
    struct Case {
      const char* name;
      const std::vector<uint8_t>* file;
      const std::vector<uint8_t>* index;
      // True when each of the four threads must deliver a run that is kept.
      bool all_runs;
    } cases[] = {
        {"own index", &jpeg, &own, true},
        {"own index behind more metadata", &edited, &own, true},
        {"index of another image", &jpeg, &foreign, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at 1/" + std::to_string(scale));
      Options load;
      load.index = c.index;
      load.record = false;
      const Outcome one = DecodeWith(*c.file, scale, load);
      // The one-thread decode must succeed with the foreign index too, so ExpectSame then demands
      // correct completion from the threaded one.
      ASSERT_EQ(one.rc, VOG_JPG_OK);
      load.threads = 4;
      const Outcome many = DecodeWith(*c.file, scale, load);
      // With a foreign index at least one run must be dropped or never started, yet the outcome
      // still has to equal the one-thread result.
      if (c.all_runs)
        EXPECT_EQ(many.runs, 4u);
      else
        EXPECT_LT(many.runs, 4u);
      ExpectSame(one, many);
    }
  }
}

// Asks for four threads in situations where no run may be decoded on them. The first three cases
// use files with restart markers, so it is the callback, the bands or the progressive coding that
// rules threads out, not a lack of markers.
TEST(DecoderThreads, CallsThatStayOnTheCallingThread) {
  const Rgb img = Synthetic(203, 157, 5);
  const std::vector<uint8_t> restart = MustEncode(img, "-restart 1");
  const std::vector<uint8_t> progressive = MustEncode(img, "-progressive -restart 1");
  const std::vector<uint8_t> plain = MustEncode(img, "");
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    // With 32, the 157 rows take five calls, starting at rows 0, 32, 64, 96 and 128.
    uint32_t band_rows;
    bool progress;
  } cases[] = {
      {"a progress callback", &restart, 0, true},
      {"bands of rows", &restart, 32, false},
      {"a progressive file", &progressive, 0, false},
      {"no restart markers and no index", &plain, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options opt;
    opt.band_rows = c.band_rows;
    opt.progress = c.progress;
    const Outcome one = DecodeWith(*c.file, 1, opt);
    ASSERT_EQ(one.rc, VOG_JPG_OK);
    opt.threads = 4;
    const Outcome many = DecodeWith(*c.file, 1, opt);
    // Exactly 0, not merely at most 1: no run may have been handed to a thread and kept.
    EXPECT_EQ(many.runs, 0u);
    ExpectSame(one, many);
  }
}

TEST(DecoderThreads, ThreadCountIsChecked) {
  const std::vector<uint8_t> jpeg = MustEncode(Synthetic(32, 32, 1), "-restart 1");
  MemoryStream stream(jpeg);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  EXPECT_EQ(vogJpgDecoderSetThreads(nullptr, 2), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgDecoderSetThreads(dec, VOG_JPG_DECODER_MAX_THREADS + 1), VOG_JPG_ERR_PARAM);
  // The refused count must not have been stored; the field still has its initial 0.
  EXPECT_EQ(static_cast<const JpgDecContext*>(dec)->threads, 0u);
  // The maximum itself is accepted, and so is 0, the value a new decoder starts with.
  EXPECT_EQ(vogJpgDecoderSetThreads(dec, VOG_JPG_DECODER_MAX_THREADS), VOG_JPG_OK);
  EXPECT_EQ(vogJpgDecoderSetThreads(dec, 0), VOG_JPG_OK);
  vogJpgDecoderDestroy(dec);
}

}  // namespace
}  // namespace zultest::jpegdec

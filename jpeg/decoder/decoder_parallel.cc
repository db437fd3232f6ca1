// Decoding of one whole sequential image on several threads, for callers
// that opt in. The scan's entropy-coded data is read whole into one block;
// the image is cut into runs of MCUs, and each run is decoded by a copy of
// the decoder's context with its own reader over that block, its own
// components (DC predictors), coefficient block, sample block and
// workspace, into its own MCUs of the caller's planes. The calling thread
// decodes the last run and then hands the decoder the state the run ended
// in; the decoder's ordinary row loop then reads what follows the scan, as
// after a decode on one thread.
//
// A run starts where a decode on one thread would be with the same state:
//   - after a restart marker, when a scan of the data finds exactly one
//     marker per interval, RST0, RST1, ... in order (so every run before
//     the last ends in front of a marker that the next run starts after);
//   - at an entry of a complete random-access index (bit position and DC
//     predictors). An index may come from another image, so a run counts
//     only when the run before it ended exactly at its entry's position
//     with its predictors and no marker pending; from the first run that
//     does not, the rest of the image is decoded again on the calling
//     thread.
#include <pthread.h>

#include <cstring>

#include "jpeg/decoder/decoder_index_internal.h"
#include "jpeg/decoder/decoder_parallel_internal.h"
#include "zul/jpg_decoder_threads.h"

namespace zul::jpeg::dec {
namespace {

// Weight of one block's transform and placement against one byte of
// entropy-coded data, for cutting runs of about the same work.
constexpr uint64_t kBlockWeight = 12;
constexpr uint32_t kMaxThreads = VOG_JPG_DECODER_MAX_THREADS;

// The data from the scan's first byte to the end of the stream, then an
// end-of-image marker and zero bytes, as the reader's last fill holds it.
struct ScanData {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;  // data bytes
  int64_t first = 0;  // reader byte offset of bytes[0]
};

// Where a run starts and ends, and the state it starts in.
struct Run {
  uint64_t begin = 0, end = 0;  // linear MCU positions
  int64_t position = 0;         // reader bit position of its first MCU
  uint32_t restart_expected = 0;
  int16_t dc[kMaxComponents] = {0, 0, 0, 0};
};

// One run's decoder. `ctx` comes first: the index recorder finds the
// worker from the context it is called with.
struct Worker {
  JpgDecContext ctx;
  JpgDecComponent comps[kMaxComponents];
  JpgHufReader reader;
  alignas(16) MShort coef[64];
  alignas(16) MByte sample_block[64];
  Run run;
  MDWord rc;
  uint64_t recorded;  // index entries this run stored
  pthread_t thread;
  bool started;
};

bool WholeImageFromStart(const JpgDecContext* ctx, int64_t lines) {
  const JpgHufReader* r = ctx->reader;
  if (ctx->threads < 2 || ctx->progress || ctx->multi_scan || ctx->scan_mode != kScanSingle) return false;
  if (ctx->state != kStateScanHeader || ctx->delivered != 0 || lines != static_cast<int64_t>(ctx->height)) return false;
  if (ctx->layer != VOG_JPG_LAYER_YCBCR || ctx->image != JpgDecImage || ctx->mcu[VOG_JPG_LAYER_YCBCR] != JpgDecYCbCrMCU)
    return false;
  if (ctx->mcu_row != 0 || ctx->mcu_col != 0 || r->pending_marker || r->scan_start % 8 != 0 ||
      BitPosition(r) != r->scan_start)
    return false;
  if (r->restart_interval && (r->restart_expected != 0 || r->restart_countdown != r->restart_interval)) return false;
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i)
    if (ctx->scan_comp[i]->dc_pred != 0) return false;
  return ctx->scan_mcus_per_row > 0 && ctx->scan_mcu_rows > 0;
}

// Reads the data block; false (nothing held) when the stream cannot tell
// its size or the block cannot be had. The stream position is kept.
bool ReadScanData(JpgDecContext* ctx, ScanData* d) {
  JpgHufReader* r = ctx->reader;
  const int64_t first = r->scan_start / 8;
  const int64_t size = ctx->stream_length - first;
  if (ctx->stream_length < 0 || size <= 0 || r->origin + ctx->stream_length > INT32_MAX) return false;
  // Only the bytes past the data are cleared: the data is read over the rest.
  const uint64_t block = static_cast<uint64_t>(size) + 2 + kGuardBytes + kPaddingBytes;
  auto* bytes =
      static_cast<uint8_t*>(JpgMemAlloc(static_cast<MDWord>(block), ctx->mem_alloc, ctx->slots, ctx->mem_user));
  if (!bytes) return false;
  const MLong saved = JpgStreamTell(r->stream, r->stream_io);
  int64_t got = 0;
  if (JpgStreamSeek(r->stream, 0, static_cast<MLong>(r->origin + first), r->stream_io) == 0) {
    while (got < size) {
      const MLong n = JpgStreamRead(r->stream, bytes + got, static_cast<MLong>(size - got), r->stream_io);
      if (n <= 0) break;
      got += n;
    }
  }
  JpgStreamSeek(r->stream, 0, saved, r->stream_io);
  std::memset(bytes + got, 0, static_cast<size_t>(block - got));
  bytes[got] = 0xFF;
  bytes[got + 1] = 0xD9;
  d->bytes = bytes;
  d->size = static_cast<uint32_t>(got);
  d->first = first;
  return true;
}

// Offsets just past each of the first `count` markers of the data; false
// unless they are RST0, RST1, ... in order. A marker is a 0xFF, any 0xFF
// fill bytes, and a code other than 0x00 (the stuffed byte of a data 0xFF),
// as the reader sees it.
bool FindRestartMarkers(const ScanData& d, uint64_t count, uint32_t* after) {
  const uint8_t* bytes = d.bytes;
  uint32_t i = 0;
  for (uint64_t k = 0; k < count;) {
    const void* hit = i < d.size ? std::memchr(bytes + i, 0xFF, d.size - i) : nullptr;
    if (!hit) return false;
    uint32_t q = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - bytes) + 1;
    while (q < d.size && bytes[q] == 0xFF) ++q;
    if (q >= d.size) return false;
    if (bytes[q] != 0x00) {
      if (bytes[q] != 0xD0 + (k & 7)) return false;
      after[k++] = q + 1;
    }
    i = q + 1;
  }
  return true;
}

// Runs of whole restart intervals of about the same work: data bytes plus
// kBlockWeight per block. False when the markers do not allow it.
bool PlanRestartRuns(JpgDecContext* ctx, const ScanData& d, uint32_t wanted, Run* runs, uint32_t* count) {
  const uint64_t interval = RestartInterval(ctx);
  const uint64_t mcus = uint64_t{ctx->scan_mcus_per_row} * ctx->scan_mcu_rows;
  const uint64_t intervals = (mcus + interval - 1) / interval;
  // Every marker takes two bytes of the data: more intervals than that
  // cannot all be there, and their offsets are not worth a block.
  if (intervals < 2 || intervals - 1 > d.size / 2) return false;
  const uint32_t n = static_cast<uint32_t>(intervals < wanted ? intervals : wanted);
  auto* after = static_cast<uint32_t*>(Allocate(ctx, static_cast<size_t>(intervals - 1) * sizeof(uint32_t)));
  if (!after) return false;
  const bool found = FindRestartMarkers(d, intervals - 1, after);
  if (found) {
    const uint64_t block_cost = kBlockWeight * ctx->scan_blocks * interval;
    auto cost = [&](uint64_t k) { return (k == 0 ? 0 : uint64_t{after[k - 1]}) + block_cost * k; };
    const uint64_t total = d.size + kBlockWeight * ctx->scan_blocks * mcus;
    uint64_t k = 0;
    for (uint32_t j = 0; j < n; ++j) {
      Run& run = runs[j];
      run.begin = k * interval;
      run.position = 8 * (d.first + static_cast<int64_t>(k == 0 ? 0 : after[k - 1]));
      run.restart_expected = static_cast<uint32_t>(k & 7);
      // The first interval whose start reaches this run's share of the
      // work ends it, leaving every later run at least one interval.
      const uint64_t last_start = intervals - (n - 1 - j);
      ++k;
      while (k < last_start && j + 1 < n && cost(k) * n < total * (j + 1)) ++k;
      if (j + 1 == n) k = intervals;
      run.end = k * interval < mcus ? k * interval : mcus;
    }
    *count = n;
  }
  Release(ctx, after);
  return found;
}

// Runs that start at index entries of the first MCU of a row, cut where
// the data bytes from the scan start plus kBlockWeight per block reach each
// run's share of the image's; rows without a usable entry join the run
// above. False when no row after the first has one.
bool PlanIndexRuns(const JpgDecContext* ctx, const ScanData& d, uint32_t wanted, Run* runs, uint32_t* count) {
  const uint64_t per_row = ctx->scan_mcus_per_row;
  const uint32_t rows = ctx->scan_mcu_rows;
  const uint32_t n = rows < wanted ? rows : wanted;
  const int64_t low = 8 * d.first, high = 8 * (d.first + int64_t{d.size});
  const uint64_t row_cost = kBlockWeight * ctx->scan_blocks * per_row;
  // An entry usable as a run start at `row`, and the work above it.
  auto usable = [&](uint32_t row, IndexEntry* e) {
    return FindIndexEntry(ctx, 0, row, e) && e->col == 0 && e->components == ctx->scan_ncomp && e->position > low &&
           e->position < high;
  };
  auto cost = [&](const IndexEntry& e, uint32_t row) {
    return static_cast<uint64_t>(e.position - low) / 8 + row_cost * row;
  };
  const uint64_t total = d.size + row_cost * rows;
  uint32_t planned = 1;
  runs[0] = Run{};
  runs[0].position = low;
  uint32_t from = 1;
  for (uint32_t j = 1; j < n && from < rows; ++j) {
    // The first row at or after `from` whose work above reaches the share,
    // by bisection over the rows with usable entries.
    uint32_t lo = from, hi = rows;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      IndexEntry e;
      if (usable(mid, &e) && cost(e, mid) * n < total * j)
        lo = mid + 1;
      else
        hi = mid;
    }
    IndexEntry e;
    if (lo >= rows || !usable(lo, &e) || e.position <= runs[planned - 1].position) continue;
    Run& run = runs[planned];
    run = Run{};
    run.begin = lo * per_row;
    run.position = e.position;
    for (uint32_t c = 0; c < ctx->scan_ncomp; ++c) run.dc[c] = e.dc[c];
    runs[planned - 1].end = run.begin;
    ++planned;
    from = lo + 1;
  }
  runs[planned - 1].end = per_row * rows;
  *count = planned;
  return planned > 1;
}

// The entry of a run's first MCU records the state in front of the
// restart marker, which the run before ends in: it is stored after the
// runs (RecordRunStarts), except for the image's first MCU.
MDWord RecordForWorker(JpgDecContext* ctx) {
  auto* w = reinterpret_cast<Worker*>(ctx);
  const uint64_t p = uint64_t{ctx->mcu_row} * ctx->scan_mcus_per_row + ctx->mcu_col;
  if (p == w->run.begin && p != 0) return VOG_JPG_OK;
  if (StoreIndexEntry(ctx, RecordingIndex(ctx))) ++w->recorded;
  return VOG_JPG_OK;
}

// Stores the entries of the runs' first MCUs from the ends of the runs
// before them, and counts every entry the runs stored.
void RecordRunStarts(JpgDecContext* ctx, Worker* workers, uint32_t n) {
  JpgDecIndex* index = RecordingIndex(ctx);
  if (!index || index->to_record == 0) return;
  uint64_t recorded = 0;
  for (uint32_t j = 0; j < n; ++j) {
    Worker& w = workers[j];
    recorded += w.recorded;
    if (j + 1 < n && w.rc == VOG_JPG_OK && StoreIndexEntry(&w.ctx, index)) ++recorded;
  }
  index->to_record -= recorded;
}

// A copy of the decoder for one run, its reader at the run's start over
// the data block, which it does not refill.
void SetUpWorker(const JpgDecContext* ctx, const ScanData& d, const Run& run, Worker* w) {
  w->ctx = *ctx;
  JpgDecContext& c = w->ctx;
  std::memcpy(w->comps, ctx->components, sizeof w->comps);
  c.components = w->comps;
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i) {
    c.scan_comp[i] = w->comps + (ctx->scan_comp[i] - ctx->components);
    c.scan_comp[i]->dc_pred = run.dc[i];
  }
  w->reader = *ctx->reader;
  JpgHufReader& r = w->reader;
  r.stream = nullptr;
  r.buffer = d.bytes;
  r.file_pos = d.first;
  r.fill_bytes = d.size + 2;
  r.end = d.bytes + d.size + 2;
  r.eod = 1;
  r.carry = 0;
  r.ptr = d.bytes + (run.position / 8 - d.first);
  r.bits_left = 8 - static_cast<int32_t>(run.position % 8);
  r.pending_marker = 0;
  r.eobrun = 0;
  r.restart_expected = run.restart_expected;
  r.restart_countdown = r.restart_interval;
  c.reader = &r;
  std::memset(w->coef, 0, sizeof w->coef);
  c.coef = w->coef;
  c.sample_block = w->sample_block;
  c.release_hooks = nullptr;
  c.mcu_row = static_cast<uint32_t>(run.begin / ctx->scan_mcus_per_row);
  c.mcu_col = static_cast<uint32_t>(run.begin % ctx->scan_mcus_per_row);
  const JpgDecIndex* recording = RecordingIndex(ctx);
  if (recording && recording->to_record != 0) c.idx_update = RecordForWorker;
  w->run = run;
  w->rc = VOG_JPG_OK;
  w->recorded = 0;
  w->started = false;
}

// Decodes MCUs [run.begin, run.end) as the row loop does; the context's
// MCU position ends at the first MCU not done.
MDWord DecodeRun(JpgDecContext* c, uint64_t begin, uint64_t end) {
  const uint64_t per_row = c->scan_mcus_per_row;
  const McuFn mcu = c->mcu[VOG_JPG_LAYER_YCBCR];
  for (uint64_t p = begin; p < end;) {
    const uint32_t row = static_cast<uint32_t>(p / per_row);
    c->mcu_row = row;
    c->mcu_col = static_cast<uint32_t>(p % per_row);
    const uint64_t row_end = (uint64_t{row} + 1) * per_row;
    const uint32_t stop = static_cast<uint32_t>((end < row_end ? end : row_end) - uint64_t{row} * per_row);
    if (row < c->scan_inside_rows) {
      if (MDWord rc = DecodeInsideRow(c, static_cast<MLong>(row), stop)) return rc;
    }
    for (; c->mcu_col < stop; ++c->mcu_col) {
      c->idx_update(c);
      if (MDWord rc = mcu(c, static_cast<MLong>(c->mcu_col), static_cast<MLong>(row))) return rc;
    }
    p = uint64_t{row} * per_row + stop;
  }
  if (end % per_row == 0) {
    c->mcu_row = static_cast<uint32_t>(end / per_row);
    c->mcu_col = 0;
  }
  return VOG_JPG_OK;
}

void* RunWorker(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  w->rc = DecodeRun(&w->ctx, w->run.begin, w->run.end);
  return nullptr;
}

// True when the one-thread decode, at the end of `w`'s run, is in the
// state that `next` starts in.
bool EndsAt(const JpgDecContext* ctx, const Worker& w, const Run& next) {
  const JpgHufReader& r = w.reader;
  if (w.rc != VOG_JPG_OK || r.pending_marker) return false;
  // A data 0xFF taken whole in front of a marker has no bit position of
  // its own to start from.
  if (r.bits_left == 0 && r.ptr[0] == 0xFF) return false;
  if (BitPosition(&r) != next.position) return false;
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i)
    if (static_cast<int16_t>(w.ctx.scan_comp[i]->dc_pred) != next.dc[i]) return false;
  return true;
}

// Puts the decoder in the state `w`'s run ended in. A run that ended in
// the end-of-image marker appended to the data leaves the reader as far
// into the marker its own fill appends.
MDWord TakeState(JpgDecContext* ctx, const ScanData& d, const Worker& w) {
  JpgHufReader* r = ctx->reader;
  const JpgHufReader& from = w.reader;
  const int64_t into = from.ptr - from.buffer;
  const int64_t past = into > int64_t{d.size} ? into - d.size : 0;
  const MDWord rc = JpgHufReset(r, 8 * (d.first + into - past));
  if (rc == VOG_JPG_OK) r->ptr += past;
  r->bits_left = from.bits_left;
  r->pending_marker = from.pending_marker;
  r->eobrun = from.eobrun;
  r->restart_expected = from.restart_expected;
  r->restart_countdown = from.restart_countdown;
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i) {
    ctx->scan_comp[i]->dc_pred = w.ctx.scan_comp[i]->dc_pred;
    ctx->scan_comp[i]->last_pos = w.ctx.scan_comp[i]->last_pos;
  }
  std::memcpy(ctx->coef, w.coef, sizeof w.coef);
  ctx->mcu_row = w.ctx.mcu_row;
  ctx->mcu_col = w.ctx.mcu_col;
  return rc;
}

// The row loop from the decoder's MCU position to the end of the image
// (and the markers after the scan), the planes moved to that MCU row.
MDWord FinishOnCallingThread(JpgDecContext* ctx) {
  MByte* planes[kMaxComponents];
  const uint32_t row = ctx->mcu_row;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) planes[i] = ctx->components[i].plane;
  if (row < ctx->scan_mcu_rows) {
    for (uint32_t i = 0; i < ctx->scan_ncomp; ++i) {
      JpgDecComponent* c = ctx->scan_comp[i];
      const int64_t y = (8 * int64_t{c->blocks_v} * row) >> ctx->scale;
      c->plane += static_cast<intptr_t>(y) * static_cast<intptr_t>(c->pitch);
    }
  }
  const MDWord rc = JpgDecImage(ctx, static_cast<MLong>(ctx->width), static_cast<MLong>(ctx->height));
  for (uint32_t i = 0; i < ctx->ncomp; ++i) ctx->components[i].plane = planes[i];
  return rc;
}

MDWord DecodeRuns(JpgDecContext* ctx, const ScanData& d, const Run* runs, uint32_t n, Worker* workers) {
  for (uint32_t j = 0; j < n; ++j) SetUpWorker(ctx, d, runs[j], &workers[j]);
  // The calling thread takes the last run, and any run whose thread could
  // not be started.
  for (uint32_t j = 0; j + 1 < n; ++j)
    workers[j].started = pthread_create(&workers[j].thread, nullptr, RunWorker, &workers[j]) == 0;
  for (uint32_t j = n; j-- > 0;) {
    if (!workers[j].started) RunWorker(&workers[j]);
  }
  for (uint32_t j = 0; j + 1 < n; ++j) {
    if (workers[j].started) pthread_join(workers[j].thread, nullptr);
  }
  RecordRunStarts(ctx, workers, n);

  // The runs that count: all of them with restart markers, else up to the
  // first whose start the run before does not reach.
  uint32_t kept = 0;
  while (kept + 1 < n && workers[kept].rc == VOG_JPG_OK &&
         (RestartInterval(ctx) || EndsAt(ctx, workers[kept], runs[kept + 1])))
    ++kept;
  ctx->threaded_runs = kept + 1;
  const Worker& last = workers[kept];
  const MDWord taken = TakeState(ctx, d, last);
  if (last.rc != VOG_JPG_OK) return last.rc;
  if (taken != VOG_JPG_OK) return taken;
  return FinishOnCallingThread(ctx);
}

}  // namespace

// Whether the image can have more than one run, before its data is read:
// several restart intervals, or several MCU rows and a complete index (runs
// from an index may be decoded again, so they must not record one).
bool MayHaveRuns(const JpgDecContext* ctx) {
  const uint64_t mcus = uint64_t{ctx->scan_mcus_per_row} * ctx->scan_mcu_rows;
  if (const uint32_t interval = RestartInterval(ctx)) return mcus > interval;
  const JpgDecIndex* recording = RecordingIndex(ctx);
  return ctx->index && (!recording || recording->to_record == 0) && ctx->scan_mcu_rows > 1;
}

bool DecodeOnThreads(JpgDecContext* ctx, int64_t lines, MDWord* rc) {
  ctx->threaded_runs = 0;
  if (!WholeImageFromStart(ctx, lines) || !MayHaveRuns(ctx)) return false;
  ScanData d;
  if (!ReadScanData(ctx, &d)) return false;
  uint32_t wanted = ctx->threads;
  if (wanted > kMaxThreads) wanted = kMaxThreads;
  Run runs[kMaxThreads];
  uint32_t n = 0;
  const bool planned =
      RestartInterval(ctx) ? PlanRestartRuns(ctx, d, wanted, runs, &n) : PlanIndexRuns(ctx, d, wanted, runs, &n);
  auto* workers = planned ? static_cast<Worker*>(Allocate(ctx, n * sizeof(Worker))) : nullptr;
  if (workers) {
    ctx->state = kStateDecoding;
    *rc = DecodeRuns(ctx, d, runs, n, workers);
    Release(ctx, workers);
  }
  Release(ctx, d.bytes);
  return workers != nullptr;
}

}  // namespace zul::jpeg::dec

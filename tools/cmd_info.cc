// zulcodec info IN.jpg [--json]: header facts of a JPEG file, read by the
// decoder without decoding the image.
#include <cstdio>
#include <cstring>
#include <string>

#include "jpeg/decoder/decoder_progressive_internal.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_json.h"
#include "tools/tool_output.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_stream.h"

namespace {

// Creates a decoder on a JPEG stream, reads header facts from its properties and its context, and
// prints them as text lines or as one JSON object. RunInfo collects the values once for both
// formats, and the two name functions turn codes into words. PrintScans and ScansJson walk the
// same linked list of scans, which hangs off the decoder's context, so they have to run before the
// decoder is destroyed.
const char* SamplingName(MDWord sampling) {
  static const char* const kNames[] = {"4:2:0", "4:2:2", "4:4:0", "4:4:4", "grey", "other", "unknown"};
  // The code is the table index: 1 gives "4:2:2", while 7 and above would run past the end and
  // give "unknown" instead.
  return sampling < 7 ? kNames[sampling] : "unknown";
}

// Codes 0 to 3 index the table, so 2 gives "sequential, several scans". The bound has to grow with
// the table.
const char* ScanModeName(MDWord mode) {
  static const char* const kNames[] = {"sequential", "progressive", "sequential, several scans", "unsupported"};
  return mode < 4 ? kNames[mode] : "unknown";
}

// Progressive and multi-scan files: each scan in file order, its
// components by frame index, spectral band and approximation bits.
void PrintScans(const JpgDecContext* ctx) {
  // Without a scan list the text output has no scan lines at all.
  if (!ctx->multi_scan) return;
  std::printf("scans %u\n", static_cast<unsigned>(ctx->multi_scan->count));
  unsigned k = 1;
  for (const zul::jpeg::dec::JpgDecScan* s = ctx->multi_scan->first; s; s = s->next, ++k) {
    std::printf("scan %u components ", k);
    // Prints positions in the frame, not the component ids of the file, with a comma before each
    // but the first, as in "0,1,2".
    for (uint32_t i = 0; i < s->ncomp; ++i)
      std::printf("%s%u", i ? "," : "", static_cast<unsigned>(s->comp[i]->index));
    const JpgHufReader* r = s->reader;
    std::printf(" ss %d se %d ah %d al %d\n", r->ss, r->se, r->ah, r->al);
  }
}

// The same scans as a JSON array of objects.
std::string ScansJson(const JpgDecContext* ctx) {
  std::string list = "[";
  // There is no null check here as in PrintScans: the caller has to test multi_scan first.
  for (const zul::jpeg::dec::JpgDecScan* s = ctx->multi_scan->first; s; s = s->next) {
    std::string components = "[";
    for (uint32_t i = 0; i < s->ncomp; ++i)
      components += (i ? ", " : "") + std::to_string(s->comp[i]->index);
    const JpgHufReader* r = s->reader;
    zultool::JsonObject scan;
    // The array is finished text, so it goes in through Raw, and its closing bracket is added
    // here.
    scan.Raw("components", components + "]").Number("ss", r->ss).Number("se", r->se);
    scan.Number("ah", r->ah).Number("al", r->al);
    // The list starts as "[", so a size above 1 means that an object is already in it and a comma
    // is due.
    list += (list.size() > 1 ? ", " : "") + scan.Text();
  }
  return list + "]";
}

int RunInfo(int argc, char** argv) {
  zultool::FileArgs args;
  // A value other than 0 is the exit code for bad arguments and is passed on as it is.
  if (const int usage = zultool::ParseFileArgs(argc, argv, &args)) return usage;
  const char* in = args.in;
  const bool json = args.json;
  // Reports a code in the format asked for and returns the exit code, so callers can write `return
  // fail(code)`. It releases nothing: the stream has to be closed before the call.
  auto fail = [json](MLong code) {
    if (json) {
      std::printf("%s\n", zultool::JsonObject().Result(code).Text().c_str());
    } else {
      zultool::PrintResult(code);
    }
    return zultool::kExitFailed;
  };
  HMSTREAM stream = MStreamOpenFromFileS(in, 1);
  if (!stream) return fail(zultool::kOpenFailed);
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  VOG_JPGDECODER decoder = nullptr;
  const MDWord rc = vogJpgDecoderCreate(&decoder, &param);
  if (rc != VOG_JPG_OK) {
    MStreamClose(stream);
    return fail(static_cast<MLong>(rc));
  }
  MDWord size[2], count[2], mcu[2], components, sampling, mode, blocks, rgb;
  // Properties with two values hold the horizontal one first: size[0] is the width, size[1] the
  // height. The MCU size and count follow the same order.
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_IMG_SIZE, size, sizeof size);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_COMPONENTS, &components, sizeof components);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, sizeof sampling);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_SCAN_MODE, &mode, sizeof mode);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_MCU_COUNT, count, sizeof count);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_MCU_SIZE, mcu, sizeof mcu);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &blocks, sizeof blocks);
  vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_RGB_COMPONENTS, &rgb, sizeof rgb);
  // This value comes from the decoder's context and not from a property, hence the cast of the
  // handle.
  const uint32_t restart = zul::jpeg::dec::RestartInterval(static_cast<JpgDecContext*>(decoder));
  if (json) {
    zultool::JsonObject object;
    object.Number("width", size[0]).Number("height", size[1]).Number("components", components);
    object.Bool("rgb", rgb != 0).Number("sampling", sampling).String("sampling_name", SamplingName(sampling));
    object.Number("scan_mode", mode).String("scan_mode_name", ScanModeName(mode));
    object.Number("restart_interval", restart).Numbers("mcu_size", {mcu[0], mcu[1]});
    object.Numbers("mcu_count", {count[0], count[1]}).Number("blocks_per_mcu", blocks);
    const auto* ctx = static_cast<const JpgDecContext*>(decoder);
    // The key is left out when there is no scan list. ScansJson relies on this test.
    if (ctx->multi_scan) object.Raw("scans", ScansJson(ctx));
    // Success adds result 0, so a caller finds a result in the object whether the command worked
    // or failed.
    object.Result(0);
    std::printf("%s\n", object.Text().c_str());
  } else {
    std::printf("width %u\nheight %u\ncomponents %u%s\n", static_cast<unsigned>(size[0]),
                static_cast<unsigned>(size[1]), static_cast<unsigned>(components), rgb ? " (RGB)" : "");
    std::printf("sampling %u (%s)\nscan mode %u (%s)\nrestart interval %u\n", static_cast<unsigned>(sampling),
                SamplingName(sampling), static_cast<unsigned>(mode), ScanModeName(mode), restart);
    std::printf("mcu size %ux%u\nmcu count %ux%u\nblocks per mcu %u\n", static_cast<unsigned>(mcu[0]),
                static_cast<unsigned>(mcu[1]), static_cast<unsigned>(count[0]), static_cast<unsigned>(count[1]),
                static_cast<unsigned>(blocks));
    // Reads the scan list inside the decoder, so it has to stay above the destroy call.
    PrintScans(static_cast<const JpgDecContext*>(decoder));
  }
  vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  return zultool::kExitOk;
}

}  // namespace

ZUL_TOOL_COMMAND(info, "info", RunInfo,
                 "info IN.jpg [--json]\n"
                 "  Header facts read by the decoder without decoding the image; --json prints\n"
                 "  one object with \"result\".")

// zulcodec index IN.jpg -o INDEX [--interval N | --budget BYTES]: builds the
// random-access index of a sequential image at once and writes the block
// the decoder hands out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jpeg/common/jpg_index_format_internal.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_stream.h"

namespace {

// Has a decoder index a JPEG stream in one go, prints three facts about the resulting block and
// saves the block to a file. RunIndex checks the arguments and opens the stream, BuildIndex drives
// the decoder through its properties, and RunIndex then reads and writes the block. It does so
// while the decoder still exists, and nothing here frees the block itself.
constexpr MDWord kDefaultBudget = 10485760;

// The index block of the decoder: interval, entries, size, result.
MDWord BuildIndex(MHandle stream, MDWord interval, MDWord budget, VOG_JPGDECODER* decoder,
                  VOG_JpgIndexMemory* block) {
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  param.dwIndexInterval = interval;
  MDWord rc = vogJpgDecoderCreate(decoder, &param);
  // Interval 0 means none was given, and only then is the budget sent. With --interval 50 the
  // decoder gets 50 and no budget.
  if (rc == VOG_JPG_OK && interval == 0)
    rc = vogJpgDecoderSetProp(*decoder, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &budget, sizeof budget);
  MDWord unused = 0;
  // Reading this property starts the build, with a dummy value of size 0. It has to come before
  // the block is fetched.
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(*decoder, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, 0);
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(*decoder, VX_JPG_DECODER_PROP_INDEX, block, sizeof *block);
  return rc;
}

int RunIndex(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  MDWord interval = 0, budget = kDefaultBudget;
  bool have_interval = false, have_budget = false;
  for (int i = 1; i < argc; ++i) {
    // An option that comes last without its value fails this test and ends up as an unexpected
    // argument.
    if (std::strcmp(argv[i], "--interval") == 0 && i + 1 < argc) {
      interval = static_cast<MDWord>(std::strtoul(argv[++i], nullptr, 10));
      have_interval = true;
    } else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc) {
      budget = static_cast<MDWord>(std::strtoul(argv[++i], nullptr, 10));
      have_budget = true;
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (!in && argv[i][0] != '-') {
      in = argv[i];
    } else {
      return zultool::UsageError(std::string("unexpected argument ") + argv[i]);
    }
  }
  if (!in || !out) return zultool::UsageError("needs IN.jpg -o INDEX");
  if (have_interval && have_budget) return zultool::UsageError("--interval and --budget exclude each other");
  // BuildIndex takes 0 as "no interval". strtoul also returns 0 for text that is no number, so
  // that is refused here too.
  if (have_interval && interval == 0) return zultool::UsageError("--interval takes a count above 0");
  HMSTREAM stream = MStreamOpenFromFileS(in, 1);
  if (!stream) {
    zultool::PrintResult(zultool::kOpenFailed);
    return zultool::kExitFailed;
  }
  VOG_JPGDECODER decoder = nullptr;
  VOG_JpgIndexMemory block = {0, nullptr};
  const MDWord rc = BuildIndex(stream, interval, budget, &decoder, &block);
  int exit_code = rc == VOG_JPG_OK ? 0 : 1;
  if (rc == VOG_JPG_OK) {
    namespace fmt = zul::jpeg::index;
    const auto* bytes = static_cast<const uint8_t*>(block.pMemory);
    std::printf("interval %u\nentries %u\nbytes %u\n", static_cast<unsigned>(fmt::Load32(bytes + fmt::kIntervalOffset)),
                static_cast<unsigned>(fmt::Load32(bytes + fmt::kEntriesOffset)), static_cast<unsigned>(block.dwSize));
    FILE* f = std::fopen(out, "wb");
    // False for a failed open as well as for a short write, so one message serves both.
    const bool written = f && std::fwrite(bytes, 1, block.dwSize, f) == block.dwSize;
    if (f && std::fclose(f) != 0) exit_code = 1;
    if (!written) {
      std::fprintf(stderr, "cannot write %s\n", out);
      exit_code = 1;
    }
  }
  zultool::PrintResult(static_cast<MLong>(rc));
  // Null if the decoder was not created. It is destroyed before the stream it was opened on.
  if (decoder) vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  return exit_code;
}

}  // namespace

ZUL_TOOL_COMMAND(index, "index", RunIndex, "index IN.jpg -o INDEX [--interval N | --budget BYTES]")

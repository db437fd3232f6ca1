// zulcodec xmp IN.jpg: prints the photo-fix settings of IN's XMP packet.
// zulcodec xmp-set IN.jpg KEY=VALUE ... [-o OUT.jpg] [--force]: sets them.
// Keys are the settings' names, values decimal 32-bit integers; settings not
// given keep IN's when IN holds a photo-fix packet, else 0. A packet another
// program wrote is refused without --force: the fixed template would erase
// its other properties.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/photo_fix_internal.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "tools/tool_photo_fix.h"
#include "zul/zul_metadata.h"

namespace {

using zul::meta::kPhotoFixSettings;
using zul::meta::PhotoFixSetting;

constexpr MLong kNoPacket = zultool::kNoPhotoFixPacket;

using Packet = zultool::PhotoFixPacket;

// IN's settings and what its packet is; 0 or the library's failure code.
MLong ReadSettings(zultool::ByteBuffer& file, PhotoFixInfo* info, Packet* packet) {
  // Relies on ReadInput having refused files over INT32_MAX bytes, so the size fits the cast. The
  // code 4 is the one ResultName calls "out of memory".
  HMSTREAM stream = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size));
  if (stream == nullptr) return 4;
  const MLong result = zultool::ReadPhotoFix(stream, info, packet);
  MStreamClose(stream);
  return result;
}

// Reads the file and reports a failure under the given subcommand's name. A file too large for a
// 32-bit length gives 2, "invalid argument", which protects the later casts to MLong.
MLong ReadInput(const char* command, const std::string& in, zultool::ByteBuffer* file) {
  MLong result = zultool::ReadWholeFile(in, file);
  if (result == 0 && file->size > INT32_MAX) result = 2;
  if (result != 0) std::fprintf(stderr, "zulcodec %s: cannot read %s\n", command, in.c_str());
  return result;
}

void ExplainNoPacket(const char* command, const std::string& in, Packet packet) {
  if (packet == Packet::kForeign) {
    std::fprintf(stderr, "zulcodec %s: the XMP packet of %s is not a photo-fix packet\n", command, in.c_str());
  } else {
    std::fprintf(stderr, "zulcodec %s: %s holds no XMP packet\n", command, in.c_str());
  }
}

int RunXmp(int argc, char** argv) {
  if (argc != 2) return zultool::UsageError("needs IN.jpg");
  const std::string in = argv[1];
  // A lone "-" is not taken as an option; it goes on as a file name.
  if (in.size() > 1 && in[0] == '-') return zultool::UsageError("unknown option " + in);
  zultool::ByteBuffer file;
  PhotoFixInfo info{};
  Packet packet = Packet::kNone;
  MLong result = ReadInput("xmp", in, &file);
  if (result == 0) result = ReadSettings(file, &info, &packet);
  // Printing needs a photo-fix packet, so a missing packet and a foreign one both fail with
  // kNoPacket; only the message differs.
  if (result == 0 && packet != Packet::kPhotoFix) {
    ExplainNoPacket("xmp", in, packet);
    result = kNoPacket;
  }
  if (result != 0) {
    zultool::PrintResult(result);
    return zultool::kExitFailed;
  }
  for (const PhotoFixSetting& setting : kPhotoFixSettings) {
    // `field` is a pointer to a PhotoFixInfo member, so the table alone decides which settings are
    // printed and in what order.
    std::printf("%s=%ld\n", setting.name, static_cast<long>(info.*setting.field));
  }
  return zultool::kExitOk;
}

// Matches the name exactly, including case. The result points into kPhotoFixSettings and needs no
// freeing; nullptr means an unknown name.
const PhotoFixSetting* FindSetting(const std::string& name) {
  for (const PhotoFixSetting& setting : kPhotoFixSettings) {
    if (name == setting.name) return &setting;
  }
  return nullptr;
}

// A decimal 32-bit integer: an optional sign, then digits only.
bool ParseValue(const std::string& text, MLong* value) {
  // The character test also rejects leading blanks, which strtoll would skip. The next test allows
  // a sign only in first place, so "1-2" fails.
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
  if (text.find_first_of("+-", 1) != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // A lone "+" gets this far, but strtoll converts nothing and leaves `end` on the sign.
  // 2147483648 is refused, while -2147483648 is accepted.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<MLong>(v);
  return true;
}

// One KEY=VALUE from the command line, kept until IN's present settings have been read, so that it
// can be laid over them.
struct Assignment {
  const PhotoFixSetting* setting;
  MLong value;
};

int RunXmpSet(int argc, char** argv) {
  std::string in, out;
  bool force = false;
  std::vector<Assignment> assignments;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o") {
      if (++i >= argc) return zultool::UsageError("-o needs a file");
      out = argv[i];
    } else if (arg == "--force") {
      force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return zultool::UsageError("unknown option " + arg);
    } else if (in.empty()) {
      in = arg;
    } else {
      // The first plain argument was IN; each later one must be KEY=VALUE, split at its first '='.
      // "Contrast=-5" gives "Contrast" and "-5". Without a '=' the setting is null and the same
      // usage error follows.
      const size_t eq = arg.find('=');
      const PhotoFixSetting* setting = eq == std::string::npos ? nullptr : FindSetting(arg.substr(0, eq));
      if (setting == nullptr) return zultool::UsageError("unknown setting in '" + arg + "'");
      MLong value = 0;
      if (!ParseValue(arg.substr(eq + 1), &value)) {
        return zultool::UsageError("'" + arg + "' needs a decimal 32-bit value");
      }
      assignments.push_back({setting, value});
    }
  }
  if (in.empty() || assignments.empty()) return zultool::UsageError("needs IN.jpg and KEY=VALUE");
  // Without -o the result replaces IN. Its bytes are fully in memory before WriteOutput runs.
  if (out.empty()) out = in;

  zultool::ByteBuffer file;
  PhotoFixInfo info{};
  Packet packet = Packet::kNone;
  MLong result = ReadInput("xmp-set", in, &file);
  if (result == 0) result = ReadSettings(file, &info, &packet);
  // Unlike xmp, a file with no packet is accepted here. A foreign packet needs --force, and `info`
  // is then cleared so that the settings not given become 0.
  if (result == 0 && packet == Packet::kForeign) {
    if (force) {
      info = PhotoFixInfo{};
    } else {
      std::fprintf(stderr,
                   "zulcodec xmp-set: the XMP packet of %s is not a photo-fix packet; --force replaces it and "
                   "its other properties\n",
                   in.c_str());
      result = kNoPacket;
    }
  }
  if (result != 0) {
    zultool::PrintResult(result);
    return zultool::kExitFailed;
  }
  // Applied in command-line order, so the last of a repeated key wins: Contrast=1 Contrast=2
  // leaves 2.
  for (const Assignment& a : assignments) info.*(a.setting->field) = a.value;
  // The edit runs on a temporary file or a memory copy, so if the packet cannot be placed, OUT is
  // left as it was.
  const zultool::OutputResult written =
      zultool::WriteOutput(out, file.data(), file.size, [&info](HMSTREAM edited) -> MLong {
        return MExif_AddPhotoFixInfoToJpegFile(edited, &info);
      });
  zultool::PrintResult(written.code);
  if (written.code != 0) {
    if (written.code == zultool::kOutputWriteFailed) {
      std::fprintf(stderr, "zulcodec xmp-set: cannot write %s\n", out.c_str());
    } else {
      std::fprintf(stderr, "zulcodec xmp-set: the packet could not be placed in %s; nothing written\n", in.c_str());
    }
    return zultool::kExitFailed;
  }
  std::printf("size %lld\n", static_cast<long long>(written.size));
  return zultool::kExitOk;
}

}  // namespace

ZUL_TOOL_COMMAND(xmp, "xmp", RunXmp, "xmp IN.jpg")
ZUL_TOOL_COMMAND(xmp_set, "xmp-set", RunXmpSet,
                 "xmp-set IN.jpg KEY=VALUE ... [-o OUT.jpg] [--force]\n"
                 "  KEY is RedHue, GreenHue, BlueHue, Saturation, Brightness, Contrast, ContrastMin,\n"
                 "  Sharpness, Shadows, FillLight, ColorNoiseReduction, Zoom, RotDegree, Cropleft,\n"
                 "  Croptop, Cropright or Cropbottom; VALUE a decimal 32-bit integer. Settings not\n"
                 "  given keep IN's. --force replaces an XMP packet another program wrote.")

// Reading the EXIF of the fifteen camera files: as whole processes
// (zulcodec exif, exiv2 -pa, exiftool -j -n -a -G1 and the floor /bin/true,
// interleaved, the median of each file), one process per tool over all
// fifteen, and in process our reader from memory and from a file beside
// libexiv2's readMetadata from memory. The EXIF object's whole read of each
// camera file (init, every tag and the thumbnail read out, the APP1 block
// built by the lock) beside libexiv2's (readMetadata, every datum and the
// thumbnail copied out, the EXIF block encoded), interleaved file by file,
// the median of each. Then the photo-fix packet set in a
// 12 MP camera-like file (4000 x 3000, cjpeg) held in memory, growing a file
// without one and in place over one as long: MExif_AddPhotoFixInfoToJpegFile
// beside libexiv2 setting the seventeen Xmp.crs properties and writing the
// file back, each ending with the edited file in a vector of the caller's,
// interleaved, the median of each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "bench/camera_inputs.h"
#include "metadata/exif_tags_internal.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCameraFiles[] = {
    "Nikon_D70.jpg",           "PaintTool_sample.jpg",       "exif-org_canon-ixus.jpg",
    "exif-org_fujifilm-finepix40i.jpg", "exif-org_kodak-dc210.jpg", "exif-org_kodak-dc240.jpg",
    "exif-org_nikon-e950.jpg", "exif-org_olympus-c960.jpg",  "exif-org_ricoh-rdc5300.jpg",
    "exif-org_sanyo-vpcg250.jpg", "exif-org_sony-d700.jpg",  "gps_DSCN0010.jpg",
    "long_description.jpg",    "tests_32-lens_data.jpg",     "xmp_BlueSquare.jpg",
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program with its output discarded; the wall time in seconds, or -1
// when it could not run or failed.
double TimeProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double t = Seconds(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

struct Tool {
  const char* name;
  std::vector<std::string> command;  // the file names follow
};

// Per-call seconds of `body`, repeated until a quarter of a second passed.
template <typename Body>
double PerCall(Body body) {
  long calls = 0;
  const Clock::time_point start = Clock::now();
  do {
    body();
    ++calls;
  } while (Seconds(start) < 0.25);
  return Seconds(start) / static_cast<double>(calls);
}

// Ours: the EXIF object over a camera file in memory; every tag the record
// holds and the thumbnail read out, the APP1 block built. The bytes read.
size_t OursRead(std::vector<uint8_t>& file, std::vector<uint8_t>& value) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size()));
  HMEXIF exif = nullptr;
  size_t bytes = 0;
  if (MExif_Create(nullptr, &exif) == 0 && MExif_InitFromStream(exif, s) == 0) {
    auto read = [&](MDWord tag) {
      MDWord size = 0;
      if (MExif_GetFieldData(exif, tag, nullptr, &size) != 0 || size == 0) return;
      if (value.size() < size) value.resize(size);
      if (MExif_GetFieldData(exif, tag, value.data(), &size) == 0) bytes += size;
    };
    for (const zul::meta::TagInfo& row : zul::meta::kTagTable) read(row.field_tag);
    read(ME_TAG_THUMBNAIL);
    MByte* block = nullptr;
    MLong size = 0;
    if (MExif_LockExifData(exif, &block, &size) == 0) bytes += static_cast<size_t>(size);
    MExif_UnLockExifData(exif);
  }
  MExif_Destroy(exif);
  MStreamClose(s);
  return bytes;
}

// libexiv2: the file read from memory, every EXIF datum and the thumbnail
// copied out, the EXIF block encoded. The bytes read.
size_t Exiv2Read(const std::vector<uint8_t>& file, std::vector<uint8_t>& value) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  const Exiv2::ExifData& exif = image->exifData();
  size_t bytes = 0;
  for (const Exiv2::Exifdatum& datum : exif) {
    if (value.size() < datum.size()) value.resize(datum.size());
    bytes += static_cast<size_t>(datum.copy(value.data(), Exiv2::littleEndian));
  }
  const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(exif).copy();
  bytes += static_cast<size_t>(thumb.size_);
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return bytes + blob.size();
}

// Both reads of every camera file, interleaved: per round and file a batch
// of calls on each side. The per-file medians, summed over the files.
void ReadRows(std::vector<std::vector<uint8_t>>& files) {
  constexpr int kRounds = 15, kBatch = 20;
  std::vector<uint8_t> value;
  std::vector<std::vector<double>> ours(files.size()), exiv2(files.size());
  for (int round = 0; round < kRounds; ++round) {
    for (size_t f = 0; f < files.size(); ++f) {
      Clock::time_point start = Clock::now();
      for (int i = 0; i < kBatch; ++i) OursRead(files[f], value);
      ours[f].push_back(Seconds(start) / kBatch);
      start = Clock::now();
      for (int i = 0; i < kBatch; ++i) Exiv2Read(files[f], value);
      exiv2[f].push_back(Seconds(start) / kBatch);
    }
  }
  double o = 0, e = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    o += Median(ours[f]);
    e += Median(exiv2[f]);
  }
  std::printf("EXIF object read of the %zu camera files (init, every tag, thumbnail, lock), sum of per-file medians "
              "of %d interleaved rounds\n",
              files.size(), kRounds);
  std::printf("  ours %8.1f us   libexiv2 %8.1f us   exiv2 / ours %.1f\n", o * 1e6, e * 1e6, e / o);
}

const char* const kSettingNames[] = {"RedHue",    "GreenHue",  "BlueHue",   "Saturation",          "Brightness",
                                     "Contrast",  "ContrastMin", "Sharpness", "Shadows",           "FillLight",
                                     "ColorNoiseReduction", "Zoom", "RotDegree", "Cropleft",        "Croptop",
                                     "Cropright", "Cropbottom"};

// Ours: the file copied into a memory stream (growable, or over a buffer of
// its size for the edit in place) and the packet set.
std::vector<uint8_t> OursSet(const std::vector<uint8_t>& file, const PhotoFixInfo& info, bool in_place) {
  std::vector<uint8_t> out;
  HMSTREAM s = nullptr;
  if (in_place) {
    out = file;
    s = MStreamOpenFromMemoryBlock(out.data(), static_cast<MLong>(out.size()));
  } else {
    s = MStreamOpenFromMemoryBlock(nullptr, 0);
    MStreamWrite(s, file.data(), static_cast<MLong>(file.size()));
  }
  const MRESULT result = MExif_AddPhotoFixInfoToJpegFile(s, &info);
  if (!in_place) {
    out.resize(static_cast<size_t>(MStreamGetSize(s)));
    MStreamSeek(s, STREAM_SEEK_BEGIN, 0);
    MStreamRead(s, out.data(), static_cast<MLong>(out.size()));
  }
  MStreamClose(s);
  if (result != 0) out.clear();
  return out;
}

size_t Exiv2Set(const std::vector<uint8_t>& file, const PhotoFixInfo& info) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
  image->readMetadata();
  Exiv2::XmpData& xmp = image->xmpData();
  const MLong* values = &info.RedHue;
  for (int i = 0; i < 17; ++i) xmp[std::string("Xmp.crs.") + kSettingNames[i]] = static_cast<int32_t>(values[i]);
  image->writeMetadata();
  // The edited file handed to the caller, as ours is: copied once out of
  // the memory it was written to.
  Exiv2::BasicIo& io = image->io();
  const Exiv2::byte* bytes = io.mmap();
  const std::vector<uint8_t> result(bytes, bytes + io.size());
  io.munmap();
  return result.size();
}

int PhotoFixRows() {
  const std::vector<uint8_t> plain = zulbench::CjpegEncode(zulbench::BuildMosaic(4000, 3000), 90);
  if (plain.empty()) {
    std::fprintf(stderr, "metadata_bench: the 12 MP input needs cjpeg (libjpeg-turbo-progs)\n");
    return 1;
  }
  PhotoFixInfo info{};
  MLong* values = &info.RedHue;
  for (int i = 0; i < 17; ++i) values[i] = i * 7 - 50;
  const std::vector<uint8_t> with_packet = OursSet(plain, info, false);
  if (with_packet.empty()) {
    std::fprintf(stderr, "metadata_bench: MExif_AddPhotoFixInfoToJpegFile failed\n");
    return 1;
  }
  std::printf("photo-fix packet in a 12 MP file (%zu bytes), median of 15 interleaved runs\n", plain.size());
  for (bool in_place : {false, true}) {
    const std::vector<uint8_t>& file = in_place ? with_packet : plain;
    std::vector<double> ours, exiv2;
    for (int i = 0; i < 15; ++i) {
      Clock::time_point start = Clock::now();
      if (OursSet(file, info, in_place).empty()) return 1;
      ours.push_back(Seconds(start));
      start = Clock::now();
      if (Exiv2Set(file, info) == 0) return 1;
      exiv2.push_back(Seconds(start));
    }
    const double o = Median(ours), e = Median(exiv2);
    std::printf("  %-9s ours %8.3f ms   libexiv2 %8.3f ms   exiv2 / ours %.1f\n", in_place ? "in place" : "growing",
                o * 1e3, e * 1e3, e / o);
  }
  return 0;
}

}  // namespace

int main() {
  const std::string dir = std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/camera/";
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : kCameraFiles) {
    paths.push_back(dir + name);
    std::ifstream in(paths.back(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (files.back().empty()) {
      std::fprintf(stderr, "metadata_bench: cannot read %s\n", paths.back().c_str());
      return 1;
    }
  }
  const std::vector<Tool> tools = {
      {"/bin/true", {"/bin/true"}},
      {"zulcodec exif", {ZUL_TOOL, "exif"}},
      {"exiv2 -pa", {"exiv2", "-pa"}},
      {"exiftool -j -n -a -G1", {"exiftool", "-j", "-n", "-a", "-G1"}},
  };

  // Whole processes, one file each, interleaved over tools and files.
  constexpr int kRounds = 5;
  std::vector<std::vector<std::vector<double>>> times(
      tools.size(), std::vector<std::vector<double>>(paths.size()));
  for (int round = 0; round < kRounds; ++round) {
    for (size_t f = 0; f < paths.size(); ++f) {
      for (size_t t = 0; t < tools.size(); ++t) {
        std::vector<std::string> args = tools[t].command;
        if (t > 0) args.push_back(paths[f]);
        const double s = TimeProcess(args);
        if (s < 0) {
          std::fprintf(stderr, "metadata_bench: %s failed on %s (is it installed?)\n", tools[t].name,
                       paths[f].c_str());
          return 1;
        }
        times[t][f].push_back(s);
      }
    }
  }
  std::printf("process per file (median of %d runs, mean over %zu files)\n", kRounds, paths.size());
  std::vector<double> per_file(tools.size());
  for (size_t t = 0; t < tools.size(); ++t) {
    double sum = 0;
    for (size_t f = 0; f < paths.size(); ++f) sum += Median(times[t][f]);
    per_file[t] = sum / static_cast<double>(paths.size());
    std::printf("  %-24s %8.3f ms   above the floor %8.3f ms\n", tools[t].name, per_file[t] * 1e3,
                (per_file[t] - per_file[0]) * 1e3);
  }
  const double ours = per_file[1] - per_file[0];
  std::printf("  (exiv2 - floor) / (ours - floor)     %.2f\n", (per_file[2] - per_file[0]) / ours);
  std::printf("  (exiftool - floor) / (ours - floor)  %.2f\n", (per_file[3] - per_file[0]) / ours);

  std::printf("one process over all %zu files (median of 3 runs)\n", paths.size());
  for (size_t t = 1; t < tools.size(); ++t) {
    std::vector<std::string> args = tools[t].command;
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(TimeProcess(args));
    std::printf("  %-24s %8.3f ms\n", tools[t].name, Median(runs) * 1e3);
  }

  // In process, per file read.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  const double from_memory = PerCall([&] {
    for (std::vector<uint8_t>& file : files) {
      HMSTREAM s = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size()));
      ExifInfo* info = nullptr;
      MeGetExifInfo(s, &info, 1);
      MeFreeExifInfo(info);
      MStreamClose(s);
    }
  }) / static_cast<double>(files.size());
  const double from_file = PerCall([&] {
    for (const std::string& path : paths) {
      HMSTREAM s = MStreamOpenFromFileS(path.c_str(), STREAM_MODE_READ);
      ExifInfo* info = nullptr;
      MeGetExifInfo(s, &info, 1);
      MeFreeExifInfo(info);
      MStreamClose(s);
    }
  }) / static_cast<double>(files.size());
  const double exiv2 = PerCall([&] {
    for (const std::vector<uint8_t>& file : files) {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), static_cast<long>(file.size()));
      image->readMetadata();
    }
  }) / static_cast<double>(files.size());
  std::printf("in process, per file\n");
  std::printf("  MeGetExifInfo from memory  %8.2f us\n", from_memory * 1e6);
  std::printf("  MeGetExifInfo from a file  %8.2f us\n", from_file * 1e6);
  std::printf("  libexiv2 readMetadata      %8.2f us   exiv2 / ours (memory) %.1f\n", exiv2 * 1e6,
              exiv2 / from_memory);
  ReadRows(files);
  return PhotoFixRows();
}

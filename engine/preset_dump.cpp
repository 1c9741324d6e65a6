// The parameter dump: 25 parameters as a call of the kit's preset function, for pasting into
// the program's factory presets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/mevox.h"

namespace {

enum PresetDumpKind { kDumpInteger = 2, kDumpReal = 4 };

struct PresetDumpRow {
  const char* identifier;
  int param;
  PresetDumpKind kind;
  const char* format;
};

constexpr PresetDumpRow kPresetDumpRows[] = {
    {"kMode", kMode, kDumpInteger, "%d"},
    {"kLinkChannel", kLinkChannel, kDumpInteger, "%d"},
    {"kLatency", kLatency, kDumpInteger, "%d"},
    {"kRMS_Mode", kRMS_Mode, kDumpInteger, "%d"},
    {"kRMS_Window", kRMS_Window, kDumpInteger, "%d"},
    {"kActive", kActive, kDumpInteger, "%d"},
    {"kRefLevel", kRefLevel, kDumpReal, "%.1lf"},
    {"kDriveFX", kDriveFX, kDumpReal, "%.1lf"},
    {"kABFX", kABFX, kDumpInteger, "%d"},
    {"kLevelMatch", kLevelMatch, kDumpInteger, "%d"},
    {"kInverseMatch", kInverseMatch, kDumpInteger, "%d"},
    {"kDeltaMonitor", kDeltaMonitor, kDumpInteger, "%d"},
    {"kDisableStoreGainDiff", kDisableStoreGainDiff, kDumpInteger, "%d"},
    {"kStoreSetFlag0", kStoreSetFlag0, kDumpInteger, "%d"},
    {"kStorePostGain0", kStorePostGain0, kDumpReal, "%.1lf"},
    {"kStoreDrive0", kStoreDrive0, kDumpReal, "%.1lf"},
    {"kStoreSetFlag1", kStoreSetFlag1, kDumpInteger, "%d"},
    {"kStorePostGain1", kStorePostGain1, kDumpReal, "%.1lf"},
    {"kStoreDrive1", kStoreDrive1, kDumpReal, "%.1lf"},
    {"kStoreSetFlag2", kStoreSetFlag2, kDumpInteger, "%d"},
    {"kStorePostGain2", kStorePostGain2, kDumpReal, "%.1lf"},
    {"kStoreDrive2", kStoreDrive2, kDumpReal, "%.1lf"},
    {"kStoreSetFlag3", kStoreSetFlag3, kDumpInteger, "%d"},
    {"kStorePostGain3", kStorePostGain3, kDumpReal, "%.1lf"},
    {"kStoreDrive3", kStoreDrive3, kDumpReal, "%.1lf"},
};
constexpr int kPresetDumpRowCount = sizeof kPresetDumpRows / sizeof kPresetDumpRows[0];
static_assert(kPresetDumpRowCount == 25, "25 rows");

// Opens path for writing as a regular file only: no link is followed, and a FIFO or device
// planted there neither blocks the editor nor receives the dump.
FILE* OpenRegularFileForWriting(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

// A parameter's value truncated toward zero; parameter ranges lie well inside int.
int TruncatedInt(double value) {
  if (!(std::fabs(value) < 2147483647.0)) return 0;
  return static_cast<int>(value);
}

}  // namespace

void Mevox::WritePresetDump(const WDL_String& folder) {
  // Only into a folder: an empty path would write beside whatever the host's working folder is.
  const int length = folder.GetLength();
  if (length == 0 || folder.Get()[length - 1] != '/') return;
  const std::string path = std::string(folder.Get()) + "preset.txt";
  FILE* file = OpenRegularFileForWriting(path.c_str());
  if (!file) return;
  std::fprintf(file, "%s\n", "MakePresetFromNamedParams(\"xxx\",");
  std::fprintf(file, "\t\t\t\t\t\t\t%d,\n", kPresetDumpRowCount);
  for (int r = 0; r < kPresetDumpRowCount; ++r) {
    const PresetDumpRow& row = kPresetDumpRows[r];
    std::fprintf(file, "\t\t\t\t\t\t\t%s,", row.identifier);
    std::fputs("\t\t\t\t", file);
    const double value = ParamAt(row.param)->Value();
    if (row.kind == kDumpInteger) std::fprintf(file, "%d", TruncatedInt(value));
    else std::fprintf(file, "%.1lf", value);
    std::fputs(r + 1 < kPresetDumpRowCount ? ",\n" : "\n", file);
  }
  std::fprintf(file, "\t\t\t\t\t\t\t%s\n", ");");
  std::fclose(file);
}

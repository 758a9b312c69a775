// The system calls that --same-content and --move add to a batch run, and
// nothing else, for bench/upload_workflow.sh: what any program must spend
// on top of the run without the option.
//
//   upload_floor stat DIRECTORY   the directory listed and every entry's
//                                 size read, by fstatat through one descriptor
//                                 of it (the download directory's sizes that
//                                 --same-content needs)
//   upload_floor rename FROM TO   every entry of FROM renamed into TO, never
//                                 replacing (renameat2 RENAME_NOREPLACE), through
//                                 descriptors of both (what --move does on one
//                                 file system)
//
// For rename the listing is done first and is not counted: the run without
// the option lists the upload directory already. On stdout: the CPU
// milliseconds (user + system, getrusage) of the calls alone, and how many
// entries there were.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> Names(const char* directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory);
  if (dir == nullptr) return names;
  for (dirent* entry; (entry = readdir(dir)) != nullptr;)
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stat = argc == 3 && std::strcmp(argv[1], "stat") == 0;
  const bool rename = argc == 4 && std::strcmp(argv[1], "rename") == 0;
  if (!stat && !rename) {
    std::fprintf(stderr, "usage: upload_floor stat DIRECTORY | upload_floor rename FROM TO\n");
    return 2;
  }
  const double listed = CpuSeconds();
  const std::vector<std::string> names = Names(argv[2]);
  int from = open(argv[2], O_RDONLY | O_DIRECTORY);
  int to = rename ? open(argv[3], O_RDONLY | O_DIRECTORY) : -1;
  if (from < 0 || (rename && to < 0)) return 1;
  const double start = stat ? listed : CpuSeconds();
  long failed = 0;
  long long bytes = 0;
  for (const std::string& name : names) {
    if (stat) {
      struct stat facts {};
      if (fstatat(from, name.c_str(), &facts, 0) < 0) ++failed;
      bytes += facts.st_size;
    } else if (renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) < 0) {
      ++failed;
    }
  }
  const double spent = CpuSeconds() - start;
  std::printf("%.3f %zu\n", spent * 1000, names.size());
  return failed == 0 && bytes >= 0 ? 0 : 1;
}

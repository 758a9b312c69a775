// The cost floor of a batch run, for bench/batch_run.sh: what any program
// doing the run must do, and nothing more. It lists the scan directory and
// stats every entry (how a file's size and date are read), reads every input
// file once, and writes the bytes the run writes (OUTPUT-SOURCE) in one go.
//
//   batch_floor DIRECTORY OUTPUT-SOURCE OUTPUT INPUT...

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ReadWhole(const char* path) {
  std::string bytes;
  int fd = open(path, O_RDONLY);
  if (fd < 0) return bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: batch_floor DIRECTORY OUTPUT-SOURCE OUTPUT INPUT...\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == nullptr) return 1;
  long total = 0;
  std::string path = std::string(argv[1]) + "/";
  for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
    struct stat info;
    if (stat((path + entry->d_name).c_str(), &info) == 0) total += info.st_size;
  }
  closedir(dir);
  std::size_t read = 0;
  for (int i = 4; i < argc; ++i) read += ReadWhole(argv[i]).size();
  std::string output = ReadWhole(argv[2]);  // stands for the bytes the run builds
  int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0 || write(out, output.data(), output.size()) != static_cast<ssize_t>(output.size())) return 1;
  close(out);
  return total >= 0 && read > 0 ? 0 : 1;
}

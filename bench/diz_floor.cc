// The cost floor of reading descriptions from archives, for
// bench/batch_diz.sh: every file of a directory opened with libarchive (its
// ZIP reader only), walked to its FILE_ID.DIZ and that member read into
// memory; nothing else (no text derived, no listing, no record).
//
//   build/diz_floor DIRECTORY      prints the files and member bytes read

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: diz_floor DIRECTORY\n");
    return 64;
  }
  DIR* directory = opendir(argv[1]);
  if (directory == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  long files = 0;
  long long memberBytes = 0;
  char chunk[8192];
  while (dirent* found = readdir(directory)) {
    if (found->d_name[0] == '.') continue;
    const std::string path = std::string(argv[1]) + "/" + found->d_name;
    archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    if (archive_read_open_filename(reader, path.c_str(), 64 * 1024) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        if (strcasecmp(archive_entry_pathname(entry), "FILE_ID.DIZ") != 0) continue;
        for (la_ssize_t got; (got = archive_read_data(reader, chunk, sizeof chunk)) > 0;) memberBytes += got;
        break;
      }
    }
    archive_read_free(reader);
    ++files;
  }
  closedir(directory);
  std::printf("%ld files, %lld member bytes\n", files, memberBytes);
  return 0;
}

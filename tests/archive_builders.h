#ifndef TAGLIS_TESTS_ARCHIVE_BUILDERS_H_
#define TAGLIS_TESTS_ARCHIVE_BUILDERS_H_

// Archives made in memory for the tests, the benchmarks and nothing else:
// ZIP and 7z by libarchive's own writer; LHA, CAB and RAR, which it cannot
// write, byte by byte in their simplest stored forms; and, for the formats
// and methods only their own tools write, by Debian's archivers run in a
// folder (RunTool), when they are installed.

#include <archive.h>
#include <archive_entry.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace taglis::testing {

struct ArchiveMember {
  std::string path;
  std::string bytes;
  enum Kind { File, Directory, Symlink } kind = File;
};

enum class WrittenFormat { Zip, ZipStored, ZipEncrypted, SevenZip };

inline std::string WriteArchive(WrittenFormat format, const std::vector<ArchiveMember>& members) {
  struct Sink {
    static la_ssize_t Write(archive*, void* data, const void* buffer, size_t length) {
      static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
      return static_cast<la_ssize_t>(length);
    }
  };
  std::string out;
  archive* writer = archive_write_new();
  if (format == WrittenFormat::SevenZip) {
    archive_write_set_format_7zip(writer);
  } else {
    archive_write_set_format_zip(writer);
    if (format == WrittenFormat::ZipStored) archive_write_set_options(writer, "zip:compression=store");
    if (format == WrittenFormat::ZipEncrypted) {
      archive_write_set_options(writer, "zip:encryption=zipcrypt");
      archive_write_set_passphrase(writer, "secret");
    }
  }
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &out, nullptr, Sink::Write, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer));
  }
  for (const ArchiveMember& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.path.c_str());
    archive_entry_set_mtime(entry, 638000000, 0);
    if (m.kind == ArchiveMember::Directory) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (m.kind == ArchiveMember::Symlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, m.bytes.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(m.bytes.size()));
    }
    archive_write_header(writer, entry);
    if (m.kind == ArchiveMember::File && !m.bytes.empty()) archive_write_data(writer, m.bytes.data(), m.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

inline void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// CRC-16 (polynomial 0xA001, reflected), as LHA checks its data.
inline std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
  return crc;
}

constexpr std::uint32_t kDosTimestamp = 0x21u << 16;  // 1 January 1980, midnight

// LHA, level-0 headers, method -lh0- (stored); paths with "\" as DOS writes them.
// With another `method` the bytes stand as they are, as if so compressed.
inline std::string MakeLha(const std::vector<ArchiveMember>& members, const std::string& method = "-lh0-") {
  std::string out;
  for (const ArchiveMember& m : members) {
    std::string header = method;
    PutLittleEndian(header, m.bytes.size(), 4);
    PutLittleEndian(header, m.bytes.size(), 4);
    PutLittleEndian(header, kDosTimestamp, 4);
    header += '\x20';  // archive attribute
    header += '\0';    // level 0
    header += static_cast<char>(m.path.size());
    header += m.path;
    PutLittleEndian(header, Crc16(m.bytes), 2);
    unsigned sum = 0;
    for (unsigned char byte : header) sum += byte;
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header + m.bytes;
  }
  out += '\0';
  return out;
}

// CAB, one folder without compression, all data in one block (under 32 KiB).
inline std::string MakeCab(const std::vector<ArchiveMember>& members) {
  std::string files, data;
  for (const ArchiveMember& m : members) {
    PutLittleEndian(files, m.bytes.size(), 4);
    PutLittleEndian(files, data.size(), 4);  // offset in the folder
    PutLittleEndian(files, 0, 2);            // folder 0
    PutLittleEndian(files, kDosTimestamp >> 16, 2);
    PutLittleEndian(files, 0, 2);
    PutLittleEndian(files, 0x20, 2);
    files += m.path + '\0';
    data += m.bytes;
  }
  const std::size_t headerSize = 36, folderSize = 8, firstFile = headerSize + folderSize;
  const std::size_t firstData = firstFile + files.size();
  std::string block;
  PutLittleEndian(block, 0, 4);  // no checksum
  PutLittleEndian(block, data.size(), 2);
  PutLittleEndian(block, data.size(), 2);
  block += data;
  std::string out = "MSCF";
  PutLittleEndian(out, 0, 4);
  PutLittleEndian(out, firstData + block.size(), 4);
  PutLittleEndian(out, 0, 4);
  PutLittleEndian(out, firstFile, 4);
  PutLittleEndian(out, 0, 4);
  out += '\x03';
  out += '\x01';
  PutLittleEndian(out, 1, 2);
  PutLittleEndian(out, members.size(), 2);
  PutLittleEndian(out, 0, 6);  // flags, set id, cabinet number
  PutLittleEndian(out, firstData, 4);
  PutLittleEndian(out, 1, 2);  // one data block
  PutLittleEndian(out, 0, 2);  // no compression
  return out + files + block;
}

// RAR 4, stored members made on DOS; paths with "\".
inline std::string MakeRar(const std::vector<ArchiveMember>& members) {
  auto block = [](const std::string& afterCrc) {
    std::string out;
    PutLittleEndian(out, Crc32(afterCrc) & 0xFFFF, 2);
    return out + afterCrc;
  };
  std::string out = std::string("Rar!\x1A\x07\x00", 7);
  std::string mainHeader = "\x73";
  PutLittleEndian(mainHeader, 0, 2);
  PutLittleEndian(mainHeader, 13, 2);
  PutLittleEndian(mainHeader, 0, 6);
  out += block(mainHeader);
  for (const ArchiveMember& m : members) {
    std::string header = "\x74";
    PutLittleEndian(header, 0x8000, 2);
    PutLittleEndian(header, 32 + m.path.size(), 2);
    PutLittleEndian(header, m.bytes.size(), 4);
    PutLittleEndian(header, m.bytes.size(), 4);
    header += '\0';  // made on DOS
    PutLittleEndian(header, Crc32(m.bytes), 4);
    PutLittleEndian(header, kDosTimestamp, 4);
    header += '\x14';  // version 2.0 to extract
    header += '\x30';  // stored
    PutLittleEndian(header, m.path.size(), 2);
    PutLittleEndian(header, 0x20, 4);
    header += m.path;
    out += block(header) + m.bytes;
  }
  std::string end = "\x7B";
  PutLittleEndian(end, 0x4000, 2);
  PutLittleEndian(end, 7, 2);
  return out + block(end);
}

// ZIP with every member "shrunk" (method 1, PKZIP 1.x's LZW), which
// libarchive cannot decode and no Debian tool writes: each byte goes out as
// a 9-bit literal code, LSB first, a valid if unprofitable Shrink stream.
inline std::string MakeShrunkZip(const std::vector<ArchiveMember>& members) {
  std::string out, directory;
  for (const ArchiveMember& m : members) {
    std::string packed;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : m.bytes) {
      bits |= std::uint32_t{byte} << count;
      for (count += 9; count >= 8; count -= 8, bits >>= 8) packed += static_cast<char>(bits & 0xFF);
    }
    if (count > 0) packed += static_cast<char>(bits & 0xFF);
    auto common = [&](std::string& header) {
      PutLittleEndian(header, 10, 2);  // version 1.0 to extract
      PutLittleEndian(header, 0, 2);   // flags
      PutLittleEndian(header, 1, 2);   // shrunk
      PutLittleEndian(header, kDosTimestamp, 4);
      PutLittleEndian(header, Crc32(m.bytes), 4);
      PutLittleEndian(header, packed.size(), 4);
      PutLittleEndian(header, m.bytes.size(), 4);
      PutLittleEndian(header, m.path.size(), 2);
      PutLittleEndian(header, 0, 2);  // extra field
    };
    std::string local = "PK\x03\x04";
    common(local);
    std::string central = "PK\x01\x02";
    PutLittleEndian(central, 10, 2);  // made by: DOS, 1.0
    common(central);
    PutLittleEndian(central, 0, 2);  // comment
    PutLittleEndian(central, 0, 2);  // disk
    PutLittleEndian(central, 0, 2);  // internal attributes
    PutLittleEndian(central, 0x20, 4);
    PutLittleEndian(central, out.size(), 4);
    directory += central + m.path;
    out += local + m.path + packed;
  }
  std::string end = "PK\x05\x06";
  PutLittleEndian(end, 0, 4);
  PutLittleEndian(end, members.size(), 2);
  PutLittleEndian(end, members.size(), 2);
  PutLittleEndian(end, directory.size(), 4);
  PutLittleEndian(end, out.size(), 4);
  PutLittleEndian(end, 0, 2);
  return out + directory + end;
}

// A 7z whose header declares `entries` entries, all of them empty: libarchive
// allocates a record for each (about 90 bytes) before it reads any further.
// The header is stored uncompressed, one bit per entry for its empty-stream
// flags, so the file is entries / 8 bytes and more.
inline std::string MakeSevenZipHeaderBomb(std::uint64_t entries) {
  auto number = [](std::string& out, std::uint64_t value) {  // 7z's NUMBER: a first byte, then 8 more
    out += '\xFF';
    PutLittleEndian(out, value, 8);
  };
  std::string header = "\x01\x05";  // kHeader, kFilesInfo
  number(header, entries);
  header += '\x0E';  // kEmptyStream
  const std::uint64_t flagBytes = (entries + 7) / 8;
  number(header, flagBytes);
  header.append(flagBytes, '\xFF');
  header += '\x00';  // the end of the files' properties
  header += '\x00';  // the end of the header
  std::string start;  // the next header's offset, size and CRC
  PutLittleEndian(start, 0, 8);
  PutLittleEndian(start, header.size(), 8);
  PutLittleEndian(start, Crc32(header), 4);
  std::string out = std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  PutLittleEndian(out, Crc32(start), 4);
  return out + start + header;
}

// Runs a tool (looked up in PATH) in `folder` with its output discarded:
// its exit status, or -1 when it could not run.
inline int RunTool(const std::string& folder, const std::vector<std::string>& words) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (FILE* quiet = std::freopen("/dev/null", "w", stdout)) (void)quiet;
    if (FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
    if (FILE* none = std::freopen("/dev/null", "r", stdin)) (void)none;
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a program of that name is in PATH.
inline bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace taglis::testing

#endif  // TAGLIS_TESTS_ARCHIVE_BUILDERS_H_

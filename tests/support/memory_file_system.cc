/*
 * Implements a small file system as a tree of nodes, with a table of open descriptors beside it.
 * Calls that take a path walk the tree through Find, or through FindParent when a directory entry
 * is to be made, removed or moved; calls that take a descriptor look it up in the table and reach
 * the node from there. Contents and the lock belong to the node, so descriptors on one file share
 * them, while offset and access mode belong to the descriptor. Failures come back as negated errno
 * values.
 */
#include "support/memory_file_system.h"

// Implementation details: a node is a directory (entries in the order they
// were made) or a regular file (its bytes). Descriptors hold their node by
// shared pointer, so an unlinked file stays readable while it is open, as on
// a real system. The error numbers are the ones Linux gives for the same
// calls, since the code above maps them to messages.

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace taglis {

struct MemoryFileSystem::Node {
  bool isDirectory = false;
  ino_t inode = 0;
  std::string data;
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> entries;
  // The descriptor that holds the lock, or -1 for none. Numbers are handed out upwards from 3 and
  // not reused, so an old holder cannot be mistaken for a newer descriptor.
  int lockHolder = -1;

  std::shared_ptr<Node> Entry(const std::string& name) const {
    for (const auto& [entryName, node] : entries)
      if (entryName == name) return node;
    return nullptr;
  }
};

namespace {

// Empty pieces are dropped, so "/d//f/" gives "d" and "f", and "/" gives nothing, which callers
// take as the root. A trailing slash is lost here; Find looks for it separately.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  root_->isDirectory = true;
  root_->inode = nextInode_++;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Keeps the nodes passed on the way as a stack, since a node has no pointer to its parent: ".."
// pops one, and at the root it stays there. For "/d/sub/../zeta" the stack goes root, d, sub, back
// to d, then zeta. The output is written only on success.
int MemoryFileSystem::Find(const std::string& path, std::shared_ptr<Node>* out) {
  if (path.empty()) return -ENOENT;
  std::vector<std::shared_ptr<Node>> trail{root_};
  for (const std::string& part : Components(path)) {
    if (!trail.back()->isDirectory) return -ENOTDIR;
    if (part == ".") continue;
    if (part == "..") {
      if (trail.size() > 1) trail.pop_back();
      continue;
    }
    std::shared_ptr<Node> next = trail.back()->Entry(part);
    if (next == nullptr) return -ENOENT;
    trail.push_back(std::move(next));
  }
  // A trailing slash demands a directory, so "/d/zeta/" fails when zeta is a regular file.
  if (path.back() == '/' && !trail.back()->isDirectory) return -ENOTDIR;
  *out = trail.back();
  return 0;
}

// Splits at the last slash: "/d/f" gives the directory "/d/" and the name "f", and a bare "f"
// gives ".", the root. The last component need not exist. The name is empty when the path ends in
// a slash, which callers that create entries must check.
int MemoryFileSystem::FindParent(const std::string& path, std::shared_ptr<Node>* parent, std::string* name) {
  std::size_t slash = path.find_last_of('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int r = Find(directory, parent);
  if (r < 0) return r;
  if (!(*parent)->isDirectory) return -ENOTDIR;
  return 0;
}

void MemoryFileSystem::FillStat(const Node& node, struct stat* out) const {
  std::memset(out, 0, sizeof *out);
  out->st_dev = 1;
  out->st_ino = node.inode;
  out->st_nlink = 1;
  out->st_mode = node.isDirectory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  out->st_size = node.isDirectory ? 0 : static_cast<off_t>(node.data.size());
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  std::shared_ptr<Node> at = root_;
  for (const std::string& part : Components(path)) {
    if (part == ".") continue;
    std::shared_ptr<Node> next = at->Entry(part);
    if (next == nullptr) {
      next = std::make_shared<Node>();
      next->isDirectory = true;
      next->inode = nextInode_++;
      at->entries.emplace_back(part, next);
    }
    at = next;
  }
}

// A missing parent or an empty name makes this do nothing, without a report. An existing file
// keeps its node and inode, so descriptors already open on it see the new bytes.
void MemoryFileSystem::AddFile(const std::string& path, const std::string& bytes) {
  std::shared_ptr<Node> parent;
  std::string name;
  if (FindParent(path, &parent, &name) < 0 || name.empty()) return;
  std::shared_ptr<Node> node = parent->Entry(name);
  if (node == nullptr) {
    node = std::make_shared<Node>();
    node->inode = nextInode_++;
    parent->entries.emplace_back(name, node);
  }
  if (!node->isDirectory) node->data = bytes;
}

std::optional<std::string> MemoryFileSystem::FileContents(const std::string& path) {
  std::shared_ptr<Node> node;
  if (Find(path, &node) < 0 || node->isDirectory) return std::nullopt;
  return node->data;
}

int MemoryFileSystem::Open(const std::string& path, int flags, mode_t) {
  int accessMode = flags & O_ACCMODE;
  bool writes = accessMode == O_WRONLY || accessMode == O_RDWR;
  std::shared_ptr<Node> node;
  int r = Find(path, &node);
  // Find gives -ENOENT for a missing file and for a missing directory on the way; FindParent tells
  // them apart, so only the last component is ever created.
  if (r == -ENOENT && (flags & O_CREAT) != 0) {
    std::shared_ptr<Node> parent;
    std::string name;
    r = FindParent(path, &parent, &name);
    if (r < 0) return r;
    if (name.empty() || name == "." || name == "..") return -EISDIR;
    node = std::make_shared<Node>();
    node->inode = nextInode_++;
    parent->entries.emplace_back(name, node);
  } else if (r < 0) {
    return r;
  } else if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    return -EEXIST;
  }
  // Checked before a descriptor is made, so a refused open leaves the table unchanged. A directory
  // may still be opened for reading, which SyncDirectory-style use and Fstat need no data for.
  if (node->isDirectory && (writes || (flags & O_TRUNC) != 0)) return -EISDIR;
  if (!node->isDirectory && (flags & O_DIRECTORY) != 0) return -ENOTDIR;
  if (writes && (flags & O_TRUNC) != 0) node->data.clear();
  int fd = nextFd_++;
  open_[fd] = Descriptor{node, accessMode, (flags & O_APPEND) != 0, 0};
  return fd;
}

ssize_t MemoryFileSystem::Read(int fd, void* buffer, std::size_t count) {
  auto it = open_.find(fd);
  if (it == open_.end() || it->second.accessMode == O_WRONLY) return -EBADF;
  Descriptor& d = it->second;
  if (d.node->isDirectory) return -EISDIR;
  const std::string& data = d.node->data;
  std::size_t at = static_cast<std::size_t>(d.offset);
  // An offset at or beyond the end reads as end of file. The test also keeps the subtraction below
  // from wrapping around.
  if (at >= data.size()) return 0;
  std::size_t n = std::min(count, data.size() - at);
  std::memcpy(buffer, data.data() + at, n);
  d.offset += static_cast<off_t>(n);
  return static_cast<ssize_t>(n);
}

ssize_t MemoryFileSystem::Write(int fd, const void* buffer, std::size_t count) {
  auto it = open_.find(fd);
  if (it == open_.end() || it->second.accessMode == O_RDONLY) return -EBADF;
  Descriptor& d = it->second;
  std::string& data = d.node->data;
  // Append mode moves to the current end at every write, so an earlier Seek has no influence on
  // where the bytes land.
  if (d.append) d.offset = static_cast<off_t>(data.size());
  std::size_t at = static_cast<std::size_t>(d.offset);
  // A gap left by seeking past the end is filled with zero bytes: one byte written at offset 5 of
  // a 2-byte file makes it 6 bytes long.
  if (data.size() < at + count) data.resize(at + count, '\0');
  std::memcpy(data.data() + at, buffer, count);
  d.offset += static_cast<off_t>(count);
  return static_cast<ssize_t>(count);
}

off_t MemoryFileSystem::Seek(int fd, off_t offset, int whence) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  Descriptor& d = it->second;
  off_t base = 0;
  if (whence == SEEK_CUR)
    base = d.offset;
  else if (whence == SEEK_END)
    base = static_cast<off_t>(d.node->data.size());
  else if (whence != SEEK_SET)
    return -EINVAL;
  // Only a negative position is refused. A position past the end is accepted, and the file does
  // not grow until something is written there.
  if (base + offset < 0) return -EINVAL;
  d.offset = base + offset;
  return d.offset;
}

int MemoryFileSystem::Truncate(int fd, off_t length) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  if (it->second.accessMode == O_RDONLY || it->second.node->isDirectory || length < 0) return -EINVAL;
  it->second.node->data.resize(static_cast<std::size_t>(length), '\0');
  return 0;
}

int MemoryFileSystem::Sync(int fd) { return open_.count(fd) != 0 ? 0 : -EBADF; }

int MemoryFileSystem::Close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  // Closing another descriptor on the same file must leave the holder's lock in place.
  if (it->second.node->lockHolder == fd) it->second.node->lockHolder = -1;
  open_.erase(it);
  return 0;
}

int MemoryFileSystem::Lock(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  Node& node = *it->second.node;
  // The holder may lock again; other descriptors are turned away at once instead of waiting.
  if (node.lockHolder != -1 && node.lockHolder != fd) return -EWOULDBLOCK;
  node.lockHolder = fd;
  return 0;
}

int MemoryFileSystem::Stat(const std::string& path, struct stat* out) {
  std::shared_ptr<Node> node;
  int r = Find(path, &node);
  if (r < 0) return r;
  FillStat(*node, out);
  return 0;
}

int MemoryFileSystem::Lstat(const std::string& path, struct stat* out) { return Stat(path, out); }
// It holds no links.
int MemoryFileSystem::ReadLink(const std::string& path, std::string*) {
  struct stat facts {};
  // An existing path is not a link here, and readlink reports that case as EINVAL.
  return Stat(path, &facts) < 0 ? -ENOENT : -EINVAL;
}

int MemoryFileSystem::Fstat(int fd, struct stat* out) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  FillStat(*it->second.node, out);
  return 0;
}

// No times are kept: a descriptor that is open is all it checks.
int MemoryFileSystem::SetTimes(int fd, const struct timespec[2]) { return open_.count(fd) ? 0 : -EBADF; }

int MemoryFileSystem::Unlink(const std::string& path) {
  std::shared_ptr<Node> parent;
  std::string name;
  int r = FindParent(path, &parent, &name);
  if (r < 0) return r;
  auto& entries = parent->entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == name; });
  if (it == entries.end()) return -ENOENT;
  if (it->second->isDirectory) return -EISDIR;
  // This drops just the directory's reference; an open descriptor keeps the node alive until it is
  // closed.
  entries.erase(it);
  return 0;
}

int MemoryFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> existing;
  if (Find(to, &existing) == 0) return -EEXIST;
  return Rename(from, to);
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::shared_ptr<Node> fromParent, toParent;
  std::string fromName, toName;
  if (int r = FindParent(from, &fromParent, &fromName); r < 0) return r;
  if (int r = FindParent(to, &toParent, &toName); r < 0) return r;
  auto& fromEntries = fromParent->entries;
  auto source = std::find_if(fromEntries.begin(), fromEntries.end(),
                             [&](const auto& entry) { return entry.first == fromName; });
  if (source == fromEntries.end()) return -ENOENT;
  // Holds a reference of its own, so the node survives the erase of its old entry.
  std::shared_ptr<Node> moved = source->second;
  // Without this, renaming an entry to itself would move it to the end of the listing.
  if (fromParent == toParent && fromName == toName) return 0;
  auto& toEntries = toParent->entries;
  auto target =
      std::find_if(toEntries.begin(), toEntries.end(), [&](const auto& entry) { return entry.first == toName; });
  // These checks come before any change, so a refused rename leaves both entries as they were. A
  // directory may replace an empty directory.
  if (target != toEntries.end()) {
    if (target->second->isDirectory && !moved->isDirectory) return -EISDIR;
    if (!target->second->isDirectory && moved->isDirectory) return -ENOTDIR;
    if (target->second->isDirectory && !target->second->entries.empty()) return -ENOTEMPTY;
  }
  // Removed before the target is replaced, so iterators into one vector stay valid.
  fromEntries.erase(source);
  // Looked up again because the erase may have shifted the entries: in a directory holding a and
  // b, renaming a to b moves the target from index 1 to 0.
  target =
      std::find_if(toEntries.begin(), toEntries.end(), [&](const auto& entry) { return entry.first == toName; });
  if (target != toEntries.end())
    target->second = moved;
  else
    toEntries.emplace_back(toName, moved);
  return 0;
}

int MemoryFileSystem::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  // Cleared before the lookup, so the caller's list is empty after a failure too.
  names->clear();
  std::shared_ptr<Node> node;
  int r = Find(path, &node);
  if (r < 0) return r;
  if (!node->isDirectory) return -ENOTDIR;
  for (const auto& entry : node->entries) names->push_back(entry.first);
  return 0;
}

int MemoryFileSystem::SyncDirectory(const std::string& path) {
  std::shared_ptr<Node> node;
  int r = Find(path, &node);
  if (r < 0) return r;
  return node->isDirectory ? 0 : -ENOTDIR;
}

}  // namespace taglis

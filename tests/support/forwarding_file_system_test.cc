/*
 * Checks over an in-memory file system that a failed call goes no further, except Close, and that
 * StatEach reaches BeforeCall once per name. Wrappers around the same MemoryFileSystem share its
 * descriptors, so a test can open through one and close through another.
 */
#include "support/forwarding_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fault_injecting_file_system.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

// Fails every call of one kind and counts what it sees.
class FailingKind : public ForwardingFileSystem {
 public:
  FailingKind(FileSystem& inner, FileCall::Kind failing) : ForwardingFileSystem(inner), failing_(failing) {}
  std::vector<FileCall::Kind> seen;

 protected:
  int BeforeCall(const FileCall& call) override {
    // Recorded before the verdict, so failed calls are listed too.
    seen.push_back(call.kind);
    return call.kind == failing_ ? -EIO : 0;
  }

 private:
  FileCall::Kind failing_;
};

TEST(ForwardingFileSystemTest, AFailedCallStopsThereButAFailedCloseStillCloses) {
  MemoryFileSystem memory;
  memory.AddFile("A", "abc");
  FailingKind reads(memory, FileCall::Kind::Read);
  const int fd = reads.Open("A", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buffer[4];
  EXPECT_EQ(reads.Read(fd, buffer, sizeof buffer), -EIO);
  // Reading directly from memory gets all 3 bytes of "abc", which shows the offset was still 0.
  EXPECT_EQ(memory.Read(fd, buffer, sizeof buffer), 3) << "the failed read took no bytes below";

  FailingKind closes(memory, FileCall::Kind::Close);
  EXPECT_EQ(closes.Close(fd), -EIO);
  EXPECT_EQ(memory.openDescriptors(), 0);
}

// The calls of StatEach and RenameEachNoReplace reach a wrapper one name at
// a time, so a sweep can fail each.
TEST(ForwardingFileSystemTest, EachNameOfABatchCallIsACallOfItsOwn) {
  MemoryFileSystem memory;
  memory.AddDirectory("D");
  memory.AddFile("D/A", "a");
  memory.AddFile("D/B", "b");
  FaultInjectingFileSystem counting(memory);
  std::vector<struct stat> facts;
  std::vector<int> results;
  // "C" does not exist, yet it counts as a call and the batch as a whole returns 0.
  ASSERT_EQ(counting.StatEach("D", {"A", "B", "C"}, &facts, &results), 0);
  EXPECT_EQ(counting.calls(), 3);
  FaultInjectingFileSystem second(memory);
  // A new wrapper counts from zero, so call 2 is "B": "A" gets 0 and "B" gets -EACCES in results.
  second.FailAt(2, EACCES);
  ASSERT_EQ(second.StatEach("D", {"A", "B"}, &facts, &results), 0);
  EXPECT_EQ(results, (std::vector<int>{0, -EACCES}));
}

}  // namespace
}  // namespace taglis

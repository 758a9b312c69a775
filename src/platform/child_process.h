#ifndef TAGLIS_PLATFORM_CHILD_PROCESS_H_
#define TAGLIS_PLATFORM_CHILD_PROCESS_H_

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace taglis {

// What a child may cost before it is killed or refused.
struct ChildLimits {
  int wallMilliseconds = 2000;               // then the whole process group is killed
  int cpuSeconds = 2;                        // RLIMIT_CPU
  std::uint64_t memoryBytes = 256ull << 20;  // RLIMIT_AS: a program's whole; a forked function's addition
  std::size_t outputBytes = 64 * 1024;       // more on stdout kills the child
  std::size_t errorBytes = 4 * 1024;         // stderr past this is read and dropped
  std::uint64_t fileBytes = 64 * 1024 + 1;   // RLIMIT_FSIZE: a file the child writes
};

// The wall-time limit in words: "2 s", "300 ms".
std::string LimitText(const ChildLimits& limits);

enum class ChildEnd {
  Exited,      // on its own: `exitStatus`
  Signalled,   // by a signal of its own (SIGXCPU past the CPU limit, a crash): `signal`
  OverTime,    // killed at the wall-time limit
  OverOutput,  // killed when its output passed the cap
  NotStarted,  // fork or exec failed: `startError`
};

struct ChildOutcome {
  ChildEnd end = ChildEnd::NotStarted;
  int exitStatus = -1;
  int signal = 0;
  int startError = 0;      // errno of the failed fork or exec (ENOENT: no such program)
  bool programMissing = false;  // not started because there is no such program
  std::string out;         // stdout (or the file left in the folder), at most the cap
  std::string err;         // the start of stderr
  std::string said;        // with a left file as the output: what the program wrote on stdout
  struct rusage usage {};  // the child's, from wait4
};

// A program and its fixed argument list. It runs by execve, never through a
// shell, in a session of its own with no controlling terminal, in a private
// empty folder of its own (its working directory, removed afterwards with
// whatever the program left in it), with a minimal environment, stdin from
// /dev/null, and every signal at its default.
struct ProgramRun {
  std::string program;                 // a path; not looked up in PATH
  std::vector<std::string> arguments;  // argv[1] on
  // The output is the one regular file the program leaves in its folder
  // (for tools that can only extract to disk), not its stdout.
  bool outputIsLeftFile = false;
};

ChildOutcome RunProgram(const ProgramRun& run, const ChildLimits& limits);

// The private folders are made in TMPDIR when it is set; a TMPDIR that
// cannot serve (missing, a file, not writable) gives way to the system's
// folder. Then this says why, for a run to say once: "TMPDIR /x cannot be
// used (No such file or directory): outside tools work in /tmp"; "" when
// TMPDIR serves or is not set.
std::string TemporaryFolderNote();

// Runs `work` in a forked child (no exec) under the same limits; its result
// comes back through a pipe. A std::bad_alloc in the child ends it with
// kChildOutOfMemory. `work` must not touch the parent's open files beyond
// reading them.
inline constexpr int kChildOutOfMemory = 86;
ChildOutcome RunInChild(const std::function<std::string()>& work, const ChildLimits& limits);

// Both return when the child has ended; a stop signal pending meanwhile
// kills it within a fraction of a second and throws StopSignal.

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_CHILD_PROCESS_H_

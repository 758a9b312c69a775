// With --test: a file that came with a .TIC giving its CRC-32 is damaged
// when its bytes have another (a transfer cut short or garbled).

#include <cstdio>
#include <cstring>

#include "batch/upload_steps.h"

namespace taglis {

StepVerdict TicCrcStep(BatchRun& run, Upload& upload, UploadOutcome& outcome) {
  if (!run.reads.options.test || !run.reads.side) return StepVerdict::PassOn;
  const auto tic = run.reads.side->tics.find(DescriptionKey(upload.diskName));
  if (tic == run.reads.side->tics.end() || !tic->second.crc) return StepVerdict::PassOn;
  std::uint32_t crc = 0;
  if (int r = FileCrc32(*run.reads.files.fs, upload.systemPath, &crc); r < 0) {
    outcome.action = "skipped";
    outcome.reason = std::string("CRC not checked against its .TIC: ") + std::strerror(-r);
    outcome.needsSysop = true;
    return StepVerdict::Decided;
  }
  if (crc == *tic->second.crc) return StepVerdict::PassOn;
  char text[64];
  std::snprintf(text, sizeof text, "damaged: CRC %08X differs from its .TIC's %08X", crc, *tic->second.crc);
  outcome.action = "skipped";
  outcome.reason = text;
  outcome.needsSysop = true;
  return StepVerdict::Decided;
}

}  // namespace taglis

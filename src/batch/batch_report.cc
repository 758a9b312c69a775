/*
 * Gathers a batch run's outcomes and lines in `held` and renders them in one go when ShowReport is
 * called, so an outcome can still be completed by its index until then. Progress goes to the other
 * stream as one line redrawn in place, which ShowReport wipes before it writes.
 */
#include "batch/batch_report.h"

#include "batch/json_lines.h"
#include "platform/cp437.h"

namespace taglis {

namespace {

void AppendTextLine(std::string& out, const std::string& text) {
  out += Cp437ToUtf8(text);
  out += '\n';
}

}  // namespace

void ReportLine(Report& report, const std::string& text) { report.held.push_back({std::nullopt, text}); }

void ReportJsonLine(Report& report, const std::string& object) {
  report.held.push_back({std::nullopt, object, true});
}

std::size_t ReportFile(Report& report, UploadOutcome&& outcome) {
  report.held.emplace_back().outcome.emplace(std::move(outcome));
  // The index holds only until `held` is cleared, as ShowReport does.
  return report.held.size() - 1;
}

void ShowReport(Report& report) {
  if (report.held.empty()) return;
  std::string shown;
  for (const Report::Held& held : report.held) {
    if (held.outcome && report.streams.json) {
      shown += FileOutcomeJsonLine(*held.outcome);
    } else if (held.outcome) {
      for (const std::string& line : ReportLinesOf(*held.outcome, report.streams.dryRun)) AppendTextLine(shown, line);
    } else if (held.isJson) {
      // An object goes out as it stands: no CP437 conversion, and no line end added here.
      shown += held.line;
    } else {
      AppendTextLine(shown, held.line);
    }
  }
  // On a shared terminal the report's first line would otherwise start behind the progress text.
  ClearProgress(report);
  *report.streams.out << shown;
  if (report.streams.outIsTerminal) report.streams.out->flush();
  report.held.clear();
}

void ShowProgress(Report& report, std::size_t at, std::size_t total, const std::string& name) {
  if (!report.streams.errIsTerminal) return;
  std::string count = std::to_string(at);
  std::string of = std::to_string(total);
  // Padded to the total's width, so the name keeps its column: 7 of 1000 gives "[   7/1000]".
  if (count.size() < of.size()) count.insert(0, of.size() - count.size(), ' ');
  *report.streams.err << "\r[" << count << '/' << of << "] " << Cp437ToUtf8(name) << "\x1b[K" << std::flush;
  report.progressShown = true;
}

void ClearProgress(Report& report) {
  if (!report.progressShown) return;
  *report.streams.err << "\r\x1b[K" << std::flush;
  report.progressShown = false;
}

}  // namespace taglis

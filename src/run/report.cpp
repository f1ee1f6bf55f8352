/*
 * Collects lines in order, holding an open line's text aside until say puts it before the next
 * text, whose tone the whole line takes.
 */
#include "run/report.hpp"

namespace brelvane {

void say(Report& report, Tone tone, std::string text) {
  if (tone == Tone::error) report.failed = true;
  if (!report.open.empty()) {
    text.insert(0, report.open);
    report.open.clear();
  }
  report.lines.push_back({report.stream, tone, std::move(text)});
}

void open_line(Report& report, std::string_view text) {
  report.open += text;
}

void close_line(Report& report) {
  if (report.open.empty()) return;
  report.lines.push_back({report.stream, Tone::info, std::move(report.open)});
  report.open.clear();
}

void append(Report& report, const Report& from) {
  // The lines below bypass say, so the open text must go out first or it would complete a later
  // line.
  close_line(report);
  for (const ReportLine& line : from.lines) report.lines.push_back(line);
  report.failed = report.failed || from.failed;
}

}  // namespace brelvane

#include "cli/single_run.hpp"

#include <unistd.h>

#include <algorithm>

#include "cli/console.hpp"
#include "cli/put_output.hpp"
#include "cli/usage.hpp"
#include "io/output_file.hpp"

namespace brelvane {

namespace {

// The share of a render done, shown on a terminal after "Rendering..." while it renders, and
// wiped before its outcome is printed there.
class RenderProgress {
 public:
  RenderProgress(std::FILE* console, bool shown) : console_(console), on_(shown) {}
  void show(const OutputStream& output) {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    output_progress(output, done, total);
    if (!on_ || total == 0) return;
    const auto percent = static_cast<unsigned>(std::min(done, total) * 100 / total);
    if (shown_ && percent == percent_) return;
    std::fprintf(console_, usage::render_progress, percent);
    std::fflush(console_);
    shown_ = true;
    percent_ = percent;
  }
  void clear() {
    if (!shown_) return;
    std::fputs(usage::clear_render_progress, console_);
    shown_ = false;
  }

 private:
  std::FILE* console_;
  bool on_;
  bool shown_ = false;
  unsigned percent_ = 0;
};

}  // namespace

int run_single_output(const CommandLine& line, Job job, InputFile& input, std::FILE* out,
                      std::FILE* err) {
  RunSettings settings = line.settings;
  Report report{settings.stream, {}, {}, false};
  Console console{out, err, 0, 0};
  auto finish = [&] {
    print_new(console, report);
    return report.failed ? 1 : 0;
  };
  OutputRules rules;
  rules.keep_existing = settings.keep_existing;
  rules.closed_descriptors = line.closed_descriptors;
  OutputFile output;
  if (!prepare_output(line.output_path, rules, output)) {
    say_status_error(report, ConversionStatus::WriteError, line.labels.input, line.labels.output);
    return finish();
  }
  // A file can take its head at the end; a pipe or a device cannot.
  settings.output_seekable = output.kind == OutputKind::file;
  if (refused_at_once(input.bytes)) {
    say_status_error(report, ConversionStatus::NotMus, line.labels.input, line.labels.output);
    return finish();
  }
  if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
    say_status_error(report, input_failure(status), line.labels.input, line.labels.output);
    return finish();
  }
  // Each step's lines are printed before the next step begins, so that "Converting..." or
  // "Rendering..." shows while the work goes on.
  report_single_start(report, line.labels, job, input.bytes, settings);
  print_new(console, report);
  SingleRun run;
  start_single(run, job, input.bytes, line.labels, settings);
  report_single_started(report, line.labels, run, input.bytes, settings);
  print_new(console, report);
  if (!run.result.ok()) return finish();
  // A render is made as it is written.
  std::FILE* const shown = settings.stream == Stream::err ? err : out;
  RenderProgress progress(shown, renders(job) && !settings.quiet && ::isatty(::fileno(shown)));
  OutputWriter writer;
  const bool written = begin_output(output, writer) &&
                       write_stream(writer, run.output, [&] { progress.show(run.output); });
  progress.clear();
  // An encoder that failed says so; the new file is dropped.
  if (written || !output_complete(run.output)) finish_single(run);
  if (!written && run.result.ok()) {
    report_single_put(report, line.labels, run, PutOutcome::failed, settings);
    return finish();
  }
  report_single_made(report, line.labels, run, settings);
  if (!run.result.ok()) return finish();
  print_new(console, report);
  const PutOutcome put = end_output(writer);
  report_single_put(report, line.labels, run, put, settings);
  return finish();
}

}  // namespace brelvane

#include "cli/single_run.hpp"

#include <cstring>

#include "cli/console.hpp"
#include "cli/wav_pipeline.hpp"
#include "io/output_file.hpp"

namespace brelvane {

int run_single_output(const CommandLine& line, Job job, InputFile& input, std::FILE* out,
                      std::FILE* err) {
  const RunSettings& settings = line.settings;
  Report report{settings.stream, {}, {}, false};
  Console console{out, err, 0, 0};
  auto finish = [&] {
    print_new(console, report);
    return report.failed ? 1 : 0;
  };
  // With -noow, anything at the output (standard output aside) is left alone.
  if (settings.keep_existing && std::strcmp(line.output_path, standard_stream_path) != 0 &&
      path_exists(line.output_path)) {
    say_exists(report, line.labels.output);
    return finish();
  }
  OutputRules rules;
  rules.keep_existing = settings.keep_existing;
  rules.closed_descriptors = line.closed_descriptors;
  OutputFile output;
  if (!prepare_output(line.output_path, rules, output)) {
    say_status_error(report, ConversionStatus::WriteError, line.labels.input, line.labels.output);
    return finish();
  }
  if (refused_at_once(input.bytes)) {
    say_status_error(report, ConversionStatus::NotMus, line.labels.input, line.labels.output);
    return finish();
  }
  if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
    say_status_error(report, input_failure(status), line.labels.input, line.labels.output);
    return finish();
  }
  // Each step's lines are printed before the next step begins.
  report_single_start(report, line.labels, job, input.bytes, settings);
  print_new(console, report);
  // A render into a WAV file runs its chip on a thread of its own (cli/wav_pipeline.hpp).
  SingleRun run;
  WavRender render;
  if (start_single_render(job, input.bytes, line.labels, settings, run, render)) {
    run.result = run_wav_render(render);
  }
  report_single_conversion(report, line.labels, run, input.bytes, settings);
  print_new(console, report);
  if (!run.result.ok()) return finish();
  const PutOutcome put = write_output_bytes(output, run.result.bytes);
  report_single_put(report, line.labels, run, put, settings);
  return finish();
}

}  // namespace brelvane

#pragma once

// The line loop of a pass, one for the run and its preview: the same
// reading, the same cleaning, the same rule for a line that is unchanged,
// and the same use of the line's storage, so that what a preview shows is
// what a run writes. Only the sink differs: the run writes the lines it
// keeps to the temporary file, the preview turns them into a diff.

#include <string_view>

#include "clean/record_rules.h"
#include "files/channels.h"
#include "run/command_line.h"
#include "run/filedir_pass.h"
#include "run/run_context.h"
#include "values/numbers.h"

namespace veldrix {

// How a line loop ended.
struct LoopEnd {
  // The sink stopped it before the FileDir's end.
  bool stopped = false;
  // Every line was kept as it was read.
  bool unchanged = true;
};

// Reads the lines of the FileDir open on channel 1 to its end, cleans each
// with `options` and its phrase rules in `pass.current_line` (reserved for
// the longest line by the caller), counts them and their cuts in `counts`,
// and tells `sink`:
//
//   bool go_on()                  before each line and before the end
//                                 test; false ends the loop there (the
//                                 sink knows why)
//   void read(std::string_view)   the line as read, before it is cleaned;
//                                 the view may stand in `current_line`,
//                                 which the cleaning changes, so a sink
//                                 that needs it later copies it
//   void kept(std::string_view written, bool as_read)
//                                 the line is written so (`as_read`: as it
//                                 was read)
//   void dropped()                the line is not written
//
// A sink is a plain type and the loop a template, so the run's calls are
// inlined: nothing is called through a pointer and nothing allocated per
// line. Performance-critical.
template <class Sink>
LoopEnd run_line_loop(Channels& channels, const RunOptions& options,
                      FilePass& pass, RunTotals& counts, Sink& sink) {
  LoopEnd end;
  for (;;) {
    if (!sink.go_on()) {
      end.stopped = true;
      return end;
    }
    if (channels.at_end(k_filedir_channel)) {
      return end;
    }
    add_one(counts.records_processed);
    // A line that no rule changes goes from the FileDir's block to the
    // sink without a copy in between; any other is cleaned in
    // `current_line`, which also holds a line that does not lie whole in
    // one block, so that one line never takes room for two.
    const std::string_view read =
        channels.next_line(k_filedir_channel, pass.current_line);
    sink.read(read);
    const std::size_t read_size = read.size();
    std::string_view written;
    if (clean_read_line(read, pass.current_line, options, options.phrase_rules,
                        pass.skip_next_continuation, counts.comments_removed,
                        &written) == RecordVerdict::write) {
      // The rules only ever cut bytes out of a line, so a line written at
      // its read length is the line read.
      const bool as_read = written.size() == read_size;
      end.unchanged = end.unchanged && as_read;
      sink.kept(written, as_read);
    } else {
      end.unchanged = false;
      sink.dropped();
    }
  }
}

}  // namespace veldrix

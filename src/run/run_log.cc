#include "run/run_log.h"

#include <cstdio>
#include <string>

#include "files/channels.h"
#include "files/file_names.h"
#include "reports/command_messages.h"
#include "reports/notes.h"

namespace veldrix {

namespace {

// Why the log could not be opened or written, in a few words.
std::string log_error_text(SysError error) {
  switch (error) {
    case SysError::path_not_found:
      return "its folder does not exist";
    case SysError::is_directory:
      return "it is a folder";
    case SysError::access_denied:
      return "permission denied";
    case SysError::not_a_file:
      return "it is no plain file (a device, a FIFO)";
    case SysError::no_space:
      return "the disk is full";
    default:
      return std::string(system_error_text(error));
  }
}

// A line of the log is one line: a control byte that a name or a reason
// brought along is shown as '?'.
void keep_to_one_line(std::string& text) {
  for (char& byte : text) {
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) {
      byte = '?';
    }
  }
}

std::string last_name_of_path(const std::string& host_path) {
  const std::size_t slash = host_path.find_last_of('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// The last name of the host file `name` stands for; the name's own last
// name where it cannot be resolved.
std::string host_last_name(RunContext& run, std::string_view name) {
  try {
    return last_name_of_path(
        resolve_name(run.os, run.channels.drives(), name).host_path);
  } catch (const Failure&) {
    const std::size_t separator = name.find_last_of("\\/:");
    return std::string(separator == std::string_view::npos
                           ? name
                           : name.substr(separator + 1));
  }
}

}  // namespace

RunLog::~RunLog() {
  if (m_handle >= 0) {
    m_os.close_file(m_handle);
  }
}

bool RunLog::open(const std::string& path) {
  m_path = path;
  const SysError error = m_os.open_append(path, &m_handle);
  if (error == SysError::none) {
    return true;
  }
  m_handle = -1;
  note(m_os, "cannot open the log " + quoted(path) + ": " +
                 log_error_text(error) + "; nothing was done");
  return false;
}

void RunLog::add(std::string_view text) {
  if (m_handle < 0) {
    return;
  }
  std::string line = log_time(m_os.local_time()) + " ";
  line += text;
  keep_to_one_line(line);
  line += '\n';
  std::size_t put = 0;
  SysError error = m_os.write_file(m_handle, line.data(), line.size(), &put);
  if (error == SysError::none && put == line.size()) {
    return;
  }
  if (error == SysError::none) {
    error = SysError::no_space;
  }
  // The part of the line the disk took is taken back: the log holds whole
  // lines only. Where another run added to it meanwhile, its end is no
  // longer ours, and it is left as it is.
  FileStatus status;
  if (put > 0 && m_os.handle_status(m_handle, &status) == SysError::none &&
      status.size >= put) {
    m_os.truncate_file(m_handle, status.size - put);
  }
  if (!m_failure_told) {
    m_failure_told = true;
    note(m_os, "the log " + quoted(m_path) + " could not be written: " +
                   log_error_text(error) + "; its lines of this run are missing");
  }
}

std::string log_time(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute);
  return text;
}

std::string logged_name(RunContext& run, std::string_view name,
                        std::string_view typed) {
  try {
    const ResolvedName resolved =
        resolve_name(run.os, run.channels.drives(), name);
    std::string host = resolved.host_path;
    if (!typed.empty()) {
      // The host's letters for what exists, the typed ones for the rest,
      // as the notes name it.
      host = resolve_name(run.os, run.channels.drives(), typed).host_path;
    }
    return resolved.dos_name + " (" + host + ")";
  } catch (const Failure&) {
    return std::string(name);
  }
}

std::string pass_outcome(RunContext& run, const RunOptions& options,
                         const Text& filedir_path, PassResult result,
                         Counter records, Counter comments) {
  const PassReport& report = run.last_pass;
  const std::string reason =
      report.reason.empty() ? std::string() : ": " + report.reason;
  switch (result) {
    case PassResult::finished:
      break;
    case PassResult::open_failed:
    case PassResult::copy_failed:
      return "failed" + reason;
    case PassResult::aborted:
    case PassResult::input_ran_out:
      return "stopped" + reason;
  }
  std::string text = report.replaced ? "cleaned, " : "unchanged, ";
  text += std::to_string(records) +
          (records == 1 ? " record, " : " records, ") +
          std::to_string(comments) +
          (comments == 1 ? " comment removed" : " comments removed");
  if (!options.create_backup) {
    return text + "; no backup";
  }
  const Text backup = join_text(derive_base_path(filedir_path), Text(".BAK"));
  text += "; backup " + host_last_name(run, backup.view());
  if (!report.kept_as.empty()) {
    text += " (old kept as " + last_name_of_path(report.kept_as) + ")";
  }
  return text;
}

}  // namespace veldrix

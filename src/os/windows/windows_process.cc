// The process section of the real system on Windows: the environment, and
// running a child program directly (never through cmd.exe) and waiting for
// it.

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "os/windows/windows_console.h"
#include "os/windows/windows_os.h"
#include "os/windows/windows_process.h"
#include "os/windows/windows_text.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// The standard streams go to the child as its own.
void let_children_inherit(HANDLE handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

}  // namespace

// CommandLineToArgvW's rules, which the C runtimes follow: quoted when it
// holds a blank or a quote or is empty; a quote inside gets a backslash,
// and backslashes get doubled where a quote follows them.
void append_command_line_argument(std::wstring* line,
                                  const std::wstring& argument) {
  if (!line->empty()) {
    *line += L' ';
  }
  if (!argument.empty() &&
      argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    if (unit == L'"') {
      line->append(backslashes * 2 + 1, L'\\');
    } else {
      line->append(backslashes, L'\\');
    }
    backslashes = 0;
    *line += unit;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

std::vector<std::string> command_arguments() {
  // 0FEh is the block character of the code page: beyond ASCII, as every
  // character of a DOS tail beyond ASCII was.
  constexpr char k_not_in_code_page = '\xFE';
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (split == nullptr) {
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    arguments.push_back(narrow_text(split[i], nullptr, k_not_in_code_page));
  }
  LocalFree(split);
  return arguments;
}

std::vector<std::string> WindowsOs::environment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) {
    return entries;
  }
  for (const wchar_t* entry = block; *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    std::string text = narrow_text(entry);
    // Names are the same in any letter case here ("ComSpec" is how the
    // system spells COMSPEC); in capitals they are spelt as DOS spelt
    // them. The entries of the drives' current directories ("=C:=C:\PCB")
    // start with '=' and are left as they are.
    const std::size_t equals = text.find('=', 1);
    for (std::size_t i = 0; i < equals && i < text.size(); ++i) {
      text[i] = to_capital(text[i]);
    }
    entries.push_back(std::move(text));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

// A child is always waited for by its handle.
void WindowsOs::let_children_be_waited_for() {}

ChildResult WindowsOs::run_child(const std::string& path,
                                 const std::vector<std::string>& arguments) {
  ChildResult result;
  const std::wstring program = wide_path(path);
  std::wstring command_line;
  append_command_line_argument(&command_line, program);
  for (const std::string& argument : arguments) {
    append_command_line_argument(&command_line, wide_text(argument));
  }

  STARTUPINFOW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  let_children_inherit(startup.hStdInput);
  let_children_inherit(startup.hStdOutput);
  let_children_inherit(startup.hStdError);

  // The console as it was before the run while the child writes to it.
  restore_console_output();
  set_child_running(true);
  PROCESS_INFORMATION child;
  std::memset(&child, 0, sizeof child);
  // The run's own files are opened without inheritance and stay out of the
  // child; only the standard streams go to it.
  const BOOL started =
      CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, nullptr, &startup, &child);
  if (!started) {
    const DWORD error = GetLastError();
    set_child_running(false);
    resume_console_output();
    result.start =
        error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY
            ? ChildResult::Start::out_of_memory
            : ChildResult::Start::failed;
    result.error = sys_error_from_win32(error);
    return result;
  }
  CloseHandle(child.hThread);
  result.start = ChildResult::Start::started;
  DWORD status = 0;
  if (WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(child.hProcess, &status)) {
    result.exit_status = static_cast<int>(status);
  } else {
    result.exit_status = -1;
  }
  CloseHandle(child.hProcess);
  set_child_running(false);
  resume_console_output();
  return result;
}

bool WindowsOs::is_system_interpreter(const std::string& path) {
  // The file name decides, in any letter case and with or without its
  // extension: wherever it was installed, cmd.exe is the system's own.
  std::size_t start = path.find_last_of("\\/:");
  start = start == std::string::npos ? 0 : start + 1;
  std::string name;
  for (std::size_t i = start; i < path.size(); ++i) {
    name += to_capital(path[i]);
  }
  return name == "CMD.EXE" || name == "CMD";
}

}  // namespace veldrix

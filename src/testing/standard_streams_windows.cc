#include "testing/standard_streams.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace veldrix {

namespace {

constexpr DWORD k_streams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                STD_ERROR_HANDLE};

// A terminal is a pseudo console, which only a process started on it
// joins; the test then attaches to it through that process: the test
// binary itself, started with this word, which holds the console open
// until the test ends it (or a minute has passed).
constexpr wchar_t k_host_word[] = L"--veldrix-console-host";
[[maybe_unused]] const bool g_console_host = [] {
  if (std::wcsstr(GetCommandLineW(), k_host_word) != nullptr) {
    Sleep(60000);
    ExitProcess(0);
  }
  return false;
}();

// The pseudo console's calls, looked up, so that the tests still start on
// a system without them.
using PseudoConsole = void*;
using CreatePseudoConsoleCall = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD,
                                                 PseudoConsole*);
using ClosePseudoConsoleCall = void(WINAPI*)(PseudoConsole);
constexpr DWORD_PTR k_pseudo_console_attribute = 0x00020016;

template <typename Call>
Call console_call(const char* name) {
  // Through the one function type that matches every other.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

void check(bool done, const char* what) {
  if (!done) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

HANDLE open_file(const std::string& path, DWORD access, DWORD creation) {
  const HANDLE handle =
      CreateFileW(std::filesystem::path(path).wstring().c_str(), access,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(handle != INVALID_HANDLE_VALUE, "CreateFileW");
  return handle;
}

}  // namespace

// What the terminal shows, read on a thread of its own, as a console waits
// for its output to be taken. The thread ends with the last writer of the
// screen's pipe, which may be a process the console started and outlive
// the test; it keeps what it reads into alive itself.
struct Screen {
  HANDLE pipe = nullptr;
  std::mutex lock;
  std::string bytes;

  static void read(std::shared_ptr<Screen> screen) {
    char block[4096];
    DWORD got = 0;
    while (ReadFile(screen->pipe, block, sizeof block, &got, nullptr) &&
           got > 0) {
      std::lock_guard<std::mutex> hold(screen->lock);
      screen->bytes.append(block, got);
    }
    CloseHandle(screen->pipe);
  }
};

struct StandardStreams::State {
  HANDLE saved[3] = {};
  HANDLE ours[3] = {nullptr, nullptr, nullptr};
  // What attaching to the console made the standard handles, which
  // detaching from it may close.
  HANDLE attached[3] = {};
  // The terminal: the console, the process that holds it, its keyboard
  // (what is typed goes in there) and its screen.
  PseudoConsole console = nullptr;
  PROCESS_INFORMATION host = {};
  HANDLE keyboard = nullptr;
  std::shared_ptr<Screen> screen;

  void use(int stream, HANDLE handle) {
    if (ours[stream] != nullptr && ours[stream] != INVALID_HANDLE_VALUE) {
      CloseHandle(ours[stream]);
    }
    ours[stream] = handle;
    SetStdHandle(k_streams[stream], handle);
  }
  void close_console() {
    if (console != nullptr) {
      console_call<ClosePseudoConsoleCall>("ClosePseudoConsole")(console);
      console = nullptr;
    }
  }
};

StandardStreams::StandardStreams() : m_state(std::make_unique<State>()) {
  for (int stream = 0; stream < 3; ++stream) {
    m_state->saved[stream] = GetStdHandle(k_streams[stream]);
  }
}

StandardStreams::~StandardStreams() {
  State& state = *m_state;
  if (state.host.hProcess != nullptr) {
    for (int stream = 0; stream < 3; ++stream) {
      SetStdHandle(k_streams[stream], state.attached[stream]);
    }
    FreeConsole();
  }
  for (int stream = 0; stream < 3; ++stream) {
    SetStdHandle(k_streams[stream], state.saved[stream]);
    if (state.ours[stream] != nullptr &&
        state.ours[stream] != INVALID_HANDLE_VALUE) {
      CloseHandle(state.ours[stream]);
    }
  }
  if (state.host.hProcess != nullptr) {
    state.close_console();
    TerminateProcess(state.host.hProcess, 0);
    CloseHandle(state.host.hProcess);
    CloseHandle(state.host.hThread);
    CloseHandle(state.keyboard);
  }
}

void StandardStreams::input_from_file(const std::string& path) {
  m_state->use(0, open_file(path, GENERIC_READ, OPEN_EXISTING));
}

void StandardStreams::input_from_pipe(std::string_view bytes) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  check(CreatePipe(&reading, &writing, nullptr,
                   static_cast<DWORD>(bytes.size() + 4096)),
        "CreatePipe");
  DWORD put = 0;
  check(bytes.empty() ||
            WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()),
                      &put, nullptr),
        "WriteFile");
  CloseHandle(writing);
  m_state->use(0, reading);
}

bool StandardStreams::input_from_socket(std::string_view) { return false; }

void StandardStreams::input_from_null() {
  m_state->use(0, open_file("NUL", GENERIC_READ, OPEN_EXISTING));
}

void StandardStreams::output_to_file(int stream, const std::string& path) {
  m_state->use(stream, open_file(path, GENERIC_WRITE, CREATE_ALWAYS));
}

void StandardStreams::output_to_broken_pipe(int stream) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  check(CreatePipe(&reading, &writing, nullptr, 0), "CreatePipe");
  CloseHandle(reading);
  m_state->use(stream, writing);
}

void StandardStreams::close(int stream) {
  m_state->use(stream, INVALID_HANDLE_VALUE);
}

bool StandardStreams::on_terminal(int columns, int rows) {
  State& state = *m_state;
  const auto create =
      console_call<CreatePseudoConsoleCall>("CreatePseudoConsole");
  if (columns <= 0 || rows <= 0 || create == nullptr ||
      state.host.hProcess != nullptr) {
    return false;
  }
  HANDLE keys_in = nullptr;
  HANDLE screen_out = nullptr;
  state.screen = std::make_shared<Screen>();
  check(CreatePipe(&keys_in, &state.keyboard, nullptr, 0), "CreatePipe");
  check(CreatePipe(&state.screen->pipe, &screen_out, nullptr, 0), "CreatePipe");
  const COORD size = {static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
  const HRESULT made = create(size, keys_in, screen_out, 0, &state.console);
  // The console holds its own ends of the pipes.
  CloseHandle(keys_in);
  CloseHandle(screen_out);
  if (FAILED(made)) {
    state.console = nullptr;
    return false;
  }
  std::thread(&Screen::read, state.screen).detach();

  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list(list_size, '\0');
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  check(InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0,
                                          &list_size) &&
            UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                      k_pseudo_console_attribute, state.console,
                                      sizeof state.console, nullptr, nullptr),
        "the pseudo console's attribute");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + k_host_word;
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                     EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                     &startup.StartupInfo, &state.host);
  DeleteProcThreadAttributeList(startup.lpAttributeList);
  check(started, "CreateProcessW");

  // The host joins the console as it starts.
  FreeConsole();
  bool attached = false;
  for (int tries = 0; tries < 250 && !attached; ++tries) {
    attached = AttachConsole(state.host.dwProcessId) != 0;
    if (!attached) {
      Sleep(20);
    }
  }
  check(attached, "AttachConsole");
  for (int stream = 0; stream < 3; ++stream) {
    state.attached[stream] = GetStdHandle(k_streams[stream]);
  }
  const DWORD both = GENERIC_READ | GENERIC_WRITE;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE input =
      CreateFileW(L"CONIN$", both, share, nullptr, OPEN_EXISTING, 0, nullptr);
  check(input != INVALID_HANDLE_VALUE, "CONIN$");
  state.use(0, input);
  for (int stream = 1; stream < 3; ++stream) {
    const HANDLE output = CreateFileW(L"CONOUT$", both, share, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    check(output != INVALID_HANDLE_VALUE, "CONOUT$");
    state.use(stream, output);
  }
  return true;
}

void StandardStreams::type(std::string_view keys) {
  DWORD put = 0;
  check(WriteFile(m_state->keyboard, keys.data(),
                  static_cast<DWORD>(keys.size()), &put, nullptr) &&
            put == keys.size(),
        "typing");
}

bool StandardStreams::input_waiting(int milliseconds) {
  return WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE),
                             static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

std::string StandardStreams::shown() {
  Screen& screen = *m_state->screen;
  // What has come by the time nothing more comes for a while (a console
  // that never stops repainting gives what came in two seconds).
  std::size_t seen = static_cast<std::size_t>(-1);
  for (int waits = 0;; ++waits) {
    Sleep(100);
    std::lock_guard<std::mutex> hold(screen.lock);
    if (screen.bytes.size() == seen || waits == 20) {
      std::string bytes;
      bytes.swap(screen.bytes);
      return bytes;
    }
    seen = screen.bytes.size();
  }
}

std::string StandardStreams::terminal_modes() {
  DWORD modes = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &modes)) {
    return std::string();
  }
  return std::to_string(modes);
}

bool StandardStreams::interrupt_is_a_key() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") ==
         nullptr;
}

bool StandardStreams::hang_up() { return false; }

}  // namespace veldrix

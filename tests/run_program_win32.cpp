// Starting the program on Windows: CreateProcessW with the typed input and the captured
// output in files, the command line quoted as the program will split it.
#include "run_program_win32.h"

#include <stdexcept>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    return text;
}

// One word of a command line, quoted so that CommandLineToArgvW gives it back unchanged:
// backslashes doubled before a quote, quotes escaped.
std::wstring quoted(const std::wstring& word) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The program's path as Windows takes it; under wine a path of the building Linux system
// is reached through drive Z:.
std::wstring program_path() {
    std::string path = RELABEL_PROGRAM;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return wide(path);
}

HANDLE inheritable(const fs::path& path, bool for_writing) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle =
        ::CreateFileW(path.wstring().c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                      for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return handle;
}

// The job every relabel this test program starts runs in: it ends them all when the last
// handle to it closes, as the test program ends however it ends (killed at its time limit
// too), so that no relabel waiting for input outlives the test run.
HANDLE test_job() {
    static HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made == nullptr || !::SetInformationJobObject(made, JobObjectExtendedLimitInformation,
                                                          &limits, sizeof limits))
            throw std::runtime_error("no job to start programs in");
        return made;
    }();
    return job;
}

}  // namespace

Started start_program(const Launch& launch) { return start_program_with(launch, {}); }

Started start_program_with(const Launch& launch, const GivenStart& given) {
    fs::path capture = make_new_directory("relabel-capture-");
    write_file(capture / "stdin", launch.standard_input);

    std::wstring command_line = quoted(program_path());
    for (const std::string& argument : launch.arguments)
        command_line += L" " + quoted(wide(argument));
    fs::path out = launch.standard_output_to.empty() ? capture / "stdout"
                                                     : fs::path(launch.standard_output_to);
    HANDLE in = inheritable(capture / "stdin", false);
    HANDLE screen = inheritable(out, true);
    HANDLE errors = inheritable(capture / "stderr", true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = given.console_streams ? 0 : STARTF_USESTDHANDLES;
    startup.hStdInput = launch.console_input ? ::GetStdHandle(STD_INPUT_HANDLE) : in;
    if (given.input) startup.hStdInput = *given.input;
    startup.hStdOutput = given.output ? *given.output : screen;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    std::wstring directory = launch.directory.wstring();
    DWORD flags = launch.same_console || launch.console_input ? 0 : CREATE_NO_WINDOW;
    if (given.console) flags = *given.console;
    flags |= CREATE_SUSPENDED;  // until it is in the job
    BOOL started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags,
                                    nullptr, directory.c_str(), &startup, &process);
    ::CloseHandle(in);
    ::CloseHandle(screen);
    ::CloseHandle(errors);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    if (!::AssignProcessToJobObject(test_job(), process.hProcess)) {
        ::TerminateProcess(process.hProcess, 1);
        throw std::runtime_error("AssignProcessToJobObject failed");
    }
    if (given.before_running) given.before_running();
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    return {process.hProcess, capture};
}

Finished wait_program(const Started& started) {
    ::WaitForSingleObject(started.pid, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(started.pid, &status);
    ::CloseHandle(started.pid);
    Finished finished;
    finished.exit_status = static_cast<int>(status);
    finished.standard_output = read_file(started.capture / "stdout");
    finished.standard_error = read_file(started.capture / "stderr");
    std::error_code ignored;
    fs::remove_all(started.capture, ignored);
    return finished;
}

Finished run_program(const Launch& launch) { return wait_program(start_program(launch)); }

// The Win32 calls behind the Windows layer's decisions, in one table that holds the system's
// own functions: every decision calls through it, and a test swaps entries for stand-ins to
// play a console, a pipe, a disk or a file system that wine cannot.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

struct SystemCalls {
    decltype(&::GetStdHandle) get_std_handle;
    decltype(&::GetFileType) get_file_type;
    decltype(&::ReadFile) read_file;
    decltype(&::WriteFile) write_file;
    decltype(&::PeekNamedPipe) peek_named_pipe;
    decltype(&::GetFullPathNameW) get_full_path_name;
    decltype(&::GetFileInformationByHandle) get_file_information;
    decltype(&::GetFileInformationByHandleEx) get_file_information_ex;
    decltype(&::GetFinalPathNameByHandleW) get_final_path_name;
    decltype(&::GetConsoleMode) get_console_mode;
    decltype(&::SetConsoleMode) set_console_mode;
    decltype(&::ReadConsoleW) read_console;
    decltype(&::WriteConsoleW) write_console;
    decltype(&::GetConsoleCP) get_console_input_code_page;
    decltype(&::GetConsoleOutputCP) get_console_output_code_page;
    decltype(&::GetLocaleInfoW) get_locale_info;
    decltype(&::GetConsoleWindow) get_console_window;
    decltype(&::GetConsoleProcessList) get_console_process_list;
    decltype(&::GetStartupInfoW) get_startup_info;
    decltype(&::ProcessIdToSessionId) process_id_to_session_id;
    decltype(&::EnterCriticalSection) enter_critical_section;
    decltype(&::LeaveCriticalSection) leave_critical_section;
    decltype(&::TerminateProcess) terminate_process;
    decltype(&::CreateFileW) create_file;
    decltype(&::GetFileAttributesW) get_file_attributes;
    decltype(&::LockFileEx) lock_file;
    decltype(&::UnlockFileEx) unlock_file;
    decltype(&::CloseHandle) close_handle;
};

// The calls the layer makes: the system's own, unless a test has put its stand-ins in.
inline SystemCalls system_calls = {::GetStdHandle,
                                   ::GetFileType,
                                   ::ReadFile,
                                   ::WriteFile,
                                   ::PeekNamedPipe,
                                   ::GetFullPathNameW,
                                   ::GetFileInformationByHandle,
                                   ::GetFileInformationByHandleEx,
                                   ::GetFinalPathNameByHandleW,
                                   ::GetConsoleMode,
                                   ::SetConsoleMode,
                                   ::ReadConsoleW,
                                   ::WriteConsoleW,
                                   ::GetConsoleCP,
                                   ::GetConsoleOutputCP,
                                   ::GetLocaleInfoW,
                                   ::GetConsoleWindow,
                                   ::GetConsoleProcessList,
                                   ::GetStartupInfoW,
                                   ::ProcessIdToSessionId,
                                   ::EnterCriticalSection,
                                   ::LeaveCriticalSection,
                                   ::TerminateProcess,
                                   ::CreateFileW,
                                   ::GetFileAttributesW,
                                   ::LockFileEx,
                                   ::UnlockFileEx,
                                   ::CloseHandle};

// Names on Windows: UTF-8 inside relabel, UTF-16 to the system, a long path in the form that
// takes any length, and a name piped or typed as bytes made UTF-8.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// Returns the name to hand the system for the UTF-8 `name` (name_for_system); empty when
// `name` is empty or not UTF-8.
std::wstring system_name(const std::string& name);

// The code for a name that gives the system nothing to open (system_name is empty): a path not
// found for an empty name, an invalid name for one that is not UTF-8.
DWORD unnamed_failure(const std::string& name);

// Returns the form of the UTF-16 name `wide` to hand the system: as it is while its full path
// (GetFullPathNameW) is shorter than MAX_PATH, else that full path in its long form
// (long_path_form); as it is when the full path cannot be had, or grew while it was asked for.
std::wstring name_for_system(const std::wstring& wide);

// Returns the form of the full path `full` to hand the system: as it is while shorter than
// MAX_PATH, else with the \\?\ prefix (\\?\UNC\ for a share), which takes any length on any
// Windows. A path in a prefixed form already stays as it is.
std::wstring long_path_form(std::wstring full);

// Returns a name's bytes as UTF-8: as they are when they are UTF-8 already, else read as text
// in `code_page` (a Windows code page: 1252, 850, 932...); as they are when they are no text
// there either, so that they name no file rather than another one.
std::string name_in_code_page(std::string bytes, UINT code_page);

// Returns a typed or piped name without its double quotes, which Explorer's "Copy as path"
// and a file dragged onto the console put around a name, and which a user joining two copied
// paths leaves inside one: no Windows name can hold a quote, so none is part of it. Blanks
// before the first quote and after the last go with them. A name without quotes is returned
// as it is.
std::string name_without_quotes(std::string name);

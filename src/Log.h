#pragma once

#include <string>

// Opens Brindlewick.log in the script extender's log folder, emptied, and
// makes its logger the default one. No log folder: the fatal report.
void InitializeLog();

// The same, on a given file: the logger "global log" with one thread-safe
// file sink, level and flush level info, and the plugin's line pattern.
void OpenLog(const std::wstring& file);

#pragma once
// When the plugin's start-up reaches its steps, seen from outside, so that
// make bench can tell the steps' times apart in the game. The settings step
// and the address library's load each begin by asking for the status of
// their file (the C library's _wstat64), which the host leads through a
// stand-in by the plugin's own import slot; the host's own function marks
// the end of the load (the binding asks for the plugin handle first).

namespace standin
{
    enum class StartupMark
    {
        settings_file,    // the settings file is first asked for
        address_library,  // the address library file is first asked for
        plugin_handle,    // the host is first asked for the plugin handle
        count
    };

    // Leads the file-status queries of the loaded plugin `module` through the
    // marks; false when it imports no such function.
    bool WatchStartup(void* module);

    // The entry point is called now: marks count from here, and each only once.
    void StartupBegins();

    void Mark(StartupMark mark);

    // Milliseconds from StartupBegins to the mark, or a negative number when
    // it was not reached.
    [[nodiscard]] double MarkMilliseconds(StartupMark mark);
}

// The C++ run-time library's default terminate handler prints the type of
// the exception that was not caught, demangled, to standard error, which
// nobody sees in the game: the demangler alone is 45 KB of the plugin.
// Defining the handler here keeps the library's own from being linked in.
// Termination itself is unchanged: the process aborts.

#include <cstdlib>

namespace __gnu_cxx
{
    void __verbose_terminate_handler()
    {
        std::abort();
    }
}

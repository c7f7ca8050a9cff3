// The program's own getenv, which tells the engine's OpenMP runtime to wait passively unless
// the user chose otherwise (see OpenMPWaitPolicy.h for why it takes this form). Linked into
// each program that runs the engine, never into a library: only a program's definition is
// the one every library binds to.
#include "transcription/OpenMPWaitPolicy.h"

#include <cstdlib>

#include <unistd.h>

extern "C" char* getenv(const char* name) noexcept
{
    // Called by other libraries' constructors too, before any of the program's objects is
    // made: it reads nothing but the C library's environment.
    return const_cast<char*>(rezuror::OpenMPWaitPolicy::answer(name, environ));
}

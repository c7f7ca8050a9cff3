/*
 * Decides what the program's getenv replies by scanning the given environment array first and
 * falling back to the passive policy.
 */
#include "transcription/OpenMPWaitPolicy.h"

#include <cstring>

namespace rezuror {

namespace {

// The C library's own lookup: the first "NAME=value" entry; none for an empty name.
const char* valueIn(const char* name, char** environment)
{
    if (environment == nullptr || name == nullptr || name[0] == '\0')
        return nullptr;
    const std::size_t length = std::strlen(name);
    for (char** entry = environment; *entry != nullptr; ++entry) {
        // Requiring '=' right after the name keeps "OMP_WAIT" from matching
        // "OMP_WAIT_POLICY=active".
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    }
    return nullptr;
}

} // namespace

bool OpenMPWaitPolicy::choosesForTheUser(char** environment)
{
    // A variable set to an empty value still counts as chosen, since its lookup gives "" and not
    // null.
    return valueIn(variable, environment) == nullptr &&
           valueIn(spinCountVariable, environment) == nullptr;
}

const char* OpenMPWaitPolicy::answer(const char* name, char** environment)
{
    if (const char* value = valueIn(name, environment))
        return value;
    if (name != nullptr && std::strcmp(name, variable) == 0 && choosesForTheUser(environment))
        return passive;
    return nullptr;
}

} // namespace rezuror

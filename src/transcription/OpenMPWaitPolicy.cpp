#include "transcription/OpenMPWaitPolicy.h"

#include <cstdlib>
#include <unistd.h>

namespace rezuror {

void OpenMPWaitPolicy::applyBeforeRuntimeStarts(char** argv)
{
    if (std::getenv(variable) != nullptr || argv == nullptr || argv[0] == nullptr)
        return;
    if (setenv(variable, passive, 0) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Still here: this process keeps the runtime it has, and its children get the policy.
}

} // namespace rezuror

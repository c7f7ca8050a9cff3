#include "transcription/OpenMPWaitPolicy.h"
#include "ui/RezurorProgram.h"

int main(int argc, char** argv)
{
    // Before anything else: it may start the program again with the engine's wait policy.
    rezuror::OpenMPWaitPolicy::applyBeforeRuntimeStarts(argv);
    return rezuror::runRezurorProgram(argc, argv);
}

#include "ui/RezurorProgram.h"

// The engine's wait policy is set before main() by the object library the program links
// (rezuror_openmp_wait_policy): see transcription/OpenMPWaitPolicy.h.
int main(int argc, char** argv)
{
    return rezuror::runRezurorProgram(argc, argv);
}

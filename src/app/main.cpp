#include "ui/RezurorProgram.h"

int main(int argc, char** argv)
{
    return rezuror::runRezurorProgram(argc, argv);
}

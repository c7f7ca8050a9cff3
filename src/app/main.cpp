#include "app/RezurorApp.h"

int main(int argc, char** argv)
{
    return rezuror::RezurorApp::main(argc, argv);
}

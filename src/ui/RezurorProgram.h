#pragma once

namespace rezuror {

// The program's entry: the application with every service, the tray menu, the main window,
// the updater, the commands and the rezuror:// route wired in.
int runRezurorProgram(int argc, char** argv);

} // namespace rezuror

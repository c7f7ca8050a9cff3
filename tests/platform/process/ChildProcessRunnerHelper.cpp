// A program that runs one shell script through the child-process runner, for the tests that
// end the program around a run: it prints "running" once the script has started (the script
// writes its own marker), then either waits to be killed or, with "stop", waits for a line on
// its input, ends every run as the program's quit does and prints how the run ended.
#include "platform/process/ChildProcessRunner.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using rezuror::platform::ChildProcessRequest;
using rezuror::platform::ChildProcessRunner;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const bool stop = std::strcmp(argv[1], "stop") == 0;
    const QString marker = QString::fromLocal8Bit(argv[2]);
    ChildProcessRequest request;
    request.executablePath = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), QString::fromLocal8Bit(argv[3])};
    request.timeout = 120s;
    std::thread run([&] {
        const auto outcome = ChildProcessRunner::run(request);
        std::printf("ended %s\n", outcome ? "with an outcome" : "without an outcome");
        std::fflush(stdout);
    });
    while (!QFileInfo::exists(marker))
        std::this_thread::sleep_for(10ms);
    std::printf("running\n");
    std::fflush(stdout);
    if (!stop) {
        run.join(); // until the test kills this program
        return 0;
    }
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    ChildProcessRunner::stopAllRuns(2s);
    run.join();
    const auto refused = ChildProcessRunner::run(request);
    std::printf("after stop: %s\n",
                !refused && refused.error().systemError == ECANCELED ? "refused" : "started");
    return 0;
}

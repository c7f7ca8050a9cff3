#pragma once

#include <QString>

namespace rezuror {

// How the prompt reaches the agent's process. The standard-input case cannot be named
// "stdin" in C++ (a macro of the C library); its stored form still is.
enum class CLIAgentInputStrategy {
    standardInput,  // written to its standard input (raw value "stdin")
    promptArgument, // the last argument, after the prompt flag
};

inline QString toRawValue(CLIAgentInputStrategy strategy)
{
    return strategy == CLIAgentInputStrategy::standardInput ? QStringLiteral("stdin")
                                                            : QStringLiteral("promptArgument");
}

} // namespace rezuror

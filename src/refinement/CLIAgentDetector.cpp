/*
 * Resolves each entry of a table of known agents to an executable path and returns those found, in
 * table order. The table is built on construction, with the preferred paths already spelled out,
 * so detection itself only tests files. The lookup goes from cheap to costly and stops at the
 * first hit; a login shell is started only when the file tests found nothing.
 */
#include "refinement/CLIAgentDetector.h"

#include "platform/process/ChildProcessRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace rezuror {

namespace {

// Symbolic links are followed, so a link to an executable counts. The isFile test is needed
// because directories usually carry the execute permission too.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Makes the path absolute and tidies it as text: "/usr/local/bin/../bin/codex" becomes
// "/usr/local/bin/codex". Links are not resolved, so the path keeps the name under which the tool
// was found.
QString reportedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Version folder names sorted as plain text and then reversed, so "v9..." comes before
// "v20..." (a character-by-character order, not a numeric one).
QStringList versionEntries(const QString& folder)
{
    // A folder that does not exist gives an empty list. NoSort leaves the ordering to the explicit
    // sort below.
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    std::reverse(names.begin(), names.end());
    return names;
}

} // namespace

// The order here becomes the order of preference: an agent in the user's own folder wins over one
// under a node version.
QStringList CLIAgentDetector::commonSearchDirectories(const QString& homeDirectory)
{
    // Homebrew's prefix on Linux, and fnm's node versions where it keeps them by default here
    // (the XDG data folder).
    QStringList directories = {homeDirectory + QStringLiteral("/.local/bin"),
                               QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
                               QStringLiteral("/usr/local/bin")};
    const QString nvm = homeDirectory + QStringLiteral("/.nvm/versions/node");
    for (const QString& entry : versionEntries(nvm)) {
        directories << nvm + QLatin1Char('/') + entry + QStringLiteral("/bin");
    }
    const QString fnm =
        homeDirectory + QStringLiteral("/.local/share/fnm/node-versions");
    for (const QString& entry : versionEntries(fnm)) {
        directories << fnm + QLatin1Char('/') + entry + QStringLiteral("/installation/bin");
    }
    return directories;
}

std::vector<CLIAgentDetector::KnownAgent>
CLIAgentDetector::defaultKnownAgents(const QStringList& searchDirectories)
{
    // Gives one candidate path per folder, in folder order. Nothing is checked for existence yet.
    const auto preferred = [&](const QString& name) {
        QStringList paths;
        for (const QString& directory : searchDirectories) {
            paths << directory + QLatin1Char('/') + name;
        }
        return paths;
    };
    // The values are positional and must follow the member order of KnownAgent; several neighbours
    // share a type, so a swap could still compile.
    return {
        {QStringLiteral("claude"),
         QStringLiteral("Claude CLI"),
         {QStringLiteral("claude")},
         {QStringLiteral("--print")},
         QStringLiteral("-p"),
         preferred(QStringLiteral("claude")),
         QStringLiteral("--model")},
        {QStringLiteral("gemini"),
         QStringLiteral("Gemini CLI"),
         {QStringLiteral("gemini")},
         {},
         QStringLiteral("--prompt"),
         preferred(QStringLiteral("gemini")),
         QStringLiteral("--model")},
        {QStringLiteral("codex"),
         QStringLiteral("Codex CLI"),
         {QStringLiteral("codex")},
         {},
         QStringLiteral("--prompt"),
         preferred(QStringLiteral("codex")),
         QStringLiteral("--model")},
    };
}

// The version folders are read now, so a node version installed later is not among the preferred
// paths until a new detector is made.
CLIAgentDetector::CLIAgentDetector(QProcessEnvironment environment,
                                   std::optional<QString> homeDirectory)
    : environment_(std::move(environment)),
      knownAgents_(
          defaultKnownAgents(commonSearchDirectories(homeDirectory.value_or(QDir::homePath()))))
{
}

// Takes the table as given, without listing any folder.
CLIAgentDetector::CLIAgentDetector(QProcessEnvironment environment,
                                   std::vector<KnownAgent> knownAgents)
    : environment_(std::move(environment)), knownAgents_(std::move(knownAgents))
{
}

std::vector<CLIAgentDetectedAgent> CLIAgentDetector::detectAvailableAgents() const
{
    std::vector<CLIAgentDetectedAgent> detected;
    for (const KnownAgent& agent : knownAgents_) {
        if (const auto path = resolveExecutablePath(agent)) {
            detected.push_back({agent.id, agent.displayName, *path, agent.defaultArguments,
                                agent.promptFlag, agent.modelFlag});
        }
    }
    return detected;
}

std::optional<QString> CLIAgentDetector::resolveExecutablePath(const KnownAgent& agent) const
{
    for (const QString& path : agent.preferredAbsolutePaths) {
        if (isExecutableFile(path)) {
            return reportedPath(path);
        }
    }
    // Empty parts are skipped, so "/usr/bin::/bin" searches two folders. Folders form the outer
    // loop: an earlier folder wins even when it matches only a later command name.
    if (environment_.contains(QStringLiteral("PATH"))) {
        const QStringList directories =
            environment_.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& directory : directories) {
            for (const QString& name : agent.commandNames) {
                const QString path = directory + QLatin1Char('/') + name;
                if (isExecutableFile(path)) {
                    return reportedPath(path);
                }
            }
        }
    }
    // Each name may block for the full time-out. With the default table, one name per agent and
    // five seconds each, three missing agents can take about 15 seconds.
    for (const QString& name : agent.commandNames) {
        if (const auto path = resolveViaLoginShell(name)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> CLIAgentDetector::resolveViaLoginShell(const QString& commandName) const
{
    platform::ChildProcessRequest request;
    request.executablePath = environment_.contains(QStringLiteral("SHELL"))
                                 ? environment_.value(QStringLiteral("SHELL"))
                                 : QStringLiteral("/bin/zsh");
    // The command names come from the fixed agent table, never from the user.
    request.arguments = {QStringLiteral("-l"), QStringLiteral("-c"),
                         QStringLiteral("which ") + commandName};
    request.environment = platform::ChildProcessEnvironment::minimal(environment_);
    request.timeout = loginShellTimeout;
    // A shell that could not be run and one that ended without success are treated alike: the
    // agent counts as not found.
    const auto outcome = platform::ChildProcessRunner::run(request);
    if (!outcome || !outcome->succeeded()) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens on the conversion to QString, so the text must be a QString before hasError
    // is asked; with `auto` the check would come too early.
    const QString text = decoder.decode(outcome->standardOutput);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    // The whole trimmed output must name one executable file. If a profile also prints a greeting,
    // the combined text matches no file and the lookup gives none.
    if (trimmed.isEmpty() || !isExecutableFile(trimmed)) {
        return std::nullopt;
    }
    return reportedPath(trimmed);
}

} // namespace rezuror

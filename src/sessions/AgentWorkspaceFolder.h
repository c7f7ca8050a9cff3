#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The folder of an agent workspace as it may be shown in the file manager: its canonical
// path when it exists, is a directory and lies inside the agent-workspaces root (links
// resolved on both sides); none otherwise. A stored path is data from the database, and the
// desktop's opener may run a program or a desktop entry it is pointed at, so nothing
// outside our own workspaces is ever handed to it.
std::optional<QString> openableAgentWorkspaceFolder(const QString& folder, const QString& workspacesRoot);

} // namespace rezuror

/*
 * Asks sway about its windows and moves its focus by running the swaymsg client once per request.
 * Listing fetches the layout tree as JSON and flattens it into a list of views; both ways of
 * focusing build a criteria string and share one helper that sends the command and checks the
 * reply. No connection or window list is kept between calls, only the socket path, so each listing
 * is a fresh snapshot. Failures come back as text in the error half of the result.
 */
#include "e2e/SwayDesktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <utility>

namespace rezuror::test {

SwayDesktop::SwayDesktop(QString ipcSocket) : ipcSocket_(std::move(ipcSocket)) {}

std::expected<QByteArray, QString> SwayDesktop::message(const QStringList& arguments) const
{
    QProcess swaymsg;
    // With the null device as input, a read ends at once instead of waiting on a pipe nobody
    // writes to.
    swaymsg.setStandardInputFile(QProcess::nullDevice());
    swaymsg.start(QStringLiteral("swaymsg"),
                  QStringList{QStringLiteral("-s"), ipcSocket_, QStringLiteral("-r")} + arguments);
    if (!swaymsg.waitForFinished(30000)) {
        // kill() only requests the end; the second wait, up to 5 s, lets the process be collected
        // before swaymsg is destroyed.
        swaymsg.kill();
        swaymsg.waitForFinished(5000);
        return std::unexpected(QStringLiteral("swaymsg did not answer within 30 s"));
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (swaymsg.exitStatus() != QProcess::NormalExit || swaymsg.exitCode() != 0) {
        return std::unexpected(QStringLiteral("swaymsg %1 failed: %2")
                                   .arg(arguments.join(QLatin1Char(' ')),
                                        QString::fromUtf8(swaymsg.readAllStandardError())));
    }
    return swaymsg.readAllStandardOutput();
}

namespace {

void collectViews(const QJsonObject& node, std::vector<SwayDesktop::View>& views)
{
    // A window is a node with a process behind it; containers and outputs have none.
    if (node.contains(QStringLiteral("pid"))) {
        // The values are positional and must follow the field order of View. An absent or null
        // app_id becomes an empty string; a rect of 800 by 600 gives an area of 480000.
        views.push_back({node.value(QStringLiteral("app_id")).toString(),
                         node.value(QStringLiteral("pid")).toInteger(),
                         node.value(QStringLiteral("name")).toString(),
                         node.value(QStringLiteral("focused")).toBool(),
                         node.value(QStringLiteral("shell")).toString(),
                         node.value(QStringLiteral("id")).toInteger(),
                         node.value(QStringLiteral("rect")).toObject().value(QStringLiteral("width")).toInteger() *
                             node.value(QStringLiteral("rect")).toObject().value(QStringLiteral("height")).toInteger()});
    }
    // Floating windows hang in an array of their own. A missing array reads as empty, which ends
    // the recursion at the leaves.
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            collectViews(child.toObject(), views);
    }
}

} // namespace

std::expected<std::vector<SwayDesktop::View>, QString> SwayDesktop::views() const
{
    const auto tree = message({QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree)
        return std::unexpected(tree.error());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*tree, &error);
    // Unparsable output leaves a null document, so this one test catches it too.
    if (!document.isObject()) {
        return std::unexpected(
            QStringLiteral("sway's tree is not a JSON object: %1").arg(error.errorString()));
    }
    std::vector<View> views;
    collectViews(document.object(), views);
    return views;
}

namespace {

// sway answers a command with one result per command; a criteria that matched nothing
// fails there, not in the exit code.
bool succeeded(const QByteArray& answer)
{
    return answer.contains("\"success\": true") || answer.contains("\"success\":true");
}

} // namespace

std::expected<void, QString> SwayDesktop::focus(qint64 processIdentifier) const
{
    return focusWhere(QStringLiteral("pid=%1").arg(processIdentifier),
                      QStringLiteral("the window of process %1").arg(processIdentifier));
}

std::expected<void, QString> SwayDesktop::focusContainer(qint64 containerId) const
{
    return focusWhere(QStringLiteral("con_id=%1").arg(containerId),
                      QStringLiteral("its window %1").arg(containerId));
}

std::expected<void, QString> SwayDesktop::focusWhere(const QString& criteria,
                                                     const QString& what) const
{
    // For process 42 the command sent is "[pid=42] focus".
    const auto answer = message({QStringLiteral("[%1] focus").arg(criteria)});
    if (!answer)
        return std::unexpected(answer.error());
    if (!succeeded(*answer))
        return std::unexpected(QStringLiteral("sway did not focus %1: %2")
                                   .arg(what, QString::fromUtf8(*answer)));
    return {};
}

} // namespace rezuror::test

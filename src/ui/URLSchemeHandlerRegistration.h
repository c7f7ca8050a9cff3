#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace rezuror {

// Makes the installed desktop entry the default handler of rezuror:// addresses with the
// desktop's own tool (`xdg-mime default <entry> x-scheme-handler/rezuror`). Without the tool
// nothing is done: the entry's MimeType line still offers the program to the desktop.
// The tool runs in the background through the shared child-process runner, with its own
// time-out; `finished` reports the outcome.
class URLSchemeHandlerRegistration : public QObject {
    Q_OBJECT
public:
    static inline const QString mimeType = QStringLiteral("x-scheme-handler/rezuror");

    explicit URLSchemeHandlerRegistration(QObject* parent = nullptr);

    // False (and no `finished`) when the tool is not installed or the name is not a plain
    // desktop file name ("<name>.desktop").
    bool start(const QString& desktopFileName,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The tool's path in PATH, empty when it is missing.
    static QString toolPath();

signals:
    // `message` is empty on success, else a sentence for the log.
    void finished(bool registered, const QString& message);
};

} // namespace rezuror

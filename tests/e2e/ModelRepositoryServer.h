#pragma once

#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>

namespace rezuror::test {

// Stands in for the public model repository: every "<base>/<file>.bin" the program asks for
// is answered with the bytes of one model file, over plain HTTP on 127.0.0.1 (the
// downloader accepts plain HTTP only for a loopback address).
class ModelRepositoryServer {
public:
    static inline const QString basePath = QStringLiteral("/ggerganov/whisper.cpp/resolve/main/");

    // Serves `modelPath`, which is read once, now. With a `spreadOver` the file goes out in
    // a hundred pieces over about that long, as from a slow line, so that a download stays
    // in progress long enough to be watched and cancelled.
    static std::expected<std::unique_ptr<ModelRepositoryServer>, QString>
    serving(const QString& modelPath,
            std::chrono::milliseconds spreadOver = std::chrono::milliseconds(0));

    // The address the program's catalogue builds its download addresses from.
    QUrl downloadBaseURL() const { return server_.url(basePath); }
    // The files the program asked for, by name, in order.
    QStringList requestedFiles() const;
    qint64 modelBytes() const { return model_->size(); }

private:
    ModelRepositoryServer() = default;

    std::shared_ptr<const QByteArray> model_;
    LocalHttpServer server_;
};

} // namespace rezuror::test

/*
 * Reads one model file into memory and answers matching GET requests with those bytes from a local
 * HTTP server, either in fixed blocks or paced over a given time.
 */
#include "e2e/ModelRepositoryServer.h"

#include <QFile>

#include <algorithm>

namespace rezuror::test {

std::expected<std::unique_ptr<ModelRepositoryServer>, QString>
ModelRepositoryServer::serving(const QString& modelPath, std::chrono::milliseconds spreadOver)
{
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(
            QStringLiteral("cannot read the model %1: %2").arg(modelPath, file.errorString()));
    }
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<ModelRepositoryServer> repository(new ModelRepositoryServer);
    repository->model_ = std::make_shared<const QByteArray>(file.readAll());
    // Handlers run on the server's thread; they only read the bytes fixed above.
    constexpr qsizetype spreadPieces = 100;
    // Rounded up, so at most a hundred pieces result: 250 bytes give (250 + 99) / 100 = 3 bytes a
    // piece, hence 84 pieces. The minimum of 1 covers an empty model.
    const qsizetype pieceBytes =
        spreadOver.count() > 0
            ? std::max<qsizetype>(1, (repository->model_->size() + spreadPieces - 1) / spreadPieces)
            : 256 * 1024;
    // Whole milliseconds: 250 ms gives 2 ms a piece, and anything under 100 ms gives no delay.
    const std::chrono::milliseconds pieceDelay = spreadOver / spreadPieces;
    // The handler holds its own share of the bytes, not a pointer to the repository.
    repository->server_.setFallback(
        [model = repository->model_, pieceBytes, pieceDelay](const HttpRequest& request) {
            if (request.method != "GET" || !request.path.startsWith(basePath) ||
                !request.path.endsWith(QLatin1String(".bin"))) {
                return HttpResponse::withStatus(404);
            }
            // Pieces, as a remote server sends them, so that progress is reported on the way.
            HttpResponse response = HttpResponse::withBody(*model, "application/octet-stream")
                                        .withHeader("ETag", "\"e2e\"");
            response.pieceBytes = pieceBytes;
            response.pieceDelay = pieceDelay;
            return response;
        });
    if (!repository->server_.listen()) {
        return std::unexpected(QStringLiteral("the model repository cannot listen: %1")
                                   .arg(repository->server_.errorString()));
    }
    return repository;
}

QStringList ModelRepositoryServer::requestedFiles() const
{
    QStringList files;
    for (const HttpRequest& request : server_.requests()) {
        // One entry per recorded request, so repeated downloads show up as duplicates.
        files.append(request.path.mid(basePath.size()));
    }
    return files;
}

} // namespace rezuror::test

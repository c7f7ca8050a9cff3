#include "e2e/ModelRepositoryServer.h"

#include <QFile>

namespace rezuror::test {

std::expected<std::unique_ptr<ModelRepositoryServer>, QString>
ModelRepositoryServer::serving(const QString& modelPath)
{
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(
            QStringLiteral("cannot read the model %1: %2").arg(modelPath, file.errorString()));
    }
    std::unique_ptr<ModelRepositoryServer> repository(new ModelRepositoryServer);
    repository->model_ = std::make_shared<const QByteArray>(file.readAll());
    // Handlers run on the server's thread; they only read the bytes fixed above.
    repository->server_.setFallback([model = repository->model_](const HttpRequest& request) {
        if (request.method != "GET" || !request.path.startsWith(basePath) ||
            !request.path.endsWith(QLatin1String(".bin"))) {
            return HttpResponse::withStatus(404);
        }
        // Pieces, as a remote server sends them, so that progress is reported on the way.
        HttpResponse response =
            HttpResponse::withBody(*model, "application/octet-stream").withHeader("ETag", "\"e2e\"");
        response.pieceBytes = 256 * 1024;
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
        files.append(request.path.mid(basePath.size()));
    }
    return files;
}

} // namespace rezuror::test

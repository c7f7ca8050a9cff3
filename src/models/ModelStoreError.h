#pragma once

#include <QString>

namespace rezuror {

// Why a model store operation failed. The message carries the file system's or the decoder's
// own words; the interface shows its own sentence for a failed removal or registration.
struct ModelStoreError {
    enum class Kind {
        noApplicationSupportFolder, // no base folder could be found
        fileSystem,                 // a folder, copy, write, delete or size read failed
        undecodableRegistry,        // "registry.json" is not a registry document
        corruptRecord,              // a record names a file outside the models folder
    };

    Kind kind = Kind::fileSystem;
    QString message;

    static ModelStoreError fileSystem(QString message)
    {
        return {Kind::fileSystem, std::move(message)};
    }

    QString description() const;

    friend bool operator==(const ModelStoreError&, const ModelStoreError&) = default;
};

} // namespace rezuror

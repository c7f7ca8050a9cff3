/*
 * Words a store error for its kind: file system errors show their message unchanged, and the
 * registry kinds put an explanation before it.
 */
#include "models/ModelStoreError.h"

namespace rezuror {

QString ModelStoreError::description() const
{
    switch (kind) {
    case Kind::noApplicationSupportFolder:
        return QStringLiteral("The application data folder could not be found.");
    case Kind::fileSystem:
        return message;
    case Kind::undecodableRegistry:
        return QStringLiteral("The model registry could not be read: %1").arg(message);
    case Kind::corruptRecord:
        return QStringLiteral("The model registry names a file outside the models folder: %1")
            .arg(message);
    }
    // Reached only for a value outside the enumerators.
    return message;
}

} // namespace rezuror

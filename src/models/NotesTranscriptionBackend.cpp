/*
 * Converts the backend to and from its stored text; the match is exact and case-sensitive, so
 * "Cloud" or an empty text reads back as offline.
 */
#include "models/NotesTranscriptionBackend.h"

namespace rezuror {

QString toRawValue(NotesTranscriptionBackend backend)
{
    return backend == NotesTranscriptionBackend::cloud ? QStringLiteral("cloud")
                                                       : QStringLiteral("offline");
}

NotesTranscriptionBackend notesTranscriptionBackendFromRawValue(const QString& raw)
{
    return raw == QLatin1String("cloud") ? NotesTranscriptionBackend::cloud
                                         : NotesTranscriptionBackend::offline;
}

} // namespace rezuror

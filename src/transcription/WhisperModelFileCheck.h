#pragma once

#include <QString>

#include <expected>

namespace rezuror {

// Walks a ggml Whisper model file (magic, hyper-parameters, mel filters, vocabulary, then
// every tensor's header and data) without loading it, and says why it is not whole. The
// engine's loader trusts sizes it reads, so a file cut inside its header can crash it and a
// file cut inside its last tensor, or with no tensors at all, is accepted; nothing reaches
// whisper.cpp before this check passes.
std::expected<void, QString> checkWhisperModelFile(const QString& path);

} // namespace rezuror

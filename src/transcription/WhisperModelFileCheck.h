#pragma once

#include <QString>

#include <expected>

namespace rezuror {

// Walks a ggml Whisper model file (magic, hyper-parameters, mel filters, vocabulary, then
// every tensor's header and data) without loading it, and says why it is not a whole,
// sound model. The engine trusts what it reads: hyper-parameters it computes with (heads
// that do not divide the state, another audio window, an unknown file type) make it abort,
// a file cut inside its header can crash it, and one cut inside its last tensor or with no
// tensors at all is accepted. So the header is checked against the shapes the engine
// derives from it: every tensor it will create, by name, with its extents, type and size,
// all of them present once, within the file's length. Nothing reaches whisper.cpp before
// this check passes.
std::expected<void, QString> checkWhisperModelFile(const QString& path);

} // namespace rezuror

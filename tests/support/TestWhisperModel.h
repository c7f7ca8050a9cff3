#pragma once

#include <QString>
#include <QtGlobal>

#include <expected>
#include <ostream>
#include <string>
#include <vector>

namespace rezuror::test {

// A tiny Whisper model in the ggml file format (magic, hyper-parameters, mel filterbank,
// vocabulary, tensors) with fixed-seed random weights. whisper.cpp loads it and runs the
// full encoder/decoder on it, so tests exercise the real engine; the text it produces is
// meaningless. Dimensions: 64 states, 2 heads, 1 encoder and 1 decoder layer, 80 mels,
// English-only vocabulary size (51864), of which the file lists the 50256 text tokens (the
// 256 byte tokens and made-up words); the special tokens from end-of-text on have no text.
struct TestWhisperModelShape {
    static constexpr qint32 vocabularySize = 51864;
    static constexpr qint32 audioContext = 1500;
    static constexpr qint32 state = 64;
    static constexpr qint32 heads = 2;
    static constexpr qint32 layers = 1;
    static constexpr qint32 textContext = 448;
    static constexpr qint32 mels = 80;
    static constexpr qint32 fftBins = 201; // n_fft 400 at 16 kHz
    static constexpr qint32 byteTokens = 256;
    static constexpr qint32 textTokens = 50256; // end-of-text's id
};

// Where the tensor list starts in the generated model: after the magic, the 11
// hyper-parameters, the mel filterbank and the vocabulary.
qint64 testWhisperModelTensorListOffset();

// Writes the model to `path` (atomically: a failed write leaves no partial file). The same
// seed always gives byte-identical files; different seeds give different weights.
std::expected<void, QString> writeTestWhisperModel(const QString& path, quint32 seed = 1234);

// A model written once per test process (seed 1234) in a private temporary folder, and again
// should that folder have gone. Empty when it could not be written. Do not modify the file;
// copy it first.
QString cachedTestWhisperModelPath();

// Copies the first `keepBytes` bytes of `source` to `destination`; by default half of the
// file, which cuts the tensor data so whisper.cpp refuses the model. whisper.cpp does not
// refuse every cut: one inside the last tensor loads, one right after the vocabulary loads as
// an "empty" model, and one inside the header can abort the process. Code that accepts model
// files must check them before whisper.cpp sees them; these copies are for testing that.
std::expected<void, QString> writeTruncatedCopy(const QString& source, const QString& destination,
                                                qint64 keepBytes = -1);

// Copies `source` to `destination` with the first four bytes (the ggml magic) replaced.
std::expected<void, QString> writeCorruptCopy(const QString& source, const QString& destination);

// Copies `source` to `destination` with the little-endian 32-bit field at `offset` set to
// `value`.
std::expected<void, QString> writeCopyWithField(const QString& source, const QString& destination,
                                                qint64 offset, qint32 value);

// One way the generated model can be damaged: a header field altered, or the file cut.
struct TestWhisperModelDamage {
    enum class Kind { field, keepFirstBytes, dropLastBytes, keepHalf };
    std::string name; // readable as a test name
    Kind kind = Kind::field;
    qint64 offset = 0; // the field's offset, or how many bytes to keep or drop
    qint32 value = 0;  // the field's new value
    // Writes the damaged copy of the generated model (`source`) to `destination`.
    std::expected<void, QString> write(const QString& source, const QString& destination) const;
};

// Every header field of the generated model altered (each hyper-parameter, the mel filter
// dimensions, the vocabulary size, and each field of a tensor header), the file types the
// engine aborts on, and cuts in every part of the file. whisper.cpp aborts or reads out of
// bounds on many of these, so each must be caught before it loads the file.
std::vector<TestWhisperModelDamage> testWhisperModelDamages();

} // namespace rezuror::test

namespace rezuror::test {
inline void PrintTo(const TestWhisperModelDamage& damage, std::ostream* out)
{
    *out << damage.name;
}
} // namespace rezuror::test

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <expected>

namespace rezuror::test {

// A tmpfs of a few hundred kilobytes mounted on a fresh temporary folder for the lifetime of
// the object, so that a test can fill it and watch writes fail as on a full disk. Mounting
// needs root (CI runs as root); elsewhere `mount` fails with the reason and the test skips.
class SmallFileSystem {
public:
    SmallFileSystem() = default;
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    std::expected<void, QString> mount(qint64 sizeBytes = 512 * 1024);
    QString path() const { return mountPoint_.path(); }

    // Writes a filler file until the file system has no room left, so that the next write
    // of any size fails with "No space left on device".
    std::expected<void, QString> fill();
    // Removes the filler again.
    void makeRoom();

private:
    QTemporaryDir mountPoint_;
    bool mounted_ = false;
};

} // namespace rezuror::test

// Skips the test when no small file system can be mounted here (not root, no tmpfs).
#define REZUROR_MOUNT_SMALL_FILE_SYSTEM(fileSystem, ...)                                           \
    do {                                                                                           \
        if (auto mounted = (fileSystem).mount(__VA_ARGS__); !mounted) {                            \
            GTEST_SKIP() << "cannot mount a small tmpfs: " << mounted.error().toStdString();       \
        }                                                                                          \
    } while (false)

#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace rezuror::test {

// Points HOME, the XDG data/config/cache/runtime folders and TMPDIR at a fresh temporary folder for
// the lifetime of the object, and puts the previous values back afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool isValid() const { return directory_.isValid(); }
    QString path() const { return directory_.path(); }
    QString dataHome() const;   // $XDG_DATA_HOME
    QString configHome() const; // $XDG_CONFIG_HOME
    QString tempDir() const;    // $TMPDIR
    QString runtimeDir() const; // $XDG_RUNTIME_DIR, 0700

private:
    void setVariable(const char* name, const QString& value);

    QTemporaryDir directory_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace rezuror::test

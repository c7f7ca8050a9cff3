#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace rezuror::test {

// Sets the keychain channel variable (which selects the development channel's extras) for one
// test and puts the previous value back; none unsets it.
class ChannelVariable {
public:
    explicit ChannelVariable(const char* channel)
        : had_(qEnvironmentVariableIsSet("REZUROR_KEYCHAIN_CHANNEL")),
          previous_(qgetenv("REZUROR_KEYCHAIN_CHANNEL"))
    {
        if (channel)
            qputenv("REZUROR_KEYCHAIN_CHANNEL", channel);
        else
            qunsetenv("REZUROR_KEYCHAIN_CHANNEL");
    }
    ~ChannelVariable()
    {
        if (had_)
            qputenv("REZUROR_KEYCHAIN_CHANNEL", previous_);
        else
            qunsetenv("REZUROR_KEYCHAIN_CHANNEL");
    }
    ChannelVariable(const ChannelVariable&) = delete;
    ChannelVariable& operator=(const ChannelVariable&) = delete;

private:
    bool had_;
    QByteArray previous_;
};

} // namespace rezuror::test

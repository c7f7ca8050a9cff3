#pragma once

#include <QFont>
#include <QObject>

namespace rezuror {

// Whether the kit draws in its light or its dark palette. One per program (`shared`); the
// palette reads it each time a colour is asked for, so a view made after a change draws in
// the new colours, and `schemeChanged` tells the views that keep colours to make them again.
// `lookChanged` also comes when the application's font changes (the desktop's font, which
// the type scale and the recording windows' measures are taken from), so that every open
// window can make its content anew in the new colours and sizes at once.
class ZanCalmAppearance : public QObject {
    Q_OBJECT
public:
    enum class Scheme { light, dark };

    static ZanCalmAppearance& shared();

    Scheme scheme() const { return scheme_; }
    bool isDark() const { return scheme_ == Scheme::dark; }
    void setScheme(Scheme scheme);

signals:
    void schemeChanged(Scheme scheme);
    void lookChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZanCalmAppearance() = default;
    void watchApplicationFont();

    Scheme scheme_ = Scheme::light;
    bool watchingFont_ = false;
    QFont followedFont_;
};

} // namespace rezuror

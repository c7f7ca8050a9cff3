#pragma once

#include <QObject>

namespace rezuror {

// Whether the kit draws in its light or its dark palette. One per program (`shared`); the
// palette reads it each time a colour is asked for, so a view made after a change draws in
// the new colours, and `schemeChanged` tells the views that keep colours to make them again.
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

private:
    ZanCalmAppearance() = default;
    Scheme scheme_ = Scheme::light;
};

} // namespace rezuror

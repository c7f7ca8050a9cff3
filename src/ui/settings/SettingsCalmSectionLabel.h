#pragma once

#include <QLabel>

namespace rezuror {

// The small caption above a group of settings controls: 10 pt bold, widely tracked, in
// capitals whatever case it is given in, in the secondary text colour.
class SettingsCalmSectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit SettingsCalmSectionLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace rezuror

#pragma once

#include <QLabel>
#include <QString>

namespace rezuror {

// A label that keeps to one line: the text's line breaks become spaces, and a text wider than
// the label is cut with an ellipsis where it stops fitting (at its end unless told otherwise:
// a path reads best with its middle left out). The whole text stays its
// accessible name and its tooltip once it is cut, and its size hint asks for the whole text,
// so that it grows back when room frees up.
class OneLineLabel : public QLabel {
public:
    explicit OneLineLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showWhatFits();

    QString full_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace rezuror

#pragma once

#include <QLabel>
#include <QString>

namespace rezuror {

// A label that keeps to one line: the text's line breaks become spaces, and a text wider than
// the label is cut with an ellipsis where it stops fitting (at its end unless told otherwise:
// a path reads best with its middle left out). Given a least scale, a text too wide first
// shrinks its font down to that share of its size, and is cut only if it still does not fit.
// The whole text stays its accessible name, and is its tooltip once it is cut; its
// size hint asks for the whole text at the full size, so that it grows back when room frees
// up.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    void setElideMode(Qt::TextElideMode mode);
    // The font the label has now is its full size; `scale` is between 0 and 1.
    void setMinimumScale(double scale);
    // Whether the text shown leaves part of the whole text out.
    bool isCut() const { return text() != full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showWhatFits();
    QFont fullSizeFont() const;

    QString full_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    double minimumScale_ = 1.0;
    QFont fullSizeFont_;
};

} // namespace rezuror

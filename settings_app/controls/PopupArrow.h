#pragma once

#include <QWidget>

// The small downward arrow that opens a pop-up menu when pressed: by the
// mouse, or by Space or Return once Tab has brought the focus to it.
class PopupArrow : public QWidget {
    Q_OBJECT

public:
    explicit PopupArrow(QWidget* parent = nullptr);

signals:
    // Where the mouse went down, in the arrow's own coordinates (a key press
    // reports the arrow's bottom centre).
    void MouseDown(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

#pragma once

#include <QProxyStyle>

// The application's style: Fusion, with the overflow buttons' icons made when first drawn. Qt's are PNG
// files read without naming their format, and the first such read loads every image plugin installed; the
// menu bar asks for its overflow button's icon as it is made, though that button shows only when the menus
// do not fit.
class LookStyle final : public QProxyStyle {
public:
    LookStyle();

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

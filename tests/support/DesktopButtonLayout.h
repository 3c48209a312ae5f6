#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyle>

// Makes the running desktop's dialogs order their buttons as GNOME's or KDE's do, through the one
// style hint the desktop's style answers, until this goes out of scope.
class DesktopButtonLayout {
public:
    explicit DesktopButtonLayout(QDialogButtonBox::ButtonLayout layout)
        : previous_(QApplication::style()->name()) {
        QApplication::setStyle(new Style(previous_, layout));
    }
    ~DesktopButtonLayout() { QApplication::setStyle(previous_); }
    DesktopButtonLayout(const DesktopButtonLayout&) = delete;
    DesktopButtonLayout& operator=(const DesktopButtonLayout&) = delete;

private:
    class Style final : public QProxyStyle {
    public:
        Style(const QString& base, QDialogButtonBox::ButtonLayout layout)
            : QProxyStyle(base)
            , layout_(layout) {}

        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            if (hint == SH_DialogButtonLayout)
                return layout_;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }

    private:
        QDialogButtonBox::ButtonLayout layout_;
    };

    QString previous_;
};

// The one look of every window: a fixed light palette whatever the desktop's, and tinted symbols.
#include "Look.h"

#include "LookStyle.h"
#include "ScreenshotCheck.h"
#include "Symbols.h"
#include "VelmoraTheme.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

TEST(Look, LightWhateverTheDesktopSays) {
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    Look::apply(*qApp);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Window), VelmoraTheme::surface);
    EXPECT_EQ(palette.color(QPalette::WindowText), VelmoraTheme::ink);
    EXPECT_EQ(palette.color(QPalette::Highlight), VelmoraTheme::tint);
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
}

TEST(Look, TheThemeColoursAreTheWindowColours) {
    const auto close = [](const QColor& c, double r, double g, double b) {
        return qAbs(c.redF() - r) < 0.002 && qAbs(c.greenF() - g) < 0.002 && qAbs(c.blueF() - b) < 0.002 &&
               c.alphaF() == 1;
    };
    EXPECT_TRUE(close(VelmoraTheme::ink, 0.12, 0.13, 0.23));
    EXPECT_TRUE(close(VelmoraTheme::tint, 0.38, 0.30, 0.91));
    EXPECT_TRUE(close(VelmoraTheme::accent, 0.38, 0.30, 0.91));
    EXPECT_TRUE(close(VelmoraTheme::surface, 0.965, 0.967, 0.986));
}

TEST(Look, EverySymbolDrawsInTheColourAskedFor) {
    ASSERT_FALSE(Symbols::names().isEmpty());
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        for (const QColor colour : {VelmoraTheme::tint, QColor(Qt::red)}) {
            const QImage image = Symbols::icon(name, colour).pixmap(QSize(48, 48)).toImage();
            ASSERT_FALSE(image.isNull());
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() == 255) {
                        ++drawn;
                        EXPECT_EQ(pixel.rgb(), colour.rgb()) << x << "," << y;
                    }
            EXPECT_GT(drawn, 40) << "the symbol's own shape is drawn";
        }
    }
    EXPECT_TRUE(Symbols::icon(u"no.such.symbol"_s, Qt::black).isNull());
}

// A long text in a bordered button must not run into the border; a flat one keeps its bare look.
TEST(Look, BorderedButtonsLeaveRoomBesideTheirText) {
    Look::apply(*qApp);
    QPushButton bordered(u"Show a code for the bot (Telegram on another device)"_s);
    QPushButton flat(bordered.text());
    flat.setFlat(true);
    const int text = bordered.fontMetrics().horizontalAdvance(bordered.text());
    EXPECT_GE(bordered.sizeHint().width() - text, 2 * 10);
    EXPECT_LT(flat.sizeHint().width(), bordered.sizeHint().width());
}

TEST(Look, TheSymbolSheet) {
    Look::apply(*qApp);
    // The hub views name these; each must be drawn, and stand beside the others as one set.
    for (const QString& name : {u"paperclip"_s, u"paperplane.fill"_s, u"trash"_s, u"square.and.arrow.down"_s,
                                u"square.and.arrow.up"_s, u"photo"_s, u"folder"_s, u"doc"_s, u"play.fill"_s})
        EXPECT_TRUE(Symbols::names().contains(name)) << name.toStdString();

    // Every symbol at a button's size and at a sidebar row's, to look at together.
    QWidget sheet;
    sheet.setObjectName(u"symbols"_s);
    auto* grid = new QGridLayout(&sheet);
    const QStringList names = Symbols::names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* row = new QHBoxLayout(cell);
        for (const int size : {28, 15}) {
            auto* symbol = new QLabel;
            symbol->setPixmap(Symbols::icon(names[i], VelmoraTheme::tint).pixmap(size, size));
            row->addWidget(symbol);
        }
        auto* caption = new QLabel(names[i]);
        caption->setObjectName(names[i]);
        row->addWidget(caption, 1);
        grid->addWidget(cell, int(i / 4), int(i % 4));
    }
    EXPECT_FALSE(ScreenshotCheck::save(sheet, u"symbols"_s).isEmpty());
}

// A colour that changes while the widget is on screen: the next picture of it shows the new colour, in
// both directions, and for the VPN card's tones as for the sidebar's dot.
TEST(Look, AColourPropertyFlippedWhileShownPaintsTheNewColour) {
    Look::apply(*qApp);
    // The window's picture at the middle of the widget, so translucent colours land on the window behind.
    const auto centre = [](QWidget& widget) {
        QWidget& window = *widget.window();
        return window.grab().toImage().pixelColor(widget.geometry().center()).rgb();
    };
    struct Case {
        const char* objectName;
        const char* property;
        QVariant from, to;
        QColor before, after;
    };
    const Case cases[] = {
        {"vpnDot", "on", false, true, VelmoraTheme::stopped, VelmoraTheme::running},
        {"vpnDot", "on", true, false, VelmoraTheme::running, VelmoraTheme::stopped},
        {"connectButton", "filled", u"tint"_s, u"green"_s, VelmoraTheme::tint, VelmoraTheme::green},
        {"connectButton", "filled", u"red"_s, u"ink"_s, VelmoraTheme::red, VelmoraTheme::ink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.objectName) + " " + c.property);
        QWidget window;
        QWidget* shown = qstrcmp(c.objectName, "vpnDot") == 0 ? static_cast<QWidget*>(new QLabel(&window))
                                                              : new QPushButton(&window);
        shown->setObjectName(QString::fromLatin1(c.objectName));
        shown->setGeometry(10, 10, 40, 40);
        Look::setProperty(*shown, c.property, c.from);
        window.resize(60, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto onWindow = [](const QColor& colour) {
            const double a = colour.alphaF();
            const QColor behind = VelmoraTheme::surface;
            return qRgb(qRound(colour.red() * a + behind.red() * (1 - a)),
                        qRound(colour.green() * a + behind.green() * (1 - a)),
                        qRound(colour.blue() * a + behind.blue() * (1 - a)));
        };
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 &&
                   qAbs(qBlue(a) - qBlue(b)) <= 2;
        };
        EXPECT_PRED2(near, centre(*shown), onWindow(c.before));
        Look::setProperty(*shown, c.property, c.to);
        EXPECT_PRED2(near, centre(*shown), onWindow(c.after));
    }
}

namespace {

// A column as the window builds its pages: parts made apart, then put in place, one inside another.
std::unique_ptr<QScrollArea> builtColumn() {
    auto scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    auto* card = new QFrame;
    card->setProperty("card", true);
    auto* rows = new QVBoxLayout(card);
    auto* title = new QLabel(u"VPN выключен"_s);
    title->setProperty("tone", u"tint"_s);
    auto* note = new QLabel(u"Оплачено ещё 1187 дней"_s);
    note->setProperty("secondary", true);
    auto* button = new QPushButton(u"Подключить"_s);
    button->setProperty("filled", u"green"_s);
    auto* bordered = new QPushButton(u"Поделиться"_s);
    for (QWidget* part : {static_cast<QWidget*>(title), static_cast<QWidget*>(note),
                          static_cast<QWidget*>(button), static_cast<QWidget*>(bordered)})
        rows->addWidget(part);
    auto* column = new QWidget;
    (new QVBoxLayout(column))->addWidget(card);
    scroll->setWidget(column);
    scroll->resize(320, 240);
    return scroll;
}

QImage shown(QWidget& widget) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    return widget.grab().toImage();
}

} // namespace

// The application builds its window between the style and the style sheet; what it shows must not differ
// from a window built under both.
TEST(Look, AWindowBuiltBeforeItsStyleSheetLooksTheSame) {
    Look::apply(*qApp);
    const std::unique_ptr<QScrollArea> after = builtColumn();
    const QImage styledFirst = shown(*after);

    qApp->setStyleSheet(QString());
    Look::applyStyle(*qApp);
    const std::unique_ptr<QScrollArea> before = builtColumn();
    Look::applyStyleSheet(*qApp);
    EXPECT_EQ(shown(*before), styledFirst);
}

// Naming the emoji font spares a search for it; the text must look as it did without.
TEST(Look, TextPreferringTheEmojiFontLooksAsBefore) {
    Look::apply(*qApp);
    for (const QString& text : {u"🇩🇪 Германия"_s, u"🆘 Не работает"_s, u"Нидерланды резерв"_s}) {
        SCOPED_TRACE(text.toStdString());
        QLabel plain(text);
        QLabel preferring(text);
        Look::preferEmojiFont(preferring);
        EXPECT_EQ(preferring.sizeHint(), plain.sizeHint());
        EXPECT_EQ(shown(preferring), shown(plain));
    }
}

// The menu bar's overflow button gets its icon when drawn, the one Fusion would have given.
TEST(Look, TheOverflowIconIsFusionsWhenDrawn) {
    LookStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
    QWidget widget;
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon deferred = style.standardIcon(which, nullptr, &widget);
        const QIcon direct = fusion->standardIcon(which, nullptr, &widget);
        ASSERT_FALSE(deferred.isNull());
        for (const int size : {8, 16, 32})
            EXPECT_EQ(deferred.pixmap(size, size).toImage(), direct.pixmap(size, size).toImage()) << size;
    }
}

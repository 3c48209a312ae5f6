/*
 * Registers ready-made replies on a FakeAI, so that the AI pages have content with no model behind
 * them. DemoAI::serve first lets serveMedia register the image and video sections and the picture
 * files, then adds the request balances, the chat lists of two models and the messages of each
 * chat. The replies are tied together by their keys: an id in a list has to match the path that
 * serves its messages or its file. The texts and pictures are built once, while serve runs, and
 * nothing here changes them afterwards.
 */
#include "DemoAI.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// Each id is used twice in serve, in the chat's row and in its messages path. If the two differed,
// opening the listed chat would ask for messages that were never registered.
constexpr qint64 tripChat = 11;
constexpr qint64 recipeChat = 12;
constexpr qint64 codeChat = 21;

// Works on its own copy of the reply; an "ok" already present would be overwritten with true.
QJsonObject ok(QJsonObject reply) {
    reply.insert(u"ok"_s, true);
    return reply;
}

// A trip planned question by question, the answers a few paragraphs each.
QJsonArray tripConversation() {
    // The two lists run in parallel: answer i belongs to question i. The loop below counts the
    // questions only, so a question added without its answer would read past the end of the
    // answers.
    const QStringList questions{
        u"Помоги спланировать поездку в Калининград на выходные."_s,
        u"А что посмотреть, если пойдёт дождь?"_s,
        u"Сколько заложить на еду?"_s,
        u"Составь список вещей."_s,
    };
    const QStringList answers{
        u"Пятница вечером — прилёт и прогулка по острову Канта.\n\nСуббота — Куршская коса: Танцующий "
        "лес, высота Эфа и дюны. Выезжайте пораньше, к обеду там людно.\n\nВоскресенье — Зеленоградск и "
        "обратный рейс вечером."_s,
        u"Музей Мирового океана займёт полдня: подводная лодка и научные суда открыты для посетителей.\n\n"
        "Рядом — Кафедральный собор с органным концертом; билеты лучше купить заранее."_s,
        u"Рассчитывайте на 3000 рублей в день на человека: завтрак в гостинице, обед в кафе, ужин "
        "в ресторане с местной рыбой.\n\nНа косе кафе мало — возьмите перекус с собой."_s,
        u"Документы и билеты, зарядка и внешний аккумулятор, непромокаемая куртка, удобная обувь для "
        "дюн, солнцезащитный крем, бутылка воды и наличные для парковки на косе."_s,
    };
    QJsonArray rows;
    // Four pairs give eight rows, user and assistant in turn, from the first question to the last.
    for (qsizetype i = 0; i < questions.size(); ++i) {
        rows.append(FakeAI::messageRow(questions[i], u"user"_s));
        rows.append(FakeAI::messageRow(answers[i], u"assistant"_s));
    }
    return rows;
}

// An answer of some 20,000 characters, longer than a page: numbered paragraphs, each its own, and the last
// sentence at the very end, to find after scrolling or in a paste.
QString longAnswer() {
    // Counted in QString's UTF-16 units, not in bytes: Cyrillic text takes nearly twice as many
    // bytes in UTF-8.
    constexpr qsizetype length = 20'000;
    const QString ending = u"Последний шаг: соберите проект заново и убедитесь, что ошибка ушла."_s;
    QString text;
    // The length is tested before a paragraph is added and already includes the ending. The result
    // therefore has at least 20,000 characters and exceeds that by less than one paragraph.
    for (int step = 1; text.size() + ending.size() < length; ++step)
        text +=
            u"Шаг %1. Проверьте, что у каждой виртуальной функции класса есть определение, что файл с ним "
            "входит в цель сборки и что для класса с Q_OBJECT запущен moc. Если ошибка осталась, очистите "
            "каталог сборки: старые объектные файлы порой хранят прежнее описание класса.\n\n"_s.arg(step);
    return text + ending;
}

// A generated picture, painted at start: a sky of two colours, a sun and a line of hills.
QByteArray scene(QColor top, QColor bottom, QColor hills, QPointF sun) {
    // A new QImage starts with undefined pixels, so the sky has to fill the whole rectangle before
    // the other shapes are drawn.
    QImage image(768, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 170));
    painter.drawEllipse(sun, 56, 56);
    // The hills come after the sun so that they hide what lies below the ridge. In picture 401 the
    // sun, centred at (540, 300) with radius 56, reaches down to about 352 at x 560, where the
    // ridge stands at 340: its lower edge is covered.
    painter.setBrush(hills);
    QPainterPath ridge(QPointF(0, 380));
    ridge.cubicTo(200, 300, 380, 440, 560, 340);
    ridge.cubicTo(660, 290, 720, 330, 768, 320);
    // The ridge runs from the left edge to the right one; these lines lead it through the bottom
    // corners, and the fill closes the left side. The coordinates are tied to the 768 by 512
    // image.
    ridge.lineTo(768, 512);
    ridge.lineTo(0, 512);
    painter.drawPath(ridge);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file extension to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A row for a section's "recent" list. It carries no picture; that is a separate reply under the
// result path of the same id.
QJsonObject result(qint64 id, const QString& status, const QString& prompt) {
    return {{"id", id}, {"status", status}, {"prompt", prompt}};
}

// Finished pictures with their files, one still being made; a finished video and one being made.
void serveMedia(FakeAI& ai) {
    const struct {
        qint64 id;
        QString prompt;
        QColor top, bottom, hills;
        QPointF sun;
    } pictures[] = {
        {401,
         u"Закат над холмами в тёплых тонах"_s,
         {255, 140, 90},
         {255, 210, 150},
         {90, 60, 90},
         {540, 300}},
        {402, u"Утро в горах, лёгкий туман"_s, {130, 180, 235}, {225, 235, 245}, {70, 110, 120}, {200, 150}},
        {403, u"Ночное небо над полем, луна"_s, {20, 30, 70}, {70, 80, 140}, {25, 45, 50}, {620, 110}},
        {404, u"Летний полдень, зелёные холмы"_s, {90, 170, 240}, {190, 225, 250}, {80, 160, 80}, {380, 90}},
    };
    // Picture 405 is put in first, so the list reads 405, 401, 402, 403, 404.
    QJsonArray images{result(405, u"processing"_s, u"Маяк на скалистом берегу"_s)};
    // A result still being made has no file yet.
    ai.answer(FakeAI::resultPath(u"images"_s, 405), QJsonObject{{"ok", false}}, 404);
    for (const auto& picture : pictures) {
        images.append(result(picture.id, u"done"_s, picture.prompt));
        ai.answer(FakeAI::resultPath(u"images"_s, picture.id),
                  FakeAI::file(scene(picture.top, picture.bottom, picture.hills, picture.sun)));
    }
    // insert replaces a key the section already has, so this list and balance win over whatever
    // the section came with.
    QJsonObject imageSection = FakeAI::section(u"images"_s);
    imageSection.insert(u"recent"_s, images);
    imageSection.insert(u"balance"_s, 24);
    ai.answer(FakeAI::mediaPath(u"images"_s), imageSection);

    QJsonObject videoSection = FakeAI::section(u"videos"_s);
    videoSection.insert(u"recent"_s, QJsonArray{result(501, u"done"_s, u"Волны набегают на песок, закат"_s),
                                                result(502, u"processing"_s, u"Город ночью с высоты"_s)});
    videoSection.insert(u"balance"_s, 30);
    ai.answer(FakeAI::mediaPath(u"videos"_s), videoSection);
}

} // namespace

void DemoAI::serve(FakeAI& ai) {
    serveMedia(ai);
    // The names used as keys here are the ones the chat lists below are registered under. The two
    // models with requests left, 48 and 12, get chats; the third has 0 and gets none.
    ai.answer(FakeAI::mePath,
              ok({{"models", QJsonObject{{"qwen_35_flash", QJsonObject{{"requests_balance", 48}}},
                                         {"gpt_56_luna", QJsonObject{{"requests_balance", 12}}},
                                         {"claude_haiku_55", QJsonObject{{"requests_balance", 0}}}}}}));
    ai.answer(
        FakeAI::chatsKey(u"qwen_35_flash"_s),
        ok({{"chats", FakePortalRoutes::array({FakeAI::chatRow(tripChat, u"Выходные в Калининграде"_s),
                                               FakeAI::chatRow(recipeChat, u"Ужин из того, что есть"_s)})}}));
    ai.answer(
        FakeAI::chatsKey(u"gpt_56_luna"_s),
        ok({{"chats", FakePortalRoutes::array({FakeAI::chatRow(codeChat, u"Разбор ошибки сборки"_s)})}}));
    ai.answer(FakeAI::messagesPath(tripChat), ok({{"messages", tripConversation()}}));
    ai.answer(FakeAI::messagesPath(recipeChat),
              ok({{"messages", FakePortalRoutes::array({
                                   FakeAI::messageRow(u"Есть рис, яйца и замороженный горошек."_s, u"user"_s),
                                   FakeAI::messageRow(u"Жареный рис с яйцом и горошком: 15 минут и одна "
                                                      "сковорода. Рис лучше вчерашний."_s,
                                                      u"assistant"_s),
                               })}}));
    // The long answer is the last row, so its closing sentence is also the end of the whole
    // conversation.
    ai.answer(FakeAI::messagesPath(codeChat),
              ok({{"messages",
                   FakePortalRoutes::array({
                       FakeAI::messageRow(u"Что значит «undefined reference to vtable»?"_s, u"user"_s),
                       FakeAI::messageRow(u"У класса есть виртуальная функция без определения. Чаще всего "
                                          "забыт файл с реализацией в сборке или не запущен moc."_s,
                                          u"assistant"_s),
                       FakeAI::messageRow(u"Распиши подробно, по шагам."_s, u"user"_s),
                       FakeAI::messageRow(longAnswer(), u"assistant"_s),
                   })}}));
}

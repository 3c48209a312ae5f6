#include "DemoAI.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 tripChat = 11;
constexpr qint64 recipeChat = 12;
constexpr qint64 codeChat = 21;

QJsonObject ok(QJsonObject reply) {
    reply.insert(u"ok"_s, true);
    return reply;
}

// A trip planned question by question, the answers a few paragraphs each.
QJsonArray tripConversation() {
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
    for (qsizetype i = 0; i < questions.size(); ++i) {
        rows.append(FakeAI::messageRow(questions[i], u"user"_s));
        rows.append(FakeAI::messageRow(answers[i], u"assistant"_s));
    }
    return rows;
}

} // namespace

void DemoAI::serve(FakeAI& ai) {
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
    ai.answer(FakeAI::messagesPath(codeChat),
              ok({{"messages",
                   FakePortalRoutes::array({
                       FakeAI::messageRow(u"Что значит «undefined reference to vtable»?"_s, u"user"_s),
                       FakeAI::messageRow(u"У класса есть виртуальная функция без определения. Чаще всего "
                                          "забыт файл с реализацией в сборке или не запущен moc."_s,
                                          u"assistant"_s),
                   })}}));
}

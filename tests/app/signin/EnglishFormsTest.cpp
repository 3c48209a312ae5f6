/*
 * Checks that Russian interface texts come out of the English catalogue as complete sentences,
 * each compared in full. Both tests build their own translator from the same resource, so they
 * share no state. One feeds it texts with values already filled in, the other a single word with
 * and without a context.
 */
#include "Translation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The texts of settings, promo codes and the update download read whole in English, values kept.
TEST(EnglishFormsTest, ComposedTextsTranslateWhole) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // Inserted values pass through unchanged, so "15 нояб. 23" keeps its Russian month, while
    // units are translated: "1 мес." becomes "1 mo.". An error message after a colon is translated
    // along with its sentence.
    const std::pair<QString, QString> cases[] = {
        {u"Доступна новая версия VelmoraHub: 1.3.0"_s, u"A new version of VelmoraHub is available: 1.3.0"_s},
        {u"Доступна версия 1.3.0"_s, u"Version available: 1.3.0"_s},
        {u"Код подходит: 1 мес. VelmoraVPN. Выберите, как его использовать."_s,
         u"The code is valid: 1 mo. of VelmoraVPN. Choose how to use it."_s},
        {u"Это подарок! 45 дн. VelmoraVPN. Выберите, как его использовать."_s,
         u"It's a gift! 45 days of VelmoraVPN. Choose how to use it."_s},
        {u"Продлить a@x.ru (до 15 нояб. 23)"_s, u"Extend a@x.ru (until 15 нояб. 23)"_s},
        {u"Сервер не ответил (HTTP 0). Попробуйте ещё раз."_s,
         u"The server did not answer (HTTP 0). Try again."_s},
        {u"Готово! Продлена подписка a@x.ru."_s, u"Done! Subscription extended: a@x.ru."_s},
        {u"Проверка SHA-256 обновления не удалась: Контрольная сумма не совпадает."_s,
         u"Checking the update's SHA-256 failed: The checksum does not match."_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}

// "Выйти" signs out in the sidebar and leaves a shared subscription in its confirmation.
TEST(EnglishFormsTest, SigningOutAndLeavingReadApart) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    EXPECT_EQ(english.translate(u"Выйти"_s, u"sign-out"), u"Sign out"_s);
    EXPECT_EQ(english.translate(u"Выйти"_s), u"Leave"_s);
}

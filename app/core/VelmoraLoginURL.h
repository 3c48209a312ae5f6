#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Recognises one-time login links: a link the user pastes (possibly inside other text) and the
// application's own deep link "velmoravpn://login/<token>". Either becomes the portal's
// "/login/<token>" address; everything else is refused.
namespace VelmoraLoginURL {

inline constexpr int minTokenLength = 12;
inline constexpr int maxTokenLength = 256;

// The portal host (Service::portalHost()).
QString host();

std::optional<QUrl> parse(const QString& text);
std::optional<QUrl> parseDeepLink(const QUrl& url);

} // namespace VelmoraLoginURL

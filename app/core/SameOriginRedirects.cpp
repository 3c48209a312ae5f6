/*
 * Builds a stateless policy that asks Service::isPortalUrl at each redirect, so it uses the origin
 * configured then.
 */
#include "SameOriginRedirects.h"

#include "Service.h"

RedirectPolicy sameOriginRedirects() {
    return [](const HttpRequest&, const HttpRedirect&, HttpRequest next) -> std::optional<HttpRequest> {
        if (!next.url.isValid() || !Service::isPortalUrl(next.url))
            return std::nullopt;
        return next;
    };
}

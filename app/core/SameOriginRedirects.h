#pragma once

#include "HttpTransport.h"

// The redirect policy of the one-time-link sign-in: a redirect is followed, unchanged, only when it
// stays on the portal (its scheme, host and port). Every other redirect ends the request with the
// redirect reply itself. (The portal calls themselves follow no redirect at all.)
RedirectPolicy sameOriginRedirects();

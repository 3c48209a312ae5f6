#pragma once

#include <openssl/crypto.h>

// OpenSSL's clean-up at exit frees every thread's state, which a thread still ending (a fake server's, joined
// by the last test) frees again in its own thread-exit destructor: a double free that hangs the leak check.
// Called before anything else uses OpenSSL, this leaves that state to the end of the process, which frees it
// all anyway.
inline void leaveOpenSslStateToProcessEnd() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

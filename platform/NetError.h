#pragma once

#include <QString>

// Why an HTTP task failed. A reply with any HTTP status is no failure: it arrives as a status.
// A certificate failure is kept apart from the failures that show a blocked network.
enum class NetError {
    None,
    TimedOut,                   // nothing arrived within the idle time-out
    TooSlow,                    // the reply kept coming, but below the request's rate floor
    CannotConnectToHost,        // refused, or the proxy could not be reached
    NetworkConnectionLost,      // the connection broke, or the body ended short of its length
    CannotFindHost,             // the host name does not resolve
    DNSLookupFailed,            // the resolver itself failed
    SecureConnectionFailed,     // the TLS handshake failed for a reason other than the certificate
    ServerCertificateUntrusted, // the server's certificate was refused
    Cancelled,                  // cancelled by the caller, or the transport shut down
    TooManyRedirects,           // more hops than the request allows
    BadURL,                     // not an http or https URL
    CannotOpenFile,             // the upload file cannot be read
    CannotWriteToFile,          // the download file cannot be created or written
    FileDoesNotExist,           // refused before sending: the path names no file that can be fetched
    UserAuthenticationRequired, // no valid session to send, or the server refused the sign-in
    BadServerResponse,          // a reply arrived but cannot be used
    Unknown,
};

// A stable English name for logs.
QString netErrorName(NetError error);

// A failure thrown by awaitable operations that fail with a transport error.
struct NetFailure {
    NetError error = NetError::Unknown;
    QString detail; // for logs only
};

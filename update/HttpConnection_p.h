#pragma once
// Test seams of the connection to the maker's server; the program never
// includes this header.
#include "update/HttpConnection.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

namespace update {

// Every request goes to this base address (plain HTTP allowed); an empty
// URL restores the maker's host.
void setBaseAddressForTesting(const QUrl &base);
// A transfer time-out in milliseconds in place of the one asked for; 0
// restores it.
void setTimeoutForTesting(int milliseconds);
// Certificates trusted beside the system's own, for a local TLS server;
// an empty list restores the system's alone.
void setExtraCaCertificatesForTesting(const QList<QSslCertificate> &certificates);

// Why a request ended on the socket's error: `reached` when the connection
// to the host was made, `tls` when TLS refused the server or the handshake.
RequestFailure failureOfSocketError(QAbstractSocket::SocketError error, bool reached, bool tls);

} // namespace update

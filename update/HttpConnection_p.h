#pragma once
// Test seams of the connection to the maker's server; the program never
// includes this header.
#include "update/HttpConnection.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QUrl>

#include <functional>
#include <vector>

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

// A network interface of this machine as far as a request cares: whether it
// is up with its link running, whether it is the loopback, and its
// addresses.
struct InterfaceState {
    bool up = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};
// Whether any interface could carry a connection to peer: the loopback, up,
// for a loopback address; another interface, up, with an address of the
// peer's protocol, for any other. Where nothing is known of the interfaces
// (the list is empty), it is taken that one could.
bool interfacesCarry(const std::vector<InterfaceState> &interfaces, const QHostAddress &peer);
// The interfaces as the system tells them now, or as the function given
// says; an empty function restores the system's.
void setInterfacesForTesting(std::function<std::vector<InterfaceState>()> interfaces);

} // namespace update

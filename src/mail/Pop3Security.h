#pragma once
// How every POP3 session of the program (fetch, purge, remote consultation) is
// secured on the account's port; the status text of a secured session comes with it.
#include "mail/TransferView.h"
#include "pop3/Pop3Cli.h"

#include <string>

// On the standard ports, 995 is TLS from the connect and 110 is upgraded by STLS
// when the server offers it (before the user name and password go out); any other
// port keeps the plain session as it is.
TPop3Security Pop3PortSecurity(int Port);
// Servers started on free ports (tests, benchmarks) stand for the standard ports:
// PlainPort is secured as 110 is, TlsPort as 995 is; 0 forgets the mapping.
void StandInForStandardPorts(int PlainPort, int TlsPort);

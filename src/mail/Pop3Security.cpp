/*
 * Picks a session's security from its port. The two file-wide ports extend the standard cases
 * until StandInForStandardPorts is called again; 0 matches nothing.
 */
#include "mail/Pop3Security.h"

namespace {
int StandInPlainPort = 0;
int StandInTlsPort = 0;
} // namespace

TPop3Security Pop3PortSecurity(int Port)
{
    if (Port == 995 || (StandInTlsPort != 0 && Port == StandInTlsPort))
        return pop3SecImplicit;
    if (Port == 110 || (StandInPlainPort != 0 && Port == StandInPlainPort))
        return pop3SecAuto;
    return pop3SecPlain;
}

void StandInForStandardPorts(int PlainPort, int TlsPort)
{
    StandInPlainPort = PlainPort;
    StandInTlsPort = TlsPort;
}

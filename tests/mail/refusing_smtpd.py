"""An aiosmtpd handler that refuses on purpose: a recipient whose address begins
with "refuse" gets 550, and a message to a recipient beginning with "nodata" is
refused at the end of its text with 554. Everything else is accepted and dropped."""


class Refusing:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 <%s>: recipient refused" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.startswith("nodata") for r in envelope.rcpt_tos):
            return "554 5.6.0 message refused"
        return "250 OK"

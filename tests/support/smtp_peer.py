# A local SMTP server for the mail tests: STARTTLS required before AUTH, one
# login accepted, recipients starting with "refused" refused. Each message is
# written to OUT_DIR as a file "<n>.eml" with the envelope on the first lines.
# Prints the port it listens on, then serves until stdin closes.
import asyncio
import ssl
import sys
import os

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

cert, key, out_dir, user, password = sys.argv[1:6]


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refused"):
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        path = os.path.join(out_dir, "%d.eml" % Handler.count)
        data = getattr(session, "auth_data", None)
        login = data.login.decode() if isinstance(data, LoginPassword) else str(data)
        with open(path + ".tmp", "wb") as f:
            f.write(("FROM %s\nTO %s\nLOGIN %s\n\n" % (envelope.mail_from, " ".join(envelope.rcpt_tos), login)).encode())
            f.write(envelope.original_content or envelope.content)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, auth_data=auth_data if ok else None)


async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Handler(), tls_context=ctx, require_starttls=True, auth_required=True,
                     auth_require_tls=True, authenticator=authenticator, hostname="peer.test"),
        "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
